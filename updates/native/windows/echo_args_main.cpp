// A child for the launch tests: writes how it received its command line to
// its standard output, each argument as hex of its UTF-8 bytes on a line of
// its own, first as the C runtime split it ("argv"), then as
// CommandLineToArgvW splits GetCommandLineW ("split"), then its
// TCL_LIBRARY when it has one ("library"), and "end" last.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <filesystem>
#include <string>

namespace {

std::string hex_utf8(const wchar_t* text) {
  static const char digits[] = "0123456789abcdef";
  const std::u8string bytes = std::filesystem::path(text).u8string();
  std::string out;
  for (char8_t c : bytes) {
    out += digits[(c >> 4) & 0xF];
    out += digits[c & 0xF];
  }
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::string report;
  for (int i = 0; i < argc; ++i) report += "argv " + hex_utf8(argv[i]) + "\n";
  int count = 0;
  wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  for (int i = 0; words != nullptr && i < count; ++i) report += "split " + hex_utf8(words[i]) + "\n";
  if (words != nullptr) ::LocalFree(words);
  // The one variable a build sets for itself; the started build must not
  // find another build's value in it.
  std::wstring library(32768, L'\0');
  const DWORD n = ::GetEnvironmentVariableW(L"TCL_LIBRARY", library.data(), static_cast<DWORD>(library.size()));
  if (n > 0 && n < library.size()) {
    library.resize(n);
    report += "library " + hex_utf8(library.c_str()) + "\n";
  }
  report += "end\n";
  DWORD written = 0;
  const BOOL ok = ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), report.data(), static_cast<DWORD>(report.size()),
                              &written, nullptr);
  return ok && written == report.size() ? 0 : 1;
}

#include "app/windows/runtime.h"

#include <stdlib.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <stdexcept>

namespace corv::app::windows {

namespace {

std::string utf8(const wchar_t* text) {
  const std::u8string bytes = std::filesystem::path(text).u8string();
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

std::vector<std::string> utf8_arguments() {
  int count = 0;
  wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (words == nullptr) throw std::runtime_error("Cannot read the command line.");
  std::vector<std::string> out;
  for (int i = 1; i < count; ++i) out.push_back(utf8(words[i]));
  ::LocalFree(words);
  return out;
}

void use_script_library(const std::filesystem::path& folder) {
  const wchar_t* set = ::_wgetenv(L"TCL_LIBRARY");
  if (set != nullptr && set[0] != L'\0') return;
  // Set before Tcl starts, so it also takes the system encoding from there.
  ::_wputenv_s(L"TCL_LIBRARY", (folder / L"lib" / L"tcl8.6").make_preferred().c_str());
}

}  // namespace corv::app::windows

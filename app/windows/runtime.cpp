#include "app/windows/runtime.h"

#include <stdlib.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <stdexcept>

#include "updates/native/handoff.h"

namespace corv::app::windows {

namespace {

constexpr const wchar_t* kLibraryVariable = L"TCL_LIBRARY";

// What use_script_library set, when it set the variable itself.
std::wstring& own_library() {
  static std::wstring value;
  return value;
}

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
  const wchar_t* set = ::_wgetenv(kLibraryVariable);
  if (set != nullptr && set[0] != L'\0') return;
  // Set before Tcl starts, so it also takes the system encoding from there.
  const std::wstring library = (folder / L"lib" / L"tcl8.6").make_preferred().wstring();
  if (::_wputenv_s(kLibraryVariable, library.c_str()) == 0) own_library() = library;
}

void start_build(const std::vector<std::string>& argv) {
  const std::wstring own = own_library();
  if (own.empty()) {
    updates::start_process(argv);
    return;
  }
  // Another build's library would be the wrong version for it. This
  // program's Tcl has read the variable already, or (at the hand-off) never
  // will, and gets it back at once.
  ::_wputenv_s(kLibraryVariable, L"");
  struct Restore {
    const std::wstring& value;
    ~Restore() { ::_wputenv_s(kLibraryVariable, value.c_str()); }
  } restore{own};
  updates::start_process(argv);
}

}  // namespace corv::app::windows

#include "app/windows/runtime.h"

#include <stdlib.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <fstream>
#include <stdexcept>

#include "core/errors.h"
#include "core/path_text.h"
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

// A user32 function that older Windows lack, looked up by name.
template <class Function>
Function* user32_function(const char* name) {
  // Through the generic function pointer type, which converts to any other
  // without a warning about incompatible signatures.
  return reinterpret_cast<Function*>(
      reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), name)));
}

bool leads_somewhere(DWORD which) {
  HANDLE handle = ::GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void declare_dpi_awareness() {
  using ThreadContext = DPI_AWARENESS_CONTEXT WINAPI();
  using AwarenessOf = DPI_AWARENESS WINAPI(DPI_AWARENESS_CONTEXT);
  using SetContext = BOOL WINAPI(DPI_AWARENESS_CONTEXT);
  auto* thread_context = user32_function<ThreadContext>("GetThreadDpiAwarenessContext");
  auto* awareness_of = user32_function<AwarenessOf>("GetAwarenessFromDpiAwarenessContext");
  if (thread_context != nullptr && awareness_of != nullptr) {
    if (awareness_of(thread_context()) != DPI_AWARENESS_UNAWARE) return;
    if (auto* set = user32_function<SetContext>("SetProcessDpiAwarenessContext")) {
      if (set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) return;
    }
  }
  // A Windows without the calls above reads no per-monitor setting either;
  // an awareness its manifest gave is kept.
  if (!::IsProcessDPIAware()) ::SetProcessDPIAware();
}

std::unique_ptr<std::ostream> parent_console() {
  if (leads_somewhere(STD_OUTPUT_HANDLE)) return nullptr;
  // A denied access: attached to a console already, as Wine attaches every
  // program started from one.
  if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::GetLastError() != ERROR_ACCESS_DENIED) return nullptr;
  // A stream of its own: the C library's standard output has no file
  // behind it in a program started without one.
  auto console = std::make_unique<std::ofstream>("CONOUT$");
  if (!console->is_open()) return nullptr;
  return console;
}

void show_start_failure(const std::string& reason) {
  const std::wstring text = utf8_path(reason).wstring();
  const std::wstring title = utf8_path(std::string(kCannotStartTitle)).wstring();
  ::MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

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
  if (set != nullptr && set[0] != L'\0') {
    own_library().clear();
    return;
  }
  // Set before Tcl starts, so it also takes the system encoding from there.
  const std::wstring library = (folder / L"lib" / L"tcl8.6").make_preferred().wstring();
  if (::_wputenv_s(kLibraryVariable, library.c_str()) == 0) own_library() = library;
}

void require_script_library() {
  const std::wstring own = own_library();
  if (own.empty()) return;
  const std::filesystem::path tcl(own);
  const std::filesystem::path tk = tcl.parent_path() / L"tk8.6";
  for (const auto& [folder, script] : {std::pair{tcl, L"init.tcl"}, std::pair{tk, L"tk.tcl"}}) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(folder / script, ec)) continue;
    throw OsError(std::string(kLibraryMissing) + path_utf8(folder) + "'.\n\n" + std::string(kExtractWholeFolder));
  }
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

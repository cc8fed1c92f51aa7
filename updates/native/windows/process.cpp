// Starting another build on Windows: one command line, UTF-16 end to end,
// and only the standard streams passed on to the new process.
#include <windows.h>

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/errors.h"
#include "updates/native/files.h"
#include "updates/native/handoff.h"

namespace corv::updates {

namespace {

// The system's own text for `code` about `program`. Texts that name the
// file themselves ("%1 is not a valid Win32 application.") get its quoted
// name there; the others end like every other OS error, "<text>: '<path>'".
std::string system_message(DWORD code, const std::string& program) {
  wchar_t* buffer = nullptr;
  const DWORD n =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring wide_text = n > 0 && buffer != nullptr ? std::wstring(buffer, n) : std::wstring();
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!wide_text.empty() && (wide_text.back() == L'\r' || wide_text.back() == L'\n' || wide_text.back() == L' ')) {
    wide_text.pop_back();
  }
  std::string text = wide_text.empty() ? "Windows error " + std::to_string(code) : files::utf8(wide_text);
  const std::string quoted = "'" + program + "'";
  bool named = false;
  for (std::size_t at = text.find("%1"); at != std::string::npos; at = text.find("%1", at + quoted.size())) {
    text.replace(at, 2, quoted);
    named = true;
  }
  if (named) return text;
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text + ": " + quoted;
}

[[noreturn]] void raise_windows(DWORD code, const std::string& program) {
  throw OsError(system_message(code, program));
}

std::wstring wide(const std::string& utf8) { return files::utf8_path(utf8).wstring(); }

// Inheritable copies of this process's standard handles, closed when the
// start is over. A program without a console has none.
class StandardHandles {
 public:
  StandardHandles() {
    const std::array<DWORD, 3> which = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (std::size_t i = 0; i < which.size(); ++i) {
      HANDLE own = ::GetStdHandle(which[i]);
      if (own == nullptr || own == INVALID_HANDLE_VALUE) continue;
      HANDLE copy = nullptr;
      if (::DuplicateHandle(::GetCurrentProcess(), own, ::GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
        copies_[i] = copy;
        list_.push_back(copy);
      }
    }
  }
  ~StandardHandles() {
    for (HANDLE h : list_) ::CloseHandle(h);
  }
  StandardHandles(const StandardHandles&) = delete;
  StandardHandles& operator=(const StandardHandles&) = delete;

  HANDLE input() const { return copies_[0]; }
  HANDLE output() const { return copies_[1]; }
  HANDLE error() const { return copies_[2]; }
  std::vector<HANDLE>& list() { return list_; }

 private:
  std::array<HANDLE, 3> copies_{};
  std::vector<HANDLE> list_;
};

// The attribute list that limits inheritance to the given handles.
class HandleList {
 public:
  explicit HandleList(std::vector<HANDLE>& handles) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!::InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
      list_ = nullptr;
      return;
    }
    if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                     handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
      ::DeleteProcThreadAttributeList(list_);
      list_ = nullptr;
    }
  }
  ~HandleList() {
    if (list_ != nullptr) ::DeleteProcThreadAttributeList(list_);
  }
  HandleList(const HandleList&) = delete;
  HandleList& operator=(const HandleList&) = delete;

  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

}  // namespace

void start_process(const std::vector<std::string>& argv) {
  if (argv.empty()) throw std::logic_error("start_process needs a program");
  // The program is named on its own as well, so Windows never searches for
  // it or reads it out of the command line.
  const std::wstring program = wide(argv[0]);
  std::wstring line = wide(windows_command_line(argv));

  StandardHandles streams;
  STARTUPINFOEXW info{};
  info.StartupInfo.cb = sizeof info;
  DWORD flags = CREATE_UNICODE_ENVIRONMENT;
  BOOL inherit = FALSE;
  std::optional<HandleList> handles;
  if (!streams.list().empty()) {
    handles.emplace(streams.list());
    if (handles->get() == nullptr) raise_windows(::GetLastError(), argv[0]);
    info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    info.StartupInfo.hStdInput = streams.input();
    info.StartupInfo.hStdOutput = streams.output();
    info.StartupInfo.hStdError = streams.error();
    info.lpAttributeList = handles->get();
    flags |= EXTENDED_STARTUPINFO_PRESENT;
    inherit = TRUE;
  }
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, inherit, flags, nullptr, nullptr,
                        &info.StartupInfo, &process)) {
    raise_windows(::GetLastError(), argv[0]);
  }
  // Not waited for and not watched.
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
}

}  // namespace corv::updates

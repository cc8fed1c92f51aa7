#include "testkit/wine/files_helper.h"

#include <windows.h>

#include <stdexcept>
#include <string>

#include "testkit/wine/quoting.h"
#include "testkit/wine/start_process.h"

namespace corv::testkit::wine::files_helper {

namespace {

std::wstring helper_path() {
  std::wstring path(MAX_PATH, L'\0');
  const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(n);
  path.erase(path.find_last_of(L"\\/") + 1);
  return path + L"corv_files_helper.exe";
}

}  // namespace

Helper::Helper(const std::vector<std::wstring>& arguments) {
  const std::wstring program = helper_path();
  std::wstring command = quoted(program);
  for (const auto& word : arguments) command += L" " + quoted(word);

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!::CreatePipe(&read_end, &write_end, &inherit, 0)) throw std::runtime_error("CreatePipe failed");
  ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_end;
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION info{};
  try {
    info = start_process(program.c_str(), command, TRUE, CREATE_NO_WINDOW, startup, "corv_files_helper.exe");
  } catch (...) {
    ::CloseHandle(write_end);
    ::CloseHandle(read_end);
    throw;
  }
  ::CloseHandle(write_end);
  ::CloseHandle(info.hThread);
  process_ = info.hProcess;
  // "ready" and the line end (CR LF from a console-mode stdout), or the end
  // of the pipe when the helper ends first.
  std::string line;
  char c = 0;
  DWORD got = 0;
  while (line.size() < 16 && ::ReadFile(read_end, &c, 1, &got, nullptr) && got == 1 && c != '\n') line += c;
  ::CloseHandle(read_end);
  ready_ = line == "ready" || line == "ready\r";
}

Helper::~Helper() {
  if (process_ == nullptr) return;
  kill();
  wait();
  ::CloseHandle(process_);
}

void Helper::kill() { ::TerminateProcess(process_, 9); }

unsigned long Helper::wait() {
  ::WaitForSingleObject(process_, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process_, &code);
  return code;
}

}  // namespace corv::testkit::wine::files_helper

// Starting the tests' own helper programs under Wine.
#pragma once

#ifdef _WIN32

#include <windows.h>

#include <stdexcept>
#include <string>

namespace corv::testkit::wine {

// CreateProcessW, tried a few times: Wine now and then refuses a start
// while the processes of an earlier test are still being torn down, most of
// all on a busy machine; a real failure fails every try. Throws
// std::runtime_error naming `what` and the last error when every try fails.
inline PROCESS_INFORMATION start_process(const wchar_t* application, std::wstring& command, BOOL inherit_handles,
                                         DWORD flags, STARTUPINFOW& startup, const std::string& what) {
  PROCESS_INFORMATION info{};
  DWORD error = 0;
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (attempt > 0) ::Sleep(100 * static_cast<DWORD>(attempt));
    if (::CreateProcessW(application, command.data(), nullptr, nullptr, inherit_handles, flags, nullptr, nullptr,
                         &startup, &info)) {
      return info;
    }
    error = ::GetLastError();
  }
  throw std::runtime_error("cannot start " + what + " (error " + std::to_string(error) + ")");
}

}  // namespace corv::testkit::wine

#endif  // _WIN32

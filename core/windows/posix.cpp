#include "core/windows/posix.h"

#include <windows.h>

#include "core/windows/files.h"

#include <cerrno>
#include <filesystem>
#include <random>
#include <string>

namespace {

std::wstring wide(const char* utf8) {
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8))).wstring();
}

}  // namespace

int open(const wchar_t* path, int flags, int mode) { return ::_wopen(path, flags | _O_BINARY, mode); }

int access(const wchar_t* path, int mode) { return ::_waccess(path, mode); }

int unlink(const wchar_t* path) { return ::_wunlink(path); }

int mkdir(const wchar_t* path, int) { return ::_wmkdir(path); }

int rename(const wchar_t* from, const wchar_t* to) {
  const unsigned long error = corv::windows::replace_waiting(from, to);
  if (error == 0) return 0;
  errno = corv::windows::errno_of(error);
  return -1;
}

namespace {

int name_error(DWORD error) {
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return EEXIST;
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return ENOENT;
  return EPERM;
}

}  // namespace

int rename_noreplace(const wchar_t* from, const wchar_t* to) {
  if (::MoveFileExW(from, to, MOVEFILE_WRITE_THROUGH)) return 0;
  errno = name_error(::GetLastError());
  return -1;
}

int link(const wchar_t* from, const wchar_t* to) {
  if (::CreateHardLinkW(to, from, nullptr)) return 0;
  errno = name_error(::GetLastError());
  return -1;
}

int fsync(int fd) { return ::_commit(fd); }

namespace {

unsigned int clamp_count(size_t count) { return count > 0x7fffffff ? 0x7fffffffu : static_cast<unsigned>(count); }

}  // namespace

ssize_t read(int fd, void* buf, size_t count) { return ::_read(fd, buf, clamp_count(count)); }

ssize_t write(int fd, const void* buf, size_t count) { return ::_write(fd, buf, clamp_count(count)); }

int fchmod(int, int) { return 0; }

ssize_t pread(int fd, void* buf, size_t count, off_t offset) {
  if (::_lseeki64(fd, offset, SEEK_SET) < 0) return -1;
  return ::_read(fd, buf, clamp_count(count));
}

struct tm* localtime_r(const time_t* when, struct tm* out) {
  return ::localtime_s(out, when) == 0 ? out : nullptr;
}

int setenv(const char* name, const wchar_t* value, int overwrite) {
  const std::wstring key = wide(name);
  if (!overwrite && ::_wgetenv(key.c_str()) != nullptr) return 0;
  return ::_wputenv_s(key.c_str(), value) == 0 ? 0 : -1;
}

int setenv(const char* name, const char* value, int overwrite) { return setenv(name, wide(value).c_str(), overwrite); }

int unsetenv(const char* name) { return ::_wputenv_s(wide(name).c_str(), L"") == 0 ? 0 : -1; }

int kill(long long pid, int) {
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) {
    errno = ::GetLastError() == ERROR_ACCESS_DENIED ? EPERM : ESRCH;
    return -1;
  }
  DWORD code = 0;
  const bool alive = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  ::CloseHandle(process);
  if (alive) return 0;
  errno = ESRCH;
  return -1;
}

char* mkdtemp(char* pattern) {
  std::string text(pattern);
  if (text.size() < 6 || text.compare(text.size() - 6, 6, "XXXXXX") != 0) {
    errno = EINVAL;
    return nullptr;
  }
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (std::size_t i = text.size() - 6; i < text.size(); ++i) text[i] = letters[random() % (sizeof letters - 1)];
    if (::_wmkdir(wide(text.c_str()).c_str()) == 0) {
      text.copy(pattern, text.size());
      return pattern;
    }
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

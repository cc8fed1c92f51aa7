#include "core/windows/files.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "core/path_text.h"

namespace corv::windows {

std::string system_message(unsigned long code) {
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring wide = n > 0 && text != nullptr ? std::wstring(text, n) : std::wstring();
  if (text != nullptr) ::LocalFree(text);
  while (!wide.empty() &&
         (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ' || wide.back() == L'.')) {
    wide.pop_back();
  }
  if (wide.empty()) return "Windows error " + std::to_string(code);
  return path_utf8(std::filesystem::path(wide));
}

int errno_of(unsigned long code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE: return ENOENT;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY: return EINVAL;
    default: return EIO;
  }
}

namespace {

bool busy(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
}

// A file that another process holds open with leave to delete it is gone
// only once that process lets go; until then its folder is not empty.
bool busy_removing(DWORD error) { return busy(error) || error == ERROR_DIR_NOT_EMPTY; }

// Tries `attempt` (0, else a Windows error) until it succeeds, fails in a
// way `again` does not name, or `wait` has passed. The pauses grow from
// 50 ms to 250 ms: a name held for a moment is soon free, one held for
// seconds is not asked for every few milliseconds.
template <class Attempt>
DWORD retry_while(bool (*again)(DWORD), std::chrono::milliseconds wait, Attempt attempt) {
  const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(wait.count());
  DWORD pause = 50;
  for (;;) {
    const DWORD error = attempt();
    if (error == 0 || !again(error)) return error;
    const ULONGLONG now = ::GetTickCount64();
    if (now >= deadline) return error;
    ::Sleep(static_cast<DWORD>(std::min<ULONGLONG>(pause, deadline - now)));
    pause = std::min<DWORD>(2 * pause, 250);
  }
}

// Windows refuses to replace a read-only file, which a POSIX rename does
// whatever the file's mode; the attribute goes only for the move and comes
// back should the move fail.
DWORD move_over_read_only(const wchar_t* from, const wchar_t* to) {
  const DWORD attributes = ::GetFileAttributesW(to);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0 ||
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return ERROR_ACCESS_DENIED;
  }
  if (!::SetFileAttributesW(to, attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) return ERROR_ACCESS_DENIED;
  if (::MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
  const DWORD error = ::GetLastError();
  ::SetFileAttributesW(to, attributes);
  return error;
}

// One pass over the tree, removing what it can: 0 when nothing is left,
// else the first error met.
DWORD remove_tree(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : error;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ::DeleteFileW(path.c_str()) ? 0 : ::GetLastError();
  DWORD first = 0;
  // A folder link goes itself; what it points to is someone else's.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const DWORD error = remove_tree(path + L"\\" + name);
        if (first == 0) first = error;
      } while (::FindNextFileW(search, &found));
      ::FindClose(search);
    }
  }
  if (first != 0) return first;
  return ::RemoveDirectoryW(path.c_str()) ? 0 : ::GetLastError();
}

}  // namespace

unsigned long replace_waiting(const wchar_t* from, const wchar_t* to, std::chrono::milliseconds wait) {
  return retry_while(busy, wait, [&]() -> DWORD {
    if (::MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    const DWORD error = ::GetLastError();
    return error == ERROR_ACCESS_DENIED ? move_over_read_only(from, to) : error;
  });
}

unsigned long move_new_waiting(const wchar_t* from, const wchar_t* to, std::chrono::milliseconds wait) {
  return retry_while(busy, wait, [&]() -> DWORD {
    return ::MoveFileExW(from, to, MOVEFILE_WRITE_THROUGH) ? 0 : ::GetLastError();
  });
}

unsigned long remove_all_waiting(const std::filesystem::path& path, std::chrono::milliseconds wait) {
  const std::wstring native = std::filesystem::path(path).make_preferred().wstring();
  return retry_while(busy_removing, wait, [&] { return remove_tree(native); });
}

}  // namespace corv::windows

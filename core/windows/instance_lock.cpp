// The instance lock's one platform step on Windows: LockFileEx on a handle
// that no started process inherits.
#include "core/instance_lock.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <string>

#include "core/errors.h"
#include "core/path_text.h"
#include "core/windows/files.h"

namespace corv {

namespace {

[[noreturn]] void fail(DWORD err, const std::filesystem::path& path) {
  throw OsError(windows::system_message(err) + ": '" + path_utf8(path) + "'");
}

}  // namespace

int try_lock_file(const std::filesystem::path& file) {
  // Not inherited, for the same reason as close-on-exec on POSIX: the build
  // a restart starts must not hold the lock it then waits for.
  const int fd = ::_wopen(file.c_str(), _O_RDWR | _O_CREAT | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    const DWORD err = ::GetLastError();
    // Refused where no lock file exists yet, it was the folder that refused
    // the new file.
    if (err == ERROR_WRITE_PROTECT ||
        (err == ERROR_ACCESS_DENIED && ::GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES)) {
      return kFolderNotWritable;
    }
    fail(err, file);
  }
  OVERLAPPED where{};
  if (!::LockFileEx(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,
                    0, 1, 0, &where)) {
    const DWORD err = ::GetLastError();
    ::_close(fd);
    if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) return kLockHeldElsewhere;
    fail(err, file);
  }
  return fd;
}

void unlock_file(int handle) {
  // Closing the handle releases its lock, as the end of the process does.
  ::_close(handle);
}

}  // namespace corv

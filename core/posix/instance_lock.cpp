// The instance lock's one platform step on Linux and macOS: flock on a
// close-on-exec descriptor.
#include "core/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/errors.h"

namespace corv {

namespace {

[[noreturn]] void fail(int err, const std::filesystem::path& path) {
  throw OsError(std::string(std::strerror(err)) + ": '" + path.string() + "'");
}

// Access is also refused for a lock file of another user's in a folder this
// process may write to; only the folder's own refusal means no save of this
// process can land there.
bool folder_writable(const std::filesystem::path& file) {
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

}  // namespace

int try_lock_file(const std::filesystem::path& file) {
  // Close-on-exec: a program this one starts (the build it restarts into)
  // must not inherit the lock and then wait for itself.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    const int err = errno;
    if (err == EROFS || (err == EACCES && !folder_writable(file))) return kFolderNotWritable;
    fail(err, file);
  }
  // flock, not fcntl: its lock belongs to this open file, so no other
  // opening of the same file by this process can drop it by closing.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    if (err == EINTR) continue;
    ::close(fd);
    if (err == EWOULDBLOCK) return kLockHeldElsewhere;
    fail(err, file);
  }
  return fd;
}

void unlock_file(int handle) {
  // Closing the only descriptor of the open file releases its lock.
  ::close(handle);
}

}  // namespace corv

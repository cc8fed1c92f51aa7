#include "core/instance_lock.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "core/errors.h"

namespace corv {

#ifdef _WIN32

namespace {

[[noreturn]] void fail(DWORD err, const std::filesystem::path& path) {
  const std::u8string name = path.u8string();
  throw OsError(std::system_category().message(static_cast<int>(err)) + ": '" + std::string(name.begin(), name.end()) +
                "'");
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

#else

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

#endif

std::optional<InstanceLock> InstanceLock::acquire(const std::filesystem::path& file, std::chrono::milliseconds wait) {
  constexpr std::chrono::milliseconds kRetry{100};
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const int handle = try_lock_file(file);
    if (handle >= 0) return InstanceLock(handle);
    if (handle == kFolderNotWritable) return InstanceLock(-1);
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kRetry, deadline - now));
  }
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) unlock_file(handle_);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

InstanceLock::~InstanceLock() {
  if (handle_ >= 0) unlock_file(handle_);
}

}  // namespace corv

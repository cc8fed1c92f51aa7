#include "core/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "core/errors.h"

namespace corv {

namespace {

[[noreturn]] void fail(int err, const std::filesystem::path& path) {
  throw OsError(std::string(std::strerror(err)) + ": '" + path.string() + "'");
}

}  // namespace

int try_lock_file(const std::filesystem::path& file) {
  // Close-on-exec: a program this one starts (the build it restarts into)
  // must not inherit the lock and then wait for itself.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) fail(errno, file);
  // flock, not fcntl: its lock belongs to this open file, so no other
  // opening of the same file by this process can drop it by closing.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    if (err == EINTR) continue;
    ::close(fd);
    if (err == EWOULDBLOCK) return -1;
    fail(err, file);
  }
  return fd;
}

void unlock_file(int handle) {
  // Closing the only descriptor of the open file releases its lock.
  ::close(handle);
}

std::optional<InstanceLock> InstanceLock::acquire(const std::filesystem::path& file, std::chrono::milliseconds wait) {
  constexpr std::chrono::milliseconds kRetry{100};
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const int handle = try_lock_file(file);
    if (handle >= 0) return InstanceLock(handle);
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

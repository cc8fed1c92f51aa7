#include "core/instance_lock.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace corv {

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

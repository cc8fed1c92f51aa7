// One running program per folder: an exclusive lock on a file in it, held
// for as long as the holder lives. The operating system drops the lock when
// the holding process ends in any way (also a kill), so a crash never leaves
// the folder locked.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>

namespace corv {

// The lock file's name in the folder it guards: the program's settings
// folder, which the settings migration also locks when it must.
inline constexpr std::string_view kInstanceLockName = "Corvelle.lock";

class InstanceLock {
 public:
  // Takes the lock on `file` (created when missing), trying again until
  // `wait` has passed while another process holds it. Nothing: still held
  // elsewhere. Throws corv::OsError when the file cannot be opened or
  // locked for any other reason.
  static std::optional<InstanceLock> acquire(const std::filesystem::path& file, std::chrono::milliseconds wait);

  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

 private:
  explicit InstanceLock(int handle) : handle_(handle) {}
  int handle_ = -1;
};

// The one platform step: opens `file` and takes its lock without waiting.
// Returns the open handle, or -1 when another process holds the lock;
// throws corv::OsError on any other failure. A Windows build puts
// LockFileEx behind the same contract.
int try_lock_file(const std::filesystem::path& file);
void unlock_file(int handle);

}  // namespace corv

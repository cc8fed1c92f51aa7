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
  // elsewhere. In a folder this process may not write to (a read-only file
  // system, access denied) the file cannot be made, and the answer holds no
  // lock (`held()` is false): nothing this process saves can land there, so
  // there is nothing to guard. Throws corv::OsError when the file cannot be
  // opened or locked for any other reason.
  static std::optional<InstanceLock> acquire(const std::filesystem::path& file, std::chrono::milliseconds wait);

  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

  bool held() const { return handle_ >= 0; }

 private:
  explicit InstanceLock(int handle) : handle_(handle) {}
  int handle_ = -1;
};

// What try_lock_file answers instead of a handle.
inline constexpr int kLockHeldElsewhere = -1;
inline constexpr int kFolderNotWritable = -2;

// The one platform step: opens `file` and takes its lock without waiting.
// Returns the open handle; kLockHeldElsewhere when another process holds
// the lock; kFolderNotWritable when the file cannot be created or opened
// because its folder cannot be written to. Throws corv::OsError on any
// other failure. A Windows build puts LockFileEx behind the same contract.
int try_lock_file(const std::filesystem::path& file);
void unlock_file(int handle);

}  // namespace corv

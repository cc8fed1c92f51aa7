// The lock between processes, with POSIX's fork and signals; Windows' own
// cases are in windows/instance_lock_winetest.cpp.
#include "core/instance_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "core/errors.h"
#include "testkit/read_only_folder.h"
#include "testkit/temp_folder.h"

namespace corv {
namespace {

using namespace std::chrono_literals;

// Starts a second process that takes the lock, tells the parent so, holds
// it for `hold`, then exits or is killed as `killed` says.
pid_t holder(const std::filesystem::path& file, std::chrono::milliseconds hold, bool killed) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const int handle = try_lock_file(file);
    const char ok = handle >= 0 ? '1' : '0';
    if (::write(fds[1], &ok, 1) != 1) ::_exit(3);
    std::this_thread::sleep_for(hold);
    if (killed) ::kill(::getpid(), SIGKILL);
    ::_exit(0);
  }
  ::close(fds[1]);
  char ok = '0';
  if (::read(fds[0], &ok, 1) != 1 || ok != '1') ok = '0';
  ::close(fds[0]);
  return ok == '1' ? pid : -1;
}

TEST(InstanceLockTest, SecondProcessWaitsForTheHolderToEndHoweverItEnds) {
  for (bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "exited");
    testkit::TempFolder folder{"corv-lock"};
    const auto file = folder.file("Corvelle.lock");
    const pid_t pid = holder(file, 600ms, killed);
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(InstanceLock::acquire(file, 0ms).has_value());
    EXPECT_FALSE(InstanceLock::acquire(file, 150ms).has_value());
    const auto start = std::chrono::steady_clock::now();
    std::optional<InstanceLock> lock = InstanceLock::acquire(file, 10s);
    ASSERT_TRUE(lock.has_value());
    EXPECT_TRUE(lock->held());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(killed, WIFSIGNALED(status));
  }
}

TEST(InstanceLockTest, HeldUntilReleasedAndNotPassedToStartedPrograms) {
  testkit::TempFolder folder{"corv-lock"};
  const auto file = folder.file("Corvelle.lock");
  {
    std::optional<InstanceLock> first = InstanceLock::acquire(file, 0ms);
    ASSERT_TRUE(first.has_value());
    // A program started by the holder runs on after the holder released:
    // it must not have inherited the lock.
    const pid_t child = ::fork();
    if (child == 0) {
      ::execl("/bin/sleep", "sleep", "5", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ASSERT_GT(child, 0);
    EXPECT_FALSE(InstanceLock::acquire(file, 0ms).has_value());
    std::optional<InstanceLock> moved = std::move(first);
    EXPECT_FALSE(InstanceLock::acquire(file, 0ms).has_value());
    moved.reset();
    // The child holds the open lock file only until its exec closes it.
    EXPECT_TRUE(InstanceLock::acquire(file, 3s).has_value());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
}

// Nothing this process saves can land in a folder it may not write to, so
// there is nothing to guard there: the answer holds no lock, and no other
// copy is kept out by it.
TEST(InstanceLockTest, AFolderThatCannotBeWrittenHoldsNoLock) {
  testkit::ReadOnlyFolder folder;
  if (!folder.seal()) GTEST_SKIP() << folder.why_not();
  const auto file = folder.file("Corvelle.lock");
  std::optional<InstanceLock> first = InstanceLock::acquire(file, 0ms);
  ASSERT_TRUE(first.has_value());
  EXPECT_FALSE(first->held());
  std::optional<InstanceLock> second = InstanceLock::acquire(file, 0ms);
  ASSERT_TRUE(second.has_value());
  EXPECT_FALSE(second->held());
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(InstanceLockTest, UnopenableFileIsOsError) {
  testkit::TempFolder folder{"corv-lock"};
  EXPECT_THROW(InstanceLock::acquire(folder.file("missing/Corvelle.lock"), 0ms), OsError);
}

}  // namespace
}  // namespace corv

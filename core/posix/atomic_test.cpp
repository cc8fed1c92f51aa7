// The atomic writer's promises that rest on what only POSIX has: file and
// folder modes, the umask, symbolic links an ordinary account may make, and
// fork. Windows' own cases are in windows/atomic_winetest.cpp.
#include "core/atomic.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/atomic_testing.h"
#include "core/errors.h"
#include "testkit/temp_folder.h"

namespace corv {
namespace {

namespace fs = std::filesystem;

using testing::AtomicWriteTest;
using testkit::put;
using testkit::slurp;

TEST_F(AtomicWriteTest, ReplacesWithOwnerOnlyFile) {
  put(target_, "old");
  fs::permissions(target_, fs::perms::all);
  atomic_write(target_, "new content", ".corv-preferences-");
  EXPECT_EQ(slurp(target_), "new content");
  EXPECT_EQ(fs::status(target_).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(names(), std::vector<std::string>{"Corvelle Preferences.json"});
}

TEST_F(AtomicWriteTest, SavedFileIsOwnerReadAndWriteWhateverTheUmask) {
  for (mode_t mask : {0277, 0077, 0022, 0}) {
    SCOPED_TRACE(mask);
    const mode_t before = ::umask(mask);
    atomic_write(target_, "saved", ".corv-preferences-");
    ::umask(before);
    EXPECT_EQ(fs::status(target_).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(slurp(target_), "saved");
  }
}

TEST_F(AtomicWriteTest, SymlinkTargetIsReplacedNotFollowed) {
  const fs::path elsewhere = dir_ / "elsewhere.json";
  put(elsewhere, "keep me");
  fs::create_symlink(elsewhere, target_);
  atomic_write(target_, "new", ".corv-");
  EXPECT_FALSE(fs::is_symlink(target_));
  EXPECT_EQ(slurp(target_), "new");
  EXPECT_EQ(slurp(elsewhere), "keep me");
}

TEST_F(AtomicWriteTest, AnUnwritableFolderIsOsError) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes to any folder";
  put(target_, "old");
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_THROW(atomic_bytes(target_, "new"), OsError);
  fs::permissions(dir_, fs::perms::owner_all);
  EXPECT_EQ(slurp(target_), "old");
}

// A writer killed at any moment leaves the old content or the new one. (On
// Windows there is no fork; the settings kill test there starts a saver
// program and ends it with TerminateProcess.)
TEST_F(AtomicWriteTest, KilledWriterNeverLeavesPartialFile) {
  const std::string a(3000, 'a'), b(5000, 'b');
  put(target_, a);
  std::mt19937 rng(12345);
  for (int round = 0; round < 60; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) {
        try {
          atomic_write(target_, i % 2 ? a : b, ".corv-");
        } catch (...) {
          ::_exit(3);
        }
      }
    }
    ::usleep(std::uniform_int_distribution<useconds_t>(0, 3000)(rng));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer failed in round " << round;
    const std::string now = slurp(target_);
    ASSERT_TRUE(now == a || now == b) << "round " << round << " read " << now.size() << " bytes";
  }
}

// A link under a leftover's name is not the writer's: it stays, and what it
// points to is left alone.
TEST_F(AtomicWriteTest, RemoveTemporariesLeavesALinkAndWhatItPointsTo) {
  testkit::TempFolder outside{"corv-atomic-outside"};
  put(outside.file("kept"), "elsewhere");
  put(dir_ / ".corv-preferences-a1B2c3", "half");
  fs::create_symlink(outside.file("kept"), dir_ / ".corv-link");
  remove_temporaries(dir_);
  EXPECT_EQ(names(), std::vector<std::string>{".corv-link"});
  EXPECT_EQ(slurp(outside.file("kept")), "elsewhere");
}

}  // namespace
}  // namespace corv

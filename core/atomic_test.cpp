#include "core/atomic.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/errors.h"
#include "testkit/temp_folder.h"

namespace corv {
namespace {

namespace fs = std::filesystem;

using testkit::put;
using testkit::slurp;

class AtomicWriteTest : public ::testing::Test {
 protected:
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  testkit::TempFolder tmp_{"corv-atomic"};
  const fs::path dir_ = tmp_.path();
  const fs::path target_ = tmp_.file("Corvelle Preferences.json");
};

#ifndef _WIN32
// File modes and the umask are POSIX notions; Windows has neither.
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
#endif

TEST_F(AtomicWriteTest, CreatesMissingFileAndReplacesReadOnlyOne) {
  atomic_bytes(target_, "");
  EXPECT_TRUE(fs::is_regular_file(target_));
  EXPECT_EQ(slurp(target_), "");
  fs::permissions(target_, fs::perms::owner_read);
  atomic_bytes(target_, "x");
  EXPECT_EQ(slurp(target_), "x");
}

#ifndef _WIN32
// A symbolic link needs a right an ordinary Windows account lacks.
TEST_F(AtomicWriteTest, SymlinkTargetIsReplacedNotFollowed) {
  const fs::path elsewhere = dir_ / "elsewhere.json";
  put(elsewhere, "keep me");
  fs::create_symlink(elsewhere, target_);
  atomic_write(target_, "new", ".corv-");
  EXPECT_FALSE(fs::is_symlink(target_));
  EXPECT_EQ(slurp(target_), "new");
  EXPECT_EQ(slurp(elsewhere), "keep me");
}
#endif

TEST_F(AtomicWriteTest, TemporaryNameUsesPrefixAndSuffix) {
  static std::string seen;
  static FileCalls calls = system_file_calls();
  calls.rename = [](const char* from, const char* to) {
    seen = fs::path(from).filename().string();
    return system_file_calls().rename(from, to);
  };
  atomic_write(target_, "x", ".corv-", ".tmp", calls);
  ASSERT_GT(seen.size(), std::string(".corv-.tmp").size());
  EXPECT_EQ(seen.substr(0, 6), ".corv-");
  EXPECT_EQ(seen.substr(seen.size() - 4), ".tmp");
}

TEST_F(AtomicWriteTest, FailureAtAnyStepKeepsOldFileAndLeavesNoTemporary) {
  struct Case {
    const char* step;
    FileCalls calls;
  };
  FileCalls base = system_file_calls();
  FileCalls write_fails = base, short_then_fail = base, fsync_fails = base, close_fails = base, rename_fails = base;
  write_fails.write = [](int, const void*, std::size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  short_then_fail.write = [](int fd, const void* buf, std::size_t n) -> ssize_t {
    static int calls = 0;
    if (++calls % 2 == 0) {
      errno = EIO;
      return -1;
    }
    return system_file_calls().write(fd, buf, n > 3 ? 3 : n);
  };
  fsync_fails.fsync = [](int) {
    errno = EIO;
    return -1;
  };
  close_fails.close = [](int fd) {
    system_file_calls().close(fd);
    errno = EIO;
    return -1;
  };
  rename_fails.rename = [](const char*, const char*) {
    errno = EXDEV;
    return -1;
  };
  const Case cases[] = {{"write", write_fails},
                        {"partial write", short_then_fail},
                        {"fsync", fsync_fails},
                        {"close", close_fails},
                        {"rename", rename_fails}};
  for (const auto& c : cases) {
    put(target_, "old bytes\n");
    EXPECT_THROW(atomic_write(target_, "new content that is long", ".corv-x-", "", c.calls), OsError) << c.step;
    EXPECT_EQ(slurp(target_), "old bytes\n") << c.step;
    EXPECT_EQ(names(), std::vector<std::string>{"Corvelle Preferences.json"}) << c.step;
  }
}

TEST_F(AtomicWriteTest, MissingOrUnwritableFolderIsOsError) {
  EXPECT_THROW(atomic_bytes(dir_ / "missing" / "x.json", "x"), OsError);
#ifndef _WIN32
  // Folder modes are POSIX's; a Windows folder's access rules are its own.
  if (::geteuid() != 0) {
    put(target_, "old");
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(atomic_bytes(target_, "new"), OsError);
    fs::permissions(dir_, fs::perms::owner_all);
    EXPECT_EQ(slurp(target_), "old");
  }
#endif
}

#ifndef _WIN32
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
#endif

// What a killed writer leaves goes; nothing else does, whatever its name.
TEST_F(AtomicWriteTest, RemoveTemporariesTakesOnlyTheWritersLeftovers) {
  testkit::TempFolder outside{"corv-atomic-outside"};
  put(outside.file("kept"), "elsewhere");
  put(target_, "saved");
  put(dir_ / ".corv-preferences-a1B2c3", "half");
  put(dir_ / ".corv-Zz9yX8.tmp", "half");
  put(dir_ / ".corv-install-000000", "");
  put(dir_ / "corv-not-hidden", "mine");
  fs::create_directory(dir_ / ".corv-folder");
  std::vector<std::string> kept{".corv-folder", "Corvelle Preferences.json", "corv-not-hidden"};
#ifndef _WIN32
  // (A symbolic link needs a right an ordinary Windows account lacks.)
  fs::create_symlink(outside.file("kept"), dir_ / ".corv-link");
  kept.insert(kept.begin() + 1, ".corv-link");
#endif
  remove_temporaries(dir_);
  EXPECT_EQ(names(), kept);
  EXPECT_EQ(slurp(outside.file("kept")), "elsewhere");
  remove_temporaries(dir_ / "missing");
}

}  // namespace
}  // namespace corv

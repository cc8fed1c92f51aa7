#include "core/atomic.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "core/atomic_testing.h"
#include "core/errors.h"
#include "testkit/temp_folder.h"

namespace corv {
namespace {

namespace fs = std::filesystem;

using testkit::put;
using testkit::slurp;

using testing::AtomicWriteTest;

TEST_F(AtomicWriteTest, CreatesMissingFileAndReplacesReadOnlyOne) {
  atomic_bytes(target_, "");
  EXPECT_TRUE(fs::is_regular_file(target_));
  EXPECT_EQ(slurp(target_), "");
  fs::permissions(target_, fs::perms::owner_read);
  atomic_bytes(target_, "x");
  EXPECT_EQ(slurp(target_), "x");
}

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

TEST_F(AtomicWriteTest, AMissingFolderIsOsError) {
  EXPECT_THROW(atomic_bytes(dir_ / "missing" / "x.json", "x"), OsError);
}


// What a killed writer leaves goes; nothing else does, whatever its name.
TEST_F(AtomicWriteTest, RemoveTemporariesTakesOnlyTheWritersLeftovers) {
  put(target_, "saved");
  put(dir_ / ".corv-preferences-a1B2c3", "half");
  put(dir_ / ".corv-Zz9yX8.tmp", "half");
  put(dir_ / ".corv-install-000000", "");
  put(dir_ / "corv-not-hidden", "mine");
  fs::create_directory(dir_ / ".corv-folder");
  std::vector<std::string> kept{".corv-folder", "Corvelle Preferences.json", "corv-not-hidden"};
  remove_temporaries(dir_);
  EXPECT_EQ(names(), kept);
  remove_temporaries(dir_ / "missing");
}

}  // namespace
}  // namespace corv

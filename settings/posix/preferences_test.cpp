// The preferences file's promises that rest on what only POSIX has: a small
// memory file system to fill, which a Windows program cannot mount, and
// fork. The Windows kill test starts a saver program instead
// (windows/files_winetest.cpp).
#include "settings/preferences.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "core/errors.h"
#include "settings/files_testing.h"
#include "testkit/small_disk.h"
#include "testkit/temp_folder.h"

namespace corv::settings {
namespace {

using testkit::put;
using testkit::slurp;
using testkit::TempFolder;

const std::string& kDefaultFile = testing::kDefaultPreferencesFile;

TEST(PreferencesFile, ASaveOnAFullDiskLeavesTheUnloadableFileInPlace) {
  testkit::SmallDisk disk(16384);
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  const auto path = disk.path() / "Corvelle Preferences.json";
  const auto aside = disk.path() / "Corvelle Preferences.json.invalid";
  const std::string newer = R"({"version": 2, "settings": {"rate": "9"}})";
  put(path, newer);
  ASSERT_TRUE(disk.fill(0));
  EXPECT_THROW(write_preferences(path, preference_defaults()), OsError);
  EXPECT_EQ(slurp(path), newer);
  EXPECT_FALSE(std::filesystem::exists(aside));
  for (const auto& entry : std::filesystem::directory_iterator(disk.path())) {
    EXPECT_EQ(entry.path().filename().string().rfind(".corv-", 0), std::string::npos) << entry.path();
  }

  // With room again, the save goes through and keeps the file aside.
  std::filesystem::remove(disk.path() / "filler");
  write_preferences(path, preference_defaults());
  EXPECT_EQ(slurp(path), kDefaultFile);
  EXPECT_EQ(slurp(aside), newer);
}

// A save killed at any moment leaves a file that loads as the old record or
// the new one; the user never finds the defaults.
TEST(PreferencesFile, KilledSaverNeverLeavesDefaults) {
  TempFolder dir{"corv-settings"};
  const auto path = dir.file("Corvelle Preferences.json");
  Json first = preference_defaults(), second = preference_defaults();
  first["store_name"] = "First shop" + std::string(1500, ' ');
  second["store_name"] = "Second shop" + std::string(3000, ' ');
  write_preferences(path, first);
  std::mt19937 rng(2024);
  for (int round = 0; round < 60; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) {
        try {
          write_preferences(path, i % 2 ? first : second);
        } catch (...) {
          ::_exit(3);
        }
      }
    }
    ::usleep(std::uniform_int_distribution<useconds_t>(0, 3000)(rng));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "saver failed in round " << round;
    const std::string name = read_preferences(path).store_name;
    ASSERT_TRUE(name == first["store_name"].get<std::string>() || name == second["store_name"].get<std::string>())
        << "round " << round;
    ASSERT_FALSE(std::filesystem::exists(dir.file("Corvelle Preferences.json.invalid"))) << "round " << round;
  }
}

}  // namespace
}  // namespace corv::settings

// The settings files' Windows-only branches: devices in a file's place, a
// file another process holds, names outside the system's code page, and
// saves killed with TerminateProcess.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/atomic.h"
#include "core/errors.h"
#include "core/path_text.h"
#include "settings/break_config.h"
#include "settings/files.h"
#include "settings/pickup.h"
#include "settings/preferences.h"
#include "testkit/temp_folder.h"
#include "testkit/wine/files_helper.h"

namespace corv::settings {
namespace {

namespace fs = std::filesystem;
namespace helper = testkit::wine::files_helper;
using testkit::put;
using testkit::slurp;

bool only_settings_left(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = path_utf8(entry.path().filename());
    if (name.rfind(".corv-", 0) == 0 || name.ends_with(kInvalidSuffix)) return false;
  }
  return true;
}

TEST(WindowsSettingsFiles, ADeviceInAFilesPlaceReadsAsDefaultsAndIsNeverWritten) {
  testkit::TempFolder dir{"corv-settings"};
  for (const fs::path& place : {fs::path(L"NUL"), fs::path(L"CON"), dir.file(L"COM1"), dir.file(L"nul")}) {
    SCOPED_TRACE(path_utf8(place));
    EXPECT_EQ(read_preferences(place), Preferences{});
    EXPECT_FALSE(read_capped(place, 4096));
    EXPECT_THROW(write_preferences(place, preference_defaults()), OsError);
  }
  EXPECT_TRUE(only_settings_left(dir.path()));
}

TEST(WindowsSettingsFiles, AnUnloadableFileIsSetAsideInAFolderOutsideTheCodePage) {
  testkit::TempFolder dir{"corv-settings"};
  const fs::path folder = dir.path() / utf8_path("Ωmega 商店 ü");
  fs::create_directory(folder);
  const fs::path path = folder / kPreferencesFileName;
  put(path, "{not json");
  write_preferences(path, helper::preferences(0));
  EXPECT_EQ(slurp(fs::path(path) += kInvalidSuffix), "{not json");
  EXPECT_EQ(read_preferences(path).store_name, helper::preferences(0)["store_name"].get<std::string>());
}

TEST(WindowsSettingsFiles, AFileAnotherProcessHoldsForAMomentIsSavedOnceItLetsGo) {
  testkit::TempFolder dir{"corv-settings"};
  const fs::path path = dir.file(kPickupFileName);
  write_pickup_settings(path, helper::pickup(0));
  helper::Helper holder({L"hold", path.wstring(), L"300"});
  ASSERT_TRUE(holder.ready());
  write_pickup_settings(path, helper::pickup(1));
  EXPECT_EQ(read_pickup_settings(path), helper::pickup(1));
}

// Why one killed save went wrong, or nothing when every file loads as one
// of the two value sets (never the defaults, never set aside).
std::string check_after_kill(const fs::path& folder) {
  const auto prefs = load_preferences(folder / kPreferencesFileName);
  if (!prefs) return "the preferences do not load";
  if (prefs->store_name != helper::preferences(0)["store_name"].get<std::string>() &&
      prefs->store_name != helper::preferences(1)["store_name"].get<std::string>()) {
    return "the preferences hold another store name";
  }
  const auto config = load_break_config(folder / kBreaksFileName);
  if (!config) return "the breaks do not load";
  if (*config != helper::breaks(0) && *config != helper::breaks(1)) return "the breaks hold other values";
  const PickupSettings rate = read_pickup_settings(folder / kPickupFileName);
  if (rate != helper::pickup(0) && rate != helper::pickup(1)) return "the pickup file does not load";
  if (fs::exists(folder / (std::string(kPreferencesFileName) + kInvalidSuffix))) return "a file was set aside";
  return {};
}

// Savers ended by TerminateProcess at random moments, 200 in all: every
// file loads afterwards. Starting a program under Wine takes a good part of
// a second, so four folders are worked on side by side.
TEST(WindowsSettingsFiles, SavesKilledAtRandomMomentsLeaveEveryFileLoading) {
  constexpr int kLanes = 4;
  constexpr int kRounds = 50;
  testkit::TempFolder dir{"corv-settings"};
  std::vector<fs::path> folders;
  std::vector<std::string> failures(kLanes);
  std::vector<std::thread> lanes;
  for (int lane = 0; lane < kLanes; ++lane) {
    folders.push_back(dir.path() / utf8_path("Käse ☕ " + std::to_string(lane)));
    fs::create_directory(folders.back());
  }
  for (int lane = 0; lane < kLanes; ++lane) {
    lanes.emplace_back([&, lane] {
      std::mt19937 rng(33 + lane);
      for (int round = 0; round < kRounds && failures[lane].empty(); ++round) {
        const std::string where = "lane " + std::to_string(lane) + ", round " + std::to_string(round) + ": ";
        try {
          helper::Helper saver({L"save", folders[lane].wstring()});
          if (!saver.ready()) {
            failures[lane] = where + "the saver did not start saving";
            break;
          }
          ::Sleep(std::uniform_int_distribution<DWORD>(0, 12)(rng));
          saver.kill();
          if (saver.wait() != 9) failures[lane] = where + "the saver ended by itself";
        } catch (const std::exception& e) {
          failures[lane] = where + e.what();
        }
        if (failures[lane].empty()) {
          const std::string wrong = check_after_kill(folders[lane]);
          if (!wrong.empty()) failures[lane] = where + wrong;
        }
      }
    });
  }
  for (auto& lane : lanes) lane.join();
  for (int lane = 0; lane < kLanes; ++lane) {
    EXPECT_EQ(failures[lane], "");
    // What killed saves leave behind is only the writer's own temporaries.
    remove_temporaries(folders[lane]);
    EXPECT_TRUE(only_settings_left(folders[lane]));
  }
}

}  // namespace
}  // namespace corv::settings

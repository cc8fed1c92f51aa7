// The data folder and the settings migration on Windows: the folder under
// the user's profile, and sources and destinations whose names lie outside
// the system's code page.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/errors.h"
#include "core/path_text.h"
#include "testkit/temp_folder.h"
#include "updates/native/data.h"
#include "updates/native/data_testing.h"

namespace corv::updates {
namespace {

namespace fs = std::filesystem;
using testkit::put;
using testkit::slurp;

// Points the profile folder somewhere else for the scope.
class ScopedProfile {
 public:
  explicit ScopedProfile(const fs::path& folder) {
    if (const wchar_t* old = ::_wgetenv(L"USERPROFILE")) old_ = old;
    ::_wputenv_s(L"USERPROFILE", folder.c_str());
  }
  ~ScopedProfile() { ::_wputenv_s(L"USERPROFILE", old_ ? old_->c_str() : L""); }

 private:
  std::optional<std::wstring> old_;
};

TEST(WindowsData, TheDataFolderLiesInTheUsersProfile) {
  testkit::TempFolder home{"corv-home"};
  const fs::path profile = home.path() / utf8_path("Zoë 商店");
  ScopedProfile scope(profile);
  EXPECT_EQ(data_root(), profile / "Library" / "Application Support" / "Corvelle");
  ::_wputenv_s(L"USERPROFILE", L"");
  EXPECT_THROW(data_root(), OsError);
}

TEST(WindowsData, MigrationCopiesWholeFilesBetweenFoldersOutsideTheCodePage) {
  testkit::TempFolder tmp{"corv-migrate"};
  const fs::path source = tmp.path() / utf8_path("Älter ☕ Corvelle");
  const fs::path profile = tmp.path() / utf8_path("Ωmega");
  fs::create_directories(source);
  const std::string settings = R"({"toggle": "Käse ☕"})";
  put(source / "Corvelle Settings.json", settings);
  put(source / "Corvelle Pickup.json", "[1, 2]");
  put(source / "Corvelle Run Log.jsonl", "{}\n");
  ScopedProfile scope(profile);

  const fs::path result = compiled_settings({"--migrate-from=" + path_utf8(source)});
  const fs::path destination = data_root() / "settings";
  EXPECT_EQ(result, destination / "Corvelle Settings.json");
  EXPECT_EQ(slurp(result), settings);
  EXPECT_EQ(slurp(destination / "Corvelle Pickup.json"), "[1, 2]");
  std::size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(destination)) {
    ++entries;
    EXPECT_EQ(path_utf8(entry.path().filename()).rfind(".corv-", 0), std::string::npos);
  }
  EXPECT_EQ(entries, 2u);

  // A copy once made is never replaced; a refused file leaves no trace.
  put(source / "Corvelle Settings.json", "{}");
  put(source / "Corvelle Loop.json", "{");
  try {
    migrate_settings(source);
    ADD_FAILURE() << "no error";
  } catch (const OsError& e) {
    EXPECT_EQ(std::string(e.what()),
              std::string(kInvalidSettingsPrefix) + "Corvelle Loop.json" + kInvalidSettingsSuffix);
  }
  EXPECT_EQ(slurp(result), settings);
  EXPECT_FALSE(fs::exists(destination / "Corvelle Loop.json"));

  try {
    compiled_settings({"--migrate-from=" + path_utf8(tmp.path() / utf8_path("fehlt ü"))});
    ADD_FAILURE() << "no error";
  } catch (const OsError& e) {
    EXPECT_EQ(std::string(e.what()), kNoPreviousFolder);
  }
}

TEST(WindowsData, MigrationWhereTheDiskMakesNoHardLinksNeverReplaces) {
  testkit::TempFolder tmp{"corv-migrate"};
  const fs::path source = tmp.path() / utf8_path("Älter");
  const fs::path settings = tmp.path() / "data" / "settings";
  fs::create_directories(source);
  fs::create_directories(settings);
  put(source / "Corvelle Settings.json", "{\"a\": 1}");
  put(source / "Corvelle Pickup.json", "[1]");
  put(source / "Corvelle Loop.json", "[2]");
  put(settings / "Corvelle Pickup.json", "{\"kept\": true}");
  NamingCalls naming = system_naming_calls();
  naming.link = testing::link_not_permitted;
  migrate_settings(source, tmp.path() / "data", system_file_calls(), naming);
  EXPECT_EQ(slurp(settings / "Corvelle Settings.json"), "{\"a\": 1}");
  EXPECT_EQ(slurp(settings / "Corvelle Pickup.json"), "{\"kept\": true}");

  // The last step: a check and a move under the folder's lock.
  fs::remove(settings / "Corvelle Loop.json");
  put(source / "Corvelle Breaks.json", "3");
  naming.rename_exclusive = testing::no_exclusive_rename;
  migrate_settings(source, tmp.path() / "data", system_file_calls(), naming);
  EXPECT_EQ(slurp(settings / "Corvelle Breaks.json"), "3");
  EXPECT_EQ(slurp(settings / "Corvelle Loop.json"), "[2]");
  EXPECT_EQ(slurp(settings / "Corvelle Settings.json"), "{\"a\": 1}");
  EXPECT_EQ(slurp(settings / "Corvelle Pickup.json"), "{\"kept\": true}");
  for (const auto& entry : fs::directory_iterator(settings)) {
    EXPECT_EQ(path_utf8(entry.path().filename()).rfind(".corv-", 0), std::string::npos);
  }
}

}  // namespace
}  // namespace corv::updates

#include "updates/native/data.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <optional>
#include <thread>

#include "core/errors.h"
#include "core/instance_lock.h"
#include "testkit/errors.h"
#include "testkit/temp_folder.h"
#include "updates/fetch/fetch.h"
#include "updates/native/data_testing.h"

namespace corv::updates {
namespace {

namespace fs = std::filesystem;
using testing::link_not_permitted;
using testing::link_not_supported;
using testing::no_exclusive_rename;

using testkit::slurp;

class DataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(source_);
    const char* home = std::getenv("HOME");
    if (home) old_home_ = home;
    setenv("HOME", dir_.file("home").c_str(), 1);
  }
  void TearDown() override { setenv("HOME", old_home_.c_str(), 1); }
  void put(const std::string& name, const std::string& text) {
    std::ofstream(source_ / name, std::ios::binary) << text;
  }
  std::string error_of(const fs::path& source) {
    return testkit::error_text<OsError>([&] { migrate_settings(source, root_); }, "migrated");
  }

  testkit::TempFolder dir_{"corv-data"};
  const fs::path source_ = dir_.file("old");
  const fs::path root_ = dir_.file("data");
  std::string old_home_;
};

TEST_F(DataTest, DataRootLiesUnderTheHomeFolder) {
  EXPECT_EQ(data_root(), dir_.file("home") / "Library" / "Application Support" / "Corvelle");
  unsetenv("HOME");
  EXPECT_EQ(data_root().filename(), "Corvelle");
  EXPECT_FALSE(data_root().empty());
}

TEST_F(DataTest, MigratesEachSettingsFileOnce) {
  put("Corvelle Settings.json", "{\"a\": 1}");
  put("Corvelle Dialogs.json", "[1, 2]");
  put("Corvelle Breaks.json", "7");
  put("Corvelle Pickup.json", "{\"source\": true}");
  put("Other.json", "{}");
  put("Corvelle Run Log.jsonl", "{}\n");
  fs::create_directories(root_ / "settings");
  std::ofstream(root_ / "settings" / "Corvelle Pickup.json") << "{\"kept\": true}";
  fs::create_symlink(dir_.file("nowhere"), root_ / "settings" / "Corvelle Breaks.json");
  put("real.json", "{}");
  fs::create_symlink(source_ / "real.json", source_ / "Corvelle Loop.json");

  fs::path result = migrate_settings(source_, root_);
  EXPECT_EQ(result, root_ / "settings" / "Corvelle Settings.json");
  EXPECT_EQ(slurp(result), "{\"a\": 1}");
  EXPECT_EQ(slurp(root_ / "settings" / "Corvelle Dialogs.json"), "[1, 2]");
  EXPECT_EQ(slurp(root_ / "settings" / "Corvelle Pickup.json"), "{\"kept\": true}");
  EXPECT_FALSE(fs::exists(dir_.file("nowhere")));  // nothing written through the link
  EXPECT_FALSE(fs::exists(root_ / "settings" / "Corvelle Loop.json"));
  EXPECT_FALSE(fs::exists(root_ / "settings" / "Other.json"));
  EXPECT_FALSE(fs::exists(root_ / "settings" / "Corvelle Run Log.jsonl"));
  struct stat st {};
  ::stat(result.c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(DataTest, MigrationFailures) {
  // Missing source or a file as source: nothing is created.
  EXPECT_EQ(error_of(dir_.file("missing")), kNoPreviousFolder);
  put("file", "{}");
  EXPECT_EQ(error_of(source_ / "file"), kNoPreviousFolder);
  EXPECT_FALSE(fs::exists(root_));

  put("Corvelle Settings.json", "{}");
  put("Corvelle Preferences.json", "\"" + std::string(MAX_MIGRATED - 2, 'x') + "\"");
  EXPECT_EQ(error_of(source_), "migrated");
  EXPECT_EQ(slurp(root_ / "settings" / "Corvelle Preferences.json").size(), MAX_MIGRATED);

  fs::remove_all(root_);
  put("Corvelle Preferences.json", "\"" + std::string(MAX_MIGRATED - 1, 'x') + "\"");
  EXPECT_EQ(error_of(source_), std::string(kMigrationLimitPrefix) + "Corvelle Preferences.json");
  EXPECT_TRUE(fs::exists(root_ / "settings" / "Corvelle Settings.json"));
  EXPECT_FALSE(fs::exists(root_ / "settings" / "Corvelle Preferences.json"));

  put("Corvelle Preferences.json", "{");
  EXPECT_EQ(error_of(source_),
            std::string(kInvalidSettingsPrefix) + "Corvelle Preferences.json" + kInvalidSettingsSuffix);
  EXPECT_EQ(slurp(source_ / "Corvelle Preferences.json"), "{");
  EXPECT_FALSE(fs::exists(root_ / "settings" / "Corvelle Preferences.json"));
}

ssize_t write_half_then_fail(int fd, const void* buf, std::size_t count) {
  static bool failed = false;
  if (failed || count < 2) {
    failed = false;
    errno = ENOSPC;
    return -1;
  }
  failed = true;
  return ::write(fd, buf, count / 2);
}

TEST_F(DataTest, APartialCopyIsRemovedAndMigratedAgain) {
  put("Corvelle Settings.json", "{\"a\": [1, 2, 3]}");
  FileCalls failing = system_file_calls();
  failing.write = write_half_then_fail;
  EXPECT_THROW(migrate_settings(source_, root_, failing), OsError);
  EXPECT_FALSE(fs::exists(root_ / "settings" / "Corvelle Settings.json"));
  migrate_settings(source_, root_);
  EXPECT_EQ(slurp(root_ / "settings" / "Corvelle Settings.json"), "{\"a\": [1, 2, 3]}");
}

// Writes part of the copy, then the process dies as it would by a kill or
// a power cut: no clean-up of any kind runs.
ssize_t write_part_then_die(int fd, const void* buf, std::size_t count) {
  ::write(fd, buf, count / 2);
  ::raise(SIGKILL);
  return -1;
}

TEST_F(DataTest, AMigrationKilledPartWayLeavesAWholeCopyOrNone) {
  const std::string preferences = "{\"version\": 1, \"settings\": {\"store_name\": \"" + std::string(150, 's') + "\"}}";
  put("Corvelle Settings.json", "{\"a\": 1}");
  put("Corvelle Preferences.json", preferences);
  // The settings file migrates whole first; the preferences copy dies half
  // written.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    static int writes = 0;
    FileCalls dying = system_file_calls();
    dying.write = [](int fd, const void* buf, std::size_t count) -> ssize_t {
      return ++writes == 1 ? ::write(fd, buf, count) : write_part_then_die(fd, buf, count);
    };
    try {
      migrate_settings(source_, root_, dying);
    } catch (...) {
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  const fs::path copy = root_ / "settings" / "Corvelle Preferences.json";
  EXPECT_EQ(slurp(root_ / "settings" / "Corvelle Settings.json"), "{\"a\": 1}");
  EXPECT_FALSE(fs::exists(copy));

  migrate_settings(source_, root_);
  EXPECT_EQ(slurp(copy), preferences);
}

// While a copy is written, another process makes the destination file
// whose source holds `kDialogs`: the name is taken after the migration
// found it free.
const fs::path* g_taken_folder = nullptr;
constexpr std::string_view kDialogs = "{\"dialogs\": 1}";
ssize_t write_while_another_takes_the_name(int fd, const void* buf, std::size_t count) {
  if (std::string_view(static_cast<const char*>(buf), count) == kDialogs) {
    std::ofstream(*g_taken_folder / "Corvelle Dialogs.json") << "{\"theirs\": true}";
  }
  return ::write(fd, buf, count);
}

TEST_F(DataTest, MigratesWhereTheDiskMakesNoHardLinks) {
  put("Corvelle Settings.json", "{\"a\": 1}");
  put("Corvelle Preferences.json", "[1]");
  put("Corvelle Dialogs.json", std::string(kDialogs));
  put("Corvelle Breaks.json", "2");
  put("Corvelle Pickup.json", "{\"source\": true}");
  const fs::path settings = root_ / "settings";
  g_taken_folder = &settings;
  FileCalls racing = system_file_calls();
  racing.write = write_while_another_takes_the_name;
  struct Case {
    const char* what;
    NamingCalls naming;
  };
  const Case cases[] = {
      {"no links, the system's no-replace rename", {link_not_supported, system_naming_calls().rename_exclusive, {}}},
      {"links not permitted, the system's no-replace rename",
       {link_not_permitted, system_naming_calls().rename_exclusive, {}}},
      {"no links and no no-replace rename", {link_not_supported, no_exclusive_rename, {}}},
      {"links not permitted and no no-replace rename", {link_not_permitted, no_exclusive_rename, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_);
    fs::create_directories(settings);
    std::ofstream(settings / "Corvelle Pickup.json") << "{\"kept\": true}";
    fs::create_symlink(dir_.file("nowhere"), settings / "Corvelle Breaks.json");

    EXPECT_EQ(migrate_settings(source_, root_, racing, c.naming), settings / "Corvelle Settings.json");
    EXPECT_EQ(slurp(settings / "Corvelle Settings.json"), "{\"a\": 1}");
    EXPECT_EQ(slurp(settings / "Corvelle Preferences.json"), "[1]");
    // Nothing that was there, or came meanwhile, is replaced.
    EXPECT_EQ(slurp(settings / "Corvelle Dialogs.json"), "{\"theirs\": true}");
    EXPECT_EQ(slurp(settings / "Corvelle Pickup.json"), "{\"kept\": true}");
    EXPECT_TRUE(fs::is_symlink(settings / "Corvelle Breaks.json"));
    EXPECT_FALSE(fs::exists(dir_.file("nowhere")));
    for (const auto& entry : fs::directory_iterator(settings)) {
      EXPECT_NE(entry.path().filename().string().rfind(".corv-", 0), 0u) << entry.path();
    }
    struct stat st {};
    ::stat((settings / "Corvelle Preferences.json").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
  }
}

TEST_F(DataTest, TheLastNamingStepWaitsForTheRunningProgram) {
  put("Corvelle Settings.json", "{\"a\": 1}");
  const fs::path settings = root_ / "settings";
  fs::create_directories(settings);
  std::optional<InstanceLock> running = InstanceLock::acquire(settings / "Corvelle.lock", std::chrono::milliseconds(0));
  ASSERT_TRUE(running);
  // Held throughout: the name is left for a later start.
  EXPECT_NO_THROW(migrate_settings(source_, root_, system_file_calls(),
                                   {link_not_supported, no_exclusive_rename, std::chrono::milliseconds(0)}));
  EXPECT_FALSE(fs::exists(settings / "Corvelle Settings.json"));
  EXPECT_EQ(std::distance(fs::directory_iterator(settings), fs::directory_iterator()), 1);  // the lock file

  // Let go meanwhile: the copy takes its name.
  std::thread closing([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    running.reset();
  });
  migrate_settings(source_, root_, system_file_calls(),
                   {link_not_supported, no_exclusive_rename, std::chrono::milliseconds(10000)});
  closing.join();
  EXPECT_EQ(slurp(settings / "Corvelle Settings.json"), "{\"a\": 1}");
}

TEST_F(DataTest, CompiledSettingsTakesTheLastMigrateFromSwitch) {
  fs::create_directories(dir_.file("a"));
  fs::create_directories(dir_.file("b"));
  std::ofstream(dir_.file("a") / "Corvelle Settings.json") << "{\"from\": \"a\"}";
  std::ofstream(dir_.file("b") / "Corvelle Settings.json") << "{\"from\": \"b\"}";
  fs::path result = compiled_settings(
      {"--migrate-from=" + dir_.file("a").string(), "--other", "--migrate-from=" + dir_.file("b").string()});
  EXPECT_EQ(result, data_root() / "settings" / "Corvelle Settings.json");
  EXPECT_EQ(slurp(result), "{\"from\": \"b\"}");
  EXPECT_THROW(compiled_settings({"--migrate-from=" + dir_.file("none").string()}), OsError);
}

TEST(Certificates, SetupPointsAtTheShippedBundle) {
  setenv("SSL_CERT_FILE", "/inherited/bundle.pem", 1);
  setup_certificates();
  EXPECT_EQ(std::string(std::getenv("SSL_CERT_FILE")), shipped_ca_bundle().string());
  EXPECT_EQ(certificate_bundle(), shipped_ca_bundle().string());
  EXPECT_EQ(shipped_ca_bundle().filename(), "cacert.pem");
  EXPECT_EQ(shipped_ca_bundle().parent_path().filename(), "certifi");
}

}  // namespace
}  // namespace corv::updates

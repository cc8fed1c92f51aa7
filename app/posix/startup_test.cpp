// A folder the person may not write to cannot hold the lock; the program
// starts there as it did before it had one, and its saves say they failed.
// A Windows program has no read-only mount to make, and a folder's read-only
// attribute does not refuse new files.
#include "app/startup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "app/startup_testing.h"
#include "testkit/read_only_folder.h"

namespace corv::app {
namespace {

namespace fs = std::filesystem;

using testing::Recorded;

TEST(StartupTest, StartsWithoutTheLockFromAFolderItCannotWrite) {
  testkit::ReadOnlyFolder folder;
  if (!folder.seal()) GTEST_SKIP() << folder.why_not();
  Recorded r;
  Startup s = r.startup({}, "");
  s.app_deps = [&] {
    AppDeps deps = r.h.deps();
    deps.settings_path = folder.file("Corvelle Settings.json");
    return deps;
  };
  s.instance_wait = std::chrono::milliseconds(0);
  std::string saved;
  s.on_built = [&](CorvApp& app) { saved = app.settings_control().save_settings().text; };
  EXPECT_EQ(run_program(std::move(s)), 0);
  EXPECT_THAT(r.calls, ::testing::ElementsAre("prepare_desktop", "make_root", "show_desktop", "main_loop"));
  EXPECT_THAT(saved, ::testing::StartsWith("Not saved: Clicker: "));
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

}  // namespace
}  // namespace corv::app

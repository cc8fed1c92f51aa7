// The program's modes without a display: the self-test, the hand-off to a
// newer installed build and the normal start up to the main loop.
#include "app/startup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <thread>
#include <unordered_set>

#include "sessions/target.h"

#include "app/app_testing.h"
#include "app/startup_testing.h"
#include "core/errors.h"
#include "core/instance_lock.h"
#include "testkit/temp_folder.h"

namespace corv::app {
namespace {

namespace fs = std::filesystem;

using testing::Recorded;

TEST(StartupTest, SelfTestPrintsVersionAndTarget) {
  struct Case {
    std::vector<std::string> arguments;
    std::string target;
    std::string line;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {{"--check"}, "", "Corvelle import check passed. 1.19.1 \n", {}},
      {{"--render-check", "--check"}, "", "Corvelle import check passed. 1.19.1 \n", {}},
      {{"--check"},
       "macos-x64",
       "Corvelle import check passed. 1.19.1 macos-x64\n",
       {"setup_certificates", "prepare_desktop", "load_platform"}},
  };
  for (const Case& c : cases) {
    Recorded r;
    EXPECT_EQ(run_program(r.startup(c.arguments, c.target)), 0);
    EXPECT_EQ(r.out.str(), c.line);
    EXPECT_EQ(r.calls, c.calls);
  }
}

TEST(StartupTest, SelfTestFailsWhenThePlatformCannotLoad) {
  Recorded r;
  Startup s = r.startup({"--check"}, "macos-x64");
  s.load_platform = [] {
    throw OsError("Run Start Corvelle.command to install the Mac dependencies.");
  };
  EXPECT_THROW(run_program(std::move(s)), OsError);
  EXPECT_EQ(r.out.str(), "");
}

TEST(StartupTest, NewerInstalledBuildIsLaunchedBeforeAnyWindow) {
  Recorded r;
  r.newer = fs::path("/data/versions/k/Corvelle.app/Contents/MacOS/Corvelle");
  EXPECT_EQ(run_program(r.startup({"--migrate-from=/old", "-psn_0_1"}, "macos-x64")), 0);
  EXPECT_THAT(r.calls, ::testing::ElementsAre("installed_entry macos-x64", "launch"));
  EXPECT_THAT(r.launched, ::testing::ElementsAre("/usr/bin/open", "-n", "/data/versions/k/Corvelle.app"));
  EXPECT_EQ(r.out.str(), "");
}

TEST(StartupTest, NormalStartOfACompiledBuild) {
  Recorded r;
  std::vector<std::string> built;
  Startup s = r.startup({}, "windows-x64");
  s.on_built = [&](CorvApp& app) { built.push_back(app.settings_path().filename().string()); };
  EXPECT_EQ(run_program(std::move(s)), 0);
  EXPECT_THAT(r.calls, ::testing::ElementsAre("installed_entry windows-x64", "setup_certificates", "prepare_desktop",
                                              "make_root", "show_desktop", "main_loop"));
  EXPECT_THAT(built, ::testing::ElementsAre("Corvelle Settings.json"));
}

TEST(StartupTest, ABuildWithoutIdentityNeitherHandsOffNorSetsUpCertificates) {
  Recorded r;
  EXPECT_EQ(run_program(r.startup({}, "")), 0);
  EXPECT_THAT(r.calls, ::testing::ElementsAre("prepare_desktop", "make_root", "show_desktop", "main_loop"));
}

TEST(StartupTest, OtherConstructionErrorsAreNotCaught) {
  Recorded r;
  Startup s = r.startup({}, "");
  s.app_deps = [&] {
    AppDeps deps = r.h.deps();
    deps.compiled_settings = []() -> fs::path { throw std::logic_error("broken"); };
    deps.settings_path.reset();
    deps.native_target = "macos-x64";
    return deps;
  };
  EXPECT_THROW(run_program(std::move(s)), std::logic_error);
  EXPECT_THAT(r.calls, ::testing::Not(::testing::Contains(::testing::StartsWith("box"))));
}

// The restart after an update: the new build starts while the old one is
// still closing, and takes over once it has gone.
TEST(StartupTest, StartWaitsForTheClosingCopyAndThenClearsItsLeftovers) {
  Recorded r;
  const fs::path folder = r.h.folder.path();
  testkit::put(folder / ".corv-preferences-Ab12Cd", "{\"store_name\": \"ha");
  testkit::put(folder / ".corv-X1y2Z3.tmp", "");
  testkit::put(folder / "Corvelle Preferences.json", "{}");
  std::optional<InstanceLock> held = InstanceLock::acquire(folder / "Corvelle.lock", std::chrono::milliseconds(0));
  ASSERT_TRUE(held.has_value());
  std::thread closing([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    held.reset();
  });
  Startup s = r.startup({}, "");
  std::vector<std::string> names_at_build;
  s.on_built = [&](CorvApp&) {
    for (const auto& e : fs::directory_iterator(folder)) names_at_build.push_back(e.path().filename().string());
  };
  EXPECT_EQ(run_program(std::move(s)), 0);
  closing.join();
  EXPECT_THAT(r.calls, ::testing::ElementsAre("prepare_desktop", "make_root", "show_desktop", "main_loop"));
  EXPECT_THAT(names_at_build, ::testing::UnorderedElementsAre("Corvelle.lock", "Corvelle Preferences.json"));
}

TEST(TargetTest, EqualFieldsAreOneKey) {
  const sessions::Target a{{7, 70}, {100, 200}, {0, 0, 800, 600}};
  const sessions::Target same{{7, 70}, {100, 200}, {0, 0, 800, 600}};
  const sessions::Target moved_point{{7, 70}, {101, 200}, {0, 0, 800, 600}};
  EXPECT_EQ(a, same);
  EXPECT_NE(a, moved_point);
  std::unordered_set<sessions::Target> keys{a, same, moved_point};
  EXPECT_EQ(keys.size(), 2u);
}

}  // namespace
}  // namespace corv::app

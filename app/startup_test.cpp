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
#include "core/errors.h"
#include "core/instance_lock.h"
#ifndef _WIN32
#include "testkit/read_only_folder.h"
#endif
#include "testkit/temp_folder.h"

namespace corv::app {
namespace {

namespace fs = std::filesystem;

// A start-up whose every outside effect is recorded; anything a test does
// not expect to happen fails it.
struct Recorded {
  std::ostringstream out;
  std::vector<std::string> calls;
  std::vector<std::string> launched;
  std::optional<fs::path> newer;
  testing::Harness h;

  Startup startup(std::vector<std::string> arguments, std::string target) {
    Startup s;
    s.arguments = std::move(arguments);
    s.out = &out;
    s.native_target = std::move(target);
    s.installed_entry = [this](const std::string& t) {
      calls.push_back("installed_entry " + t);
      return newer;
    };
    s.launch = [this](const std::vector<std::string>& argv) {
      calls.push_back("launch");
      launched = argv;
    };
    s.setup_certificates = [this] { calls.push_back("setup_certificates"); };
    s.load_platform = [this] { calls.push_back("load_platform"); };
    s.prepare_desktop = [this] { calls.push_back("prepare_desktop"); };
    s.make_root = [this] {
      calls.push_back("make_root");
      return tk::Interp::tcl();
    };
    s.show_desktop = [this](const tk::Interp&) {
      calls.push_back("show_desktop");
      return std::shared_ptr<void>();
    };
    s.show_setup_error = [this](const tk::Interp&, const std::string& text) { calls.push_back("box " + text); };
    s.app_deps = [this] { return h.deps(); };
    s.main_loop = [this](const tk::Interp&) { calls.push_back("main_loop"); };
    return s;
  }
};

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

#ifndef _WIN32
// A folder the person may not write to cannot hold the lock; the program
// starts there as it did before it had one, and its saves say they failed.
// A Windows program has no read-only mount to make, and a folder's read-only
// attribute does not refuse new files.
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
#endif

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

// The restart after an update with two real processes over one settings
// folder: the old build starts the new one only once its settings are saved,
// then closes, and the new one takes the folder without waiting for the old
// process to end. The builds are stand-ins (restart_probe_main.cpp) that
// start as the program does.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/x_session_testing.h"
#include "testkit/temp_folder.h"
#include "updates/native/install.h"
#include "updates/native/release_testing.h"

namespace corv::app::testing {
namespace {

std::vector<std::string> lines_of(const fs::path& file, std::string_view prefix) {
  std::vector<std::string> out;
  std::istringstream in(testkit::slurp(file));
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(prefix)) out.push_back(line);
  }
  return out;
}

TEST(RestartProcesses, TheOldBuildClosesAndTheNewOneTakesTheFolder) {
  testkit::TempFolder tmp("corv-restart");
  const fs::path settings = tmp.path() / "settings";
  const fs::path data = tmp.path() / "data";
  const fs::path report = tmp.file("report.txt");
  fs::create_directory(settings);
  const auto built = updates::testing::build_release(updates::testing::ReleasePlan{});
  const fs::path entry = updates::install_native(built.payload, built.manifest, data);
  const fs::path bundle = entry.parent_path().parent_path().parent_path();

  Child old({CORV_RESTART_PROBE, "old", settings.string(), data.string(), report.string()}, {},
            tmp.file("probe.log"));
  ASSERT_TRUE(wait_until([&] { return !lines_of(report, "new exit").empty(); }, 30))
      << testkit::slurp(report) << testkit::slurp(tmp.file("probe.log"));
  // The new build was built and gone while the old process was still ending.
  EXPECT_TRUE(lines_of(report, "old exit").empty());
  EXPECT_EQ(old.wait(30), 0);

  EXPECT_EQ(lines_of(report, "old "),
            (std::vector<std::string>{"old built", "old open after a refused save",
                                      "old launch /usr/bin/open -n " + bundle.string(), "old closed after a clean save",
                                      "old exit 0"}));
  EXPECT_EQ(lines_of(report, "new "), (std::vector<std::string>{"new built", "new exit 0"}));
}

}  // namespace
}  // namespace corv::app::testing

// The install beside a virus scanner: another process opens the new
// program the moment it is written, without leave to delete or move it, as
// scanners on Windows do. Windows then refuses to move the staging folder
// while the file in it is open; Wine moves it anyway, so the scanner here
// holds the staging folder itself as well, which Wine refuses as Windows
// refuses the move.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "core/errors.h"
#include "core/path_text.h"
#include "core/windows/files.h"
#include "testkit/temp_folder.h"
#include "testkit/wine/files_helper.h"
#include "updates/native/install.h"
#include "updates/native/install_testing.h"
#include "updates/native/release_testing.h"

namespace corv::updates {
namespace {

namespace fs = std::filesystem;
using testing::build_release;
using testing::has_staging;
using testing::ReleasePlan;
using testkit::wine::files_helper::Helper;
using Clock = std::chrono::steady_clock;

ReleasePlan windows_release() {
  ReleasePlan plan;
  plan.target = "windows-x64";
  plan.files = {
      {"Corvelle.exe", "MZ a new program the scanner reads", 493},
      {"lib/tcl8.6/init.tcl", "# the script library", 420},
  };
  return plan;
}

// Installs `plan` while a scanner holds its new program and the staging
// folder for `hold`; how long the install took.
struct ScannedInstall {
  testkit::TempFolder tmp{"corv-scan"};
  const fs::path root = tmp.path() / utf8_path("Daten ü");
  std::optional<Helper> scanner;

  Clock::duration install(const testing::BuiltRelease& built, std::chrono::milliseconds hold) {
    const auto start = Clock::now();
    install_native(built.payload, built.manifest, root, BASE, [&](const fs::path& staging) {
      scanner.emplace(std::vector<std::wstring>{L"hold", (staging / "Corvelle.exe").wstring(),
                                                std::to_wstring(hold.count()), staging.wstring()});
      ASSERT_TRUE(scanner->ready());
    });
    return Clock::now() - start;
  }
};

TEST(InstallBesideAScanner, AProgramHeldForAMomentIsWaitedForAndInstalled) {
  const auto built = build_release(windows_release());
  ScannedInstall scan;
  const auto took = scan.install(built, std::chrono::milliseconds(2000));
  EXPECT_GE(took, std::chrono::milliseconds(1900));
  const std::string key = install_key(built.manifest);
  EXPECT_EQ(testkit::slurp(scan.root / "versions" / key / "Corvelle.exe"), "MZ a new program the scanner reads");
  EXPECT_EQ(testkit::slurp(scan.root / "current.json"),
            "{\"version\": \"1.20.0\", \"target\": \"windows-x64\", \"directory\": \"" + key + "\"}");
  EXPECT_FALSE(has_staging(scan.root));
  EXPECT_EQ(scan.scanner->wait(), 0u);
}

TEST(InstallBesideAScanner, AProgramHeldPastTheWaitFailsInTheSystemsWordsWithNothingInstalled) {
  const auto built = build_release(windows_release());
  ScannedInstall scan;
  const fs::path destination = scan.root / "versions" / install_key(built.manifest);
  std::string error;
  const auto start = Clock::now();
  try {
    // Let go a little after the move has given up, while the clean-up
    // still waits.
    scan.install(built, windows::kScanWait + std::chrono::milliseconds(1500));
    ADD_FAILURE() << "installed";
  } catch (const OsError& e) {
    error = e.what();
  }
  const auto took = Clock::now() - start;
  EXPECT_GE(took, windows::kScanWait);
  // Wine reports the held folder as a sharing violation; Windows calls the
  // refused move of a folder with an open file in it a denied access.
  EXPECT_TRUE(error == windows::system_message(ERROR_SHARING_VIOLATION) + ": '" + path_utf8(destination) + "'" ||
              error == windows::system_message(ERROR_ACCESS_DENIED) + ": '" + path_utf8(destination) + "'")
      << error;
  EXPECT_FALSE(fs::exists(destination));
  EXPECT_FALSE(fs::exists(scan.root / "current.json"));
  // The clean-up waited for the scanner to let go of the staged copy.
  EXPECT_FALSE(has_staging(scan.root));
  EXPECT_EQ(scan.scanner->wait(), 0u);
}

TEST(InstallBesideAScanner, RemovingATreeWaitsForAHeldFileAndGivesUpAfterTheWait) {
  testkit::TempFolder tmp{"corv-scan"};
  const fs::path tree = tmp.path() / utf8_path("Staged ☕");
  fs::create_directories(tree / "lib");
  testkit::put(tree / "lib" / "init.tcl", "held");
  testkit::put(tree / "Corvelle.exe", "MZ");
  {
    Helper scanner({L"hold", (tree / "lib" / "init.tcl").wstring(), L"600"});
    ASSERT_TRUE(scanner.ready());
    EXPECT_EQ(windows::remove_all_waiting(tree, std::chrono::milliseconds(5000)), 0u);
    EXPECT_FALSE(fs::exists(tree));
  }
  fs::create_directories(tree);
  testkit::put(tree / "Corvelle.exe", "MZ");
  Helper scanner({L"hold", (tree / "Corvelle.exe").wstring(), L"20000"});
  ASSERT_TRUE(scanner.ready());
  const auto start = Clock::now();
  EXPECT_EQ(windows::remove_all_waiting(tree, std::chrono::milliseconds(500)),
            static_cast<unsigned long>(ERROR_SHARING_VIOLATION));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_TRUE(fs::exists(tree / "Corvelle.exe"));
  // Nothing there is nothing to remove.
  EXPECT_EQ(windows::remove_all_waiting(tmp.path() / "none", std::chrono::milliseconds(500)), 0u);
}

}  // namespace
}  // namespace corv::updates

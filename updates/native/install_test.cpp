#include "updates/native/install.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "core/errors.h"
#include "testkit/temp_folder.h"
#include "updates/native/archive.h"
#include "updates/native/install_testing.h"
#include "updates/native/release_testing.h"

namespace corv::updates {
namespace {

namespace fs = std::filesystem;
using testing::build_release;
using testing::ReleasePlan;
using testing::zip_entry;
using testkit::ZipEntry;

using testkit::slurp;

using testing::has_staging;
using testing::InstallTest;

TEST_F(InstallTest, InstallsBesideWithItsPointer) {
  auto built = build_release(ReleasePlan{});
  fs::path entry = install_native(built.payload, built.manifest, root_);
  const std::string key = "macos-x64-1.20.0-" + built.manifest.sha256.substr(0, 16);
  EXPECT_EQ(install_key(built.manifest), key);
  EXPECT_EQ(entry, root_ / "versions" / key / "Corvelle.app/Contents/MacOS/Corvelle");
  EXPECT_EQ(slurp(entry), testing::kMachO64);
  EXPECT_EQ(slurp(root_ / "current.json"),
            "{\"version\": \"1.20.0\", \"target\": \"macos-x64\", \"directory\": \"" + key + "\"}");
  EXPECT_FALSE(fs::exists(root_ / "versions" / key / "release.json"));
  EXPECT_FALSE(has_staging(root_));

  // Reinstalling the same archive reuses the identical folder, even with
  // other permission bits and extra files in it.
  fs::permissions(entry, fs::perms::owner_all);
  std::ofstream(root_ / "versions" / key / "extra.txt") << "x";
  std::string pointer = slurp(root_ / "current.json");
  fs::remove(root_ / "current.json");
  EXPECT_EQ(install_native(built.payload, built.manifest, root_), entry);
  EXPECT_EQ(slurp(root_ / "current.json"), pointer);
  EXPECT_FALSE(has_staging(root_));
}

TEST_F(InstallTest, RefusesADifferingDestination) {
  const fs::path readme = testing::kReadme;
  testing::expect_damage_refused(
      root_, {
                 {"bytes differ", [&](const fs::path& d) { std::ofstream(d / readme) << "other"; }, kInstalledDiffers},
                 {"file missing", [&](const fs::path& d) { fs::remove(d / readme); }, kInstalledDiffers},
                 {"folder where a file belongs",
                  [&](const fs::path& d) {
                    fs::remove(d / readme);
                    fs::create_directory(d / readme);
                  },
                  kInstalledDiffers},
             });
}

TEST_F(InstallTest, RefusedArchivesWriteNothing) {
  auto adding = [](ZipEntry e) {
    ReleasePlan s;
    s.edit_entries = [e](std::vector<ZipEntry>& entries) { entries.insert(entries.begin(), e); };
    return s;
  };
  ReleasePlan cases[] = {
      adding(zip_entry("Corvelle/../../escaped", "x")),
      adding(zip_entry("/etc/escaped", "x")),
      adding(zip_entry("Corvelle/CON", "x")),
      adding(zip_entry("Corvelle/CORVELLE.APP/Contents/MacOS/Corvelle", "x")),
      adding(zip_entry("Corvelle/link", "/etc/passwd", false, 0120777u << 16)),
      adding(zip_entry(std::string("Corvelle/a\0/../../x", 19), "x")),
      adding(zip_entry("Corvelle/a\nb", "x")),
  };
  for (const auto& plan : cases) {
    auto built = build_release(plan);
    EXPECT_THROW(install_native(built.payload, built.manifest, root_), ValueError);
    EXPECT_TRUE(fs::is_empty(root_));
  }
  EXPECT_FALSE(fs::exists(root_.parent_path() / "escaped"));
}

TEST_F(InstallTest, EveryReleaseKeepsItsFolder) {
  ReleasePlan first;
  ReleasePlan second;
  second.files[1].data = "another build of the same version";
  ReleasePlan later;
  later.version = "1.21.0";
  std::vector<fs::path> entries;
  for (const auto& plan : {first, second, later}) {
    auto built = build_release(plan);
    entries.push_back(install_native(built.payload, built.manifest, root_));
    auto pointer = read_json(slurp(root_ / "current.json"));
    EXPECT_EQ(entries.back(),
              root_ / "versions" / (*pointer)["directory"].get<std::string>() / "Corvelle.app/Contents/MacOS/Corvelle");
  }
  for (const auto& e : entries) EXPECT_TRUE(fs::exists(e));
  EXPECT_NE(entries[0], entries[1]);
}

TEST_F(InstallTest, AbandonedStagingIsRemovedAndLiveOnesKept) {
  fs::create_directories(root_ / "versions" / ".incoming-4194000-dead00" / "app");
  // This process is alive while the test runs.
  const fs::path alive = root_ / "versions" / (".incoming-" + std::to_string(::getpid()) + "-alive0");
  fs::create_directories(alive);
  auto built = build_release(ReleasePlan{});
  install_native(built.payload, built.manifest, root_);
  EXPECT_FALSE(fs::exists(root_ / "versions" / ".incoming-4194000-dead00"));
  EXPECT_TRUE(fs::exists(alive));
}

TEST_F(InstallTest, AFailedPointerWriteCompletesOnTheNextInstall) {
  auto built = build_release(ReleasePlan{});
  fs::create_directories(root_ / "current.json" / "blocker");
  EXPECT_THROW(install_native(built.payload, built.manifest, root_), OsError);
  EXPECT_TRUE(fs::exists(root_ / "versions" / install_key(built.manifest)));
  fs::remove_all(root_ / "current.json");
  fs::path entry = install_native(built.payload, built.manifest, root_);
  EXPECT_TRUE(fs::is_regular_file(root_ / "current.json"));
  EXPECT_TRUE(fs::exists(entry));
}

}  // namespace
}  // namespace corv::updates

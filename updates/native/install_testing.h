// The installer's test fixture and checks, shared by the install tests of
// every platform.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "core/errors.h"
#include "testkit/temp_folder.h"
#include "updates/native/install.h"
#include "updates/native/release_testing.h"

namespace corv::updates::testing {

// A file of the default release, inside its installed folder.
inline const std::filesystem::path kReadme = "Corvelle.app/Contents/Resources/readme.txt";

class InstallTest : public ::testing::Test {
 protected:
  testkit::TempFolder tmp_{"corv-install"};
  const std::filesystem::path root_ = tmp_.path();
};

// Whether an installer's staging folder is left anywhere under `root`.
inline bool has_staging(const std::filesystem::path& root) {
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    if (it->path().filename().string().rfind(kStagingPrefix, 0) == 0) return true;
  }
  return false;
}

// A change to an installed release, and the refusal it earns a second
// install of the same release.
struct Damage {
  const char* what;
  std::function<void(const std::filesystem::path& dest)> damage;
  const char* text;
};

// For each case, in a folder of its own under `root`: installs the default
// release, damages it as the case says, and expects the next install of it
// refused with the case's text, the pointer as it was and no staging left.
inline void expect_damage_refused(const std::filesystem::path& root, const std::vector<Damage>& cases) {
  const BuiltRelease built = build_release(ReleasePlan{});
  const std::string key = install_key(built.manifest);
  for (const auto& c : cases) {
    const std::filesystem::path folder = root / c.what;
    install_native(built.payload, built.manifest, folder);
    const std::string pointer = "previous pointer";
    std::ofstream(folder / "current.json") << pointer;
    c.damage(folder / "versions" / key);
    try {
      install_native(built.payload, built.manifest, folder);
      ADD_FAILURE() << c.what;
    } catch (const ValueError& e) {
      EXPECT_STREQ(e.what(), c.text) << c.what;
    }
    EXPECT_EQ(testkit::slurp(folder / "current.json"), pointer) << c.what;
    EXPECT_FALSE(has_staging(folder)) << c.what;
  }
}

}  // namespace corv::updates::testing

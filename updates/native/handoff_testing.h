// The hand-off's test fixture: a data folder with installed builds and a
// pointer, shared by the hand-off tests of every platform.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "testkit/temp_folder.h"
#include "updates/fetch/fetch.h"
#include "updates/native/handoff.h"

namespace corv::updates::testing {

inline const std::string kHex = "0123456789abcdef";

class HandoffTest : public ::testing::Test {
 protected:
  // One test moves root_ beside the test program, outside tmp_.
  void TearDown() override {
    if (!keep_root_) std::filesystem::remove_all(root_);
  }
  bool keep_root_ = false;

  // An installed build of `version` (executable file with `mode`) and a
  // pointer of exactly `pointer` bytes.
  std::filesystem::path install(const std::string& version, const std::string& target = "macos-x64",
                   std::filesystem::perms mode = std::filesystem::perms(0755)) {
    std::filesystem::path exe = root_ / "versions" / (target + "-" + version + "-" + kHex) /
                   (target == "windows-x64" ? "Corvelle.exe" : "Corvelle.app/Contents/MacOS/Corvelle");
    std::filesystem::create_directories(exe.parent_path());
    std::ofstream(exe) << "MZ binary";
    std::filesystem::permissions(exe, mode);
    return exe;
  }
  void point(const std::string& text) {
    std::filesystem::create_directories(root_);
    std::ofstream(root_ / "current.json", std::ios::binary) << text;
  }
  static std::string pointer(const std::string& version, const std::string& target = "macos-x64",
                             std::string directory = "") {
    if (directory.empty()) directory = target + "-" + version + "-" + kHex;
    return "{\"version\": \"" + version + "\", \"target\": \"" + target + "\", \"directory\": \"" + directory + "\"}";
  }

  // A change to an installed build that makes it no build to hand over to.
  struct Unstartable {
    const char* what;
    std::function<void(const std::filesystem::path& exe)> change;
  };
  // For each case, alone in the data folder: an installed newer build,
  // changed as the case says, is no entry.
  void expect_no_entry(const std::vector<Unstartable>& cases) {
    for (const auto& c : cases) {
      std::filesystem::remove_all(root_);
      c.change(install("1.20.0"));
      point(pointer("1.20.0"));
      EXPECT_FALSE(installed_entry("macos-x64", "1.19.1", root_)) << c.what;
    }
  }

  // Installs a newer build whose executable is a hard link to this very
  // test program, and points at it; the link's failure, if any.
  std::error_code install_running_program() {
    const std::filesystem::path exe = install("1.20.0");
    std::filesystem::remove(exe);
    std::error_code ec;
    std::filesystem::create_hard_link(running_executable(), exe, ec);
    point(pointer("1.20.0"));
    return ec;
  }

  testkit::TempFolder tmp_{"corv-handoff"};
  std::filesystem::path root_ = tmp_.file("root");  // made by the test where it needs one
};

}  // namespace corv::updates::testing

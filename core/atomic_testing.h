// The atomic writer's test fixture: a fresh folder with the target file's
// name in it, shared by the tests of every platform.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/temp_folder.h"

namespace corv::testing {

class AtomicWriteTest : public ::testing::Test {
 protected:
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  testkit::TempFolder tmp_{"corv-atomic"};
  const std::filesystem::path dir_ = tmp_.path();
  const std::filesystem::path target_ = tmp_.file("Corvelle Preferences.json");
};

}  // namespace corv::testing

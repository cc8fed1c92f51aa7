#include "settings/files.h"

#include <string>

#include <gtest/gtest.h>

namespace corv::settings {
namespace {

// Linux's process files report no size ahead of their contents.
TEST(SettingsFiles, AFileWhoseSizeTheSystemDoesNotTellAheadIsReadWhole) {
  EXPECT_NE(read_capped("/proc/self/status", 65536).value_or("").find("Name:"), std::string::npos);
}

}  // namespace
}  // namespace corv::settings

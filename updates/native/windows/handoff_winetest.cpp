// The hand-off's checks as Windows makes them: no execute bits, and a
// running program's file that cannot go while it runs.
#include "updates/native/handoff.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "updates/native/handoff_testing.h"

namespace corv::updates {
namespace {

namespace fs = std::filesystem;

using testing::HandoffTest;

// What Windows cannot start is a file of another format.
TEST_F(HandoffTest, TheEntryMustBeAWindowsProgram) {
  expect_no_entry({
      {"not a Windows program", [](const fs::path& exe) { std::ofstream(exe) << "#!/bin/sh"; }},
      {"shorter than its magic number", [](const fs::path& exe) { std::ofstream(exe) << "M"; }},
  });
}

TEST_F(HandoffTest, NeverHandsOffToTheRunningProgram) {
  // Windows keeps a running program's file, under any of its names, until
  // the program ends, so the link is left where the test's own Wine prefix
  // takes it away. A link must lie on the program's drive (Z: under Wine).
  keep_root_ = true;
  const wchar_t* prefix = ::_wgetenv(L"WINEPREFIX");
  if (prefix == nullptr || prefix[0] == L'\0') GTEST_SKIP() << "needs a Wine prefix of the test's own";
  root_ = fs::path(L"Z:" + std::wstring(prefix)) / "handoff-self";
  // The scratch folder may lie on another volume than the program.
  if (const std::error_code ec = install_running_program()) {
    GTEST_SKIP() << "no hard link to this program: " << ec.message();
  }
  EXPECT_FALSE(installed_entry("macos-x64", "1.19.1", root_));
}

}  // namespace
}  // namespace corv::updates

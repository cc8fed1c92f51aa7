// The hand-off's checks and starts as Linux and macOS make them: execute
// bits, links, and a started program that this one waits for. The Windows
// forms are in windows/handoff_winetest.cpp and windows/launch_winetest.cpp.
#include "updates/native/handoff.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "core/errors.h"
#include "updates/fetch/fetch.h"
#include "updates/native/handoff_testing.h"

namespace corv::updates {
namespace {

namespace fs = std::filesystem;

using testing::HandoffTest;

TEST_F(HandoffTest, TheEntryMustBeExecutableAndNoLink) {
  expect_no_entry({
      {"a link to a valid executable",
       [](const fs::path& exe) {
         fs::rename(exe, exe.string() + ".real");
         fs::create_symlink(exe.string() + ".real", exe);
       }},
      {"not executable", [](const fs::path& exe) { fs::permissions(exe, fs::perms(0644)); }},
  });
}

TEST_F(HandoffTest, NeverHandsOffToTheRunningProgram) {
  // The root lies beside this test program so a hard link can name it.
  root_ = running_executable().parent_path() / ("handoff-self-" + std::to_string(::getpid()));
  fs::remove_all(root_);
  const std::error_code ec = install_running_program();
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_FALSE(installed_entry("macos-x64", "1.19.1", root_));
}

TEST_F(HandoffTest, HandOffStartsTheBuildOrGoesOn) {
  EXPECT_FALSE(hand_off("windows-x64", "1.19.1", root_));  // nothing installed

  fs::path exe = install("1.20.0", "windows-x64");
  point(pointer("1.20.0", "windows-x64"));
  // An installed file that cannot be started: this build goes on.
  EXPECT_THROW(start_process({exe.string()}), OsError);
  EXPECT_FALSE(hand_off("windows-x64", "1.19.1", root_));

  fs::copy_file("/bin/true", exe, fs::copy_options::overwrite_existing);
  fs::permissions(exe, fs::perms(0755));
  EXPECT_TRUE(hand_off("windows-x64", "1.19.1", root_));
  int status = 0;
  EXPECT_GT(::wait(&status), 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace corv::updates

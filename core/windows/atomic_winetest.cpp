// The atomic writer's Windows-only branches: another process holding the
// target open, and names outside the system's code page.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/atomic.h"
#include "core/errors.h"
#include "core/path_text.h"
#include "core/windows/files.h"
#include "testkit/temp_folder.h"
#include "testkit/wine/files_helper.h"

namespace corv {
namespace {

namespace fs = std::filesystem;
using testkit::put;
using testkit::slurp;
using testkit::wine::files_helper::Helper;
using Clock = std::chrono::steady_clock;

std::vector<std::string> names(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) out.push_back(path_utf8(entry.path().filename()));
  return out;
}

TEST(WindowsAtomicWrite, ATargetHeldOpenForAMomentIsWaitedFor) {
  testkit::TempFolder tmp{"corv-atomic"};
  const fs::path target = tmp.file("Corvelle Preferences.json");
  put(target, "old");
  Helper holder({L"hold", target.wstring(), L"400"});
  ASSERT_TRUE(holder.ready());
  atomic_write(target, "new", ".corv-preferences-");
  EXPECT_EQ(slurp(target), "new");
  EXPECT_EQ(names(tmp.path()), std::vector<std::string>{"Corvelle Preferences.json"});
  EXPECT_EQ(holder.wait(), 0u);
}

TEST(WindowsAtomicWrite, ATargetHeldPastTheWaitIsAnOsErrorInTheSystemsWords) {
  testkit::TempFolder tmp{"corv-atomic"};
  const fs::path target = tmp.file("Corvelle Preferences.json");
  put(target, "old bytes");
  Helper holder({L"hold", target.wstring(), L"20000"});
  ASSERT_TRUE(holder.ready());
  const auto start = Clock::now();
  std::string error;
  try {
    atomic_write(target, "new content", ".corv-preferences-");
  } catch (const OsError& e) {
    error = e.what();
  }
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, windows::kBusyWait - std::chrono::milliseconds(100));
  EXPECT_LT(waited, windows::kBusyWait + std::chrono::seconds(3));
  // Wine reports the held name as a sharing violation; Windows may call it
  // a denied access. Either way the text is the system's own.
  EXPECT_TRUE(error == windows::system_message(ERROR_SHARING_VIOLATION) + ": '" + path_utf8(target) + "'" ||
              error == windows::system_message(ERROR_ACCESS_DENIED) + ": '" + path_utf8(target) + "'")
      << error;
  EXPECT_EQ(slurp(target), "old bytes");
  EXPECT_EQ(names(tmp.path()), std::vector<std::string>{"Corvelle Preferences.json"});
}

TEST(WindowsAtomicWrite, NamesOutsideTheCodePageKeepEveryLetter) {
  testkit::TempFolder tmp{"corv-atomic"};
  const std::string folder_name = "Käse ☕ 商店 Ωmega";
  const fs::path folder = tmp.path() / utf8_path(folder_name);
  fs::create_directory(folder);
  const fs::path target = folder / utf8_path("Prefs ñ 🙂.json");
  atomic_write(target, "one", ".corv-");
  atomic_write(target, "two", ".corv-");
  EXPECT_EQ(slurp(target), "two");
  EXPECT_EQ(names(folder), std::vector<std::string>{"Prefs ñ 🙂.json"});
  // The sweep of a killed writer's leftovers reads every name in the folder.
  testkit::put(folder / ".corv-a1B2c3", "half");
  remove_temporaries(folder);
  EXPECT_EQ(names(folder), std::vector<std::string>{"Prefs ñ 🙂.json"});
  // The error text carries the name in UTF-8, letter for letter.
  try {
    atomic_bytes(folder / utf8_path("missing ü") / "x.json", "x");
    ADD_FAILURE() << "no error";
  } catch (const OsError& e) {
    EXPECT_NE(std::string(e.what()).find(folder_name + "\\missing ü'"), std::string::npos) << e.what();
  }
}

TEST(WindowsAtomicWrite, SystemMessagesAreUtf8WithoutTheClosingPeriod) {
  const std::string text = windows::system_message(ERROR_FILE_NOT_FOUND);
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.back(), '.');
  EXPECT_NE(text.back(), '\n');
  EXPECT_EQ(windows::system_message(0xDEADu), "Windows error 57005");
}

}  // namespace
}  // namespace corv

// Starting another build on Windows, with real processes: the command line
// as a child's own parsers read it, programs in folders with spaces and
// non-ASCII letters, and the hand-off into an installed release.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.h"
#include "testkit/temp_folder.h"
#include "updates/fetch/fetch.h"
#include "updates/native/archive.h"
#include "updates/native/files.h"
#include "updates/native/handoff.h"
#include "updates/native/install.h"
#include "updates/native/release_testing.h"
#include "updates/native/windows/launch_testing.h"

namespace corv::updates {
namespace {

namespace fs = std::filesystem;
using testing::build_release;
using testing::Echo;
using testing::echo_of;
using testing::echo_program;
using testing::ReleasePlan;

// Arguments that each need one of the quoting rules.
const std::vector<std::string> kHardArguments = {
    "plain",
    "two words",
    "",
    "tab\there",
    "a\"quote",
    "\"",
    "trailing backslash\\",
    "\\",
    "C:\\Program Files\\Corvelle\\",
    "\\\\server\\share",
    "backslashes before a quote\\\\\"",
    "odd\\\"mix\\\\",
    "Gr\xC3\xBC\xC3\x9F"
    "e \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80",
};

TEST(WindowsCommandLine, WindowsReadsBackEveryArgument) {
  std::vector<std::string> argv = {"C:\\Program Files\\Corvell\xC3\xA9\\Corvelle.exe"};
  argv.insert(argv.end(), kHardArguments.begin(), kHardArguments.end());
  const std::wstring line = files::utf8_path(windows_command_line(argv)).wstring();
  int count = 0;
  wchar_t** words = ::CommandLineToArgvW(line.c_str(), &count);
  ASSERT_NE(words, nullptr);
  std::vector<std::string> back;
  for (int i = 0; i < count; ++i) back.push_back(files::utf8(fs::path(words[i])));
  ::LocalFree(words);
  EXPECT_EQ(back, argv);
}

TEST(StartProcess, TheChildGetsItsArgumentsAsTheyWere) {
  testkit::TempFolder tmp("corv-launch");
  // A program in a folder with a space and letters outside ASCII and the
  // code page, under a name with them too.
  const fs::path folder = tmp.path() / L"Pro gram \u00eb\u4e2d";
  fs::create_directories(folder);
  const fs::path program = folder / L"echo \u00f6.exe";
  fs::copy_file(echo_program(), program);

  std::vector<std::string> argv = {files::utf8(program)};
  argv.insert(argv.end(), kHardArguments.begin(), kHardArguments.end());
  const Echo echo = echo_of([&] { start_process(argv); }, tmp.path());
  EXPECT_EQ(echo.argv, argv);
  EXPECT_EQ(echo.split, argv);
}

// The system's text about a program that did not start names it once,
// quoted, and keeps no unfilled insert.
void expect_names(const std::string& text, const fs::path& program) {
  const std::string quoted = "'" + files::utf8(program) + "'";
  const std::size_t at = text.find(quoted);
  EXPECT_NE(at, std::string::npos) << text;
  if (at != std::string::npos) {
    EXPECT_EQ(text.find(quoted, at + 1), std::string::npos) << text;
  }
  EXPECT_EQ(text.find("%1"), std::string::npos) << text;
  EXPECT_GT(text.size(), quoted.size() + 2) << text;
}

TEST(StartProcess, AProgramThatCannotStartIsAnOsError) {
  testkit::TempFolder tmp("corv-launch");
  const fs::path text_file = tmp.path() / L"not a program \u00eb.exe";
  // Not a script either: Wine would run one through the host.
  testkit::put(text_file, "plain text, not a program");
  for (const fs::path& program : {text_file, tmp.path() / "missing.exe"}) {
    try {
      start_process({files::utf8(program)});
      ADD_FAILURE() << "started " << files::utf8(program);
    } catch (const OsError& e) {
      expect_names(e.what(), program);
    }
  }
}

// A Windows release whose program is the reporting child.
ReleasePlan echo_release(const std::string& version) {
  ReleasePlan plan;
  plan.target = "windows-x64";
  plan.version = version;
  plan.files = {
      {"Corvelle.exe", testkit::slurp(echo_program()), 493, true},
      {"lib/readme.txt", "beside the program", 420},
      {"certifi/cacert.pem", "-----BEGIN CERTIFICATE-----", 420},
  };
  return plan;
}

TEST(HandOff, StartsTheInstalledBuildUnderASpacedNonAsciiFolder) {
  testkit::TempFolder tmp("corv-handoff");
  const fs::path root = tmp.path() / L"Application Data \u00e9t\u00e9";
  const auto built = build_release(echo_release("1.20.0"));
  const fs::path entry = install_native(built.payload, built.manifest, root);
  const std::string key = install_key(built.manifest);
  EXPECT_EQ(entry, root / "versions" / key / "Corvelle.exe");
  EXPECT_EQ(testkit::slurp(entry), testkit::slurp(echo_program()));
  EXPECT_EQ(testkit::slurp(root / "versions" / key / "lib" / "readme.txt"), "beside the program");
  EXPECT_EQ(testkit::slurp(root / "current.json"),
            "{\"version\": \"1.20.0\", \"target\": \"windows-x64\", \"directory\": \"" + key + "\"}");
  // Nothing but the release, its folder and the pointer is left behind.
  for (const auto& item : fs::directory_iterator(root)) {
    const std::string name = files::utf8(item.path().filename());
    EXPECT_TRUE(name == "versions" || name == "current.json") << name;
  }
  for (const auto& item : fs::directory_iterator(root / "versions")) {
    EXPECT_EQ(files::utf8(item.path().filename()), key);
  }

  ASSERT_EQ(installed_entry("windows-x64", "1.19.1", root), entry);
  EXPECT_FALSE(installed_entry("windows-x64", "1.20.0", root));  // not newer
  bool started = false;
  const Echo echo = echo_of([&] { started = hand_off("windows-x64", "1.19.1", root); }, tmp.path());
  EXPECT_TRUE(started);
  // The build is started alone: no argument of this process is passed on.
  EXPECT_EQ(echo.argv, std::vector<std::string>{files::utf8(entry)});
  EXPECT_EQ(echo.split, std::vector<std::string>{files::utf8(entry)});
}

TEST(HandOff, ABuildThatCannotStartLeavesThisOneGoingOn) {
  testkit::TempFolder tmp("corv-handoff");
  const fs::path root = tmp.path() / L"Daten \u00fc";
  ReleasePlan plan = echo_release("1.20.0");
  plan.files[0].data = "MZ but nothing Windows can run";
  const auto built = build_release(plan);
  const fs::path entry = install_native(built.payload, built.manifest, root);
  ASSERT_EQ(installed_entry("windows-x64", "1.19.1", root), entry);
  try {
    start_process(launch_command(entry, "windows-x64"));
    ADD_FAILURE() << "started";
  } catch (const OsError& e) {
    expect_names(e.what(), entry);
  }
  EXPECT_FALSE(hand_off("windows-x64", "1.19.1", root));
}

TEST(Install, AWindowsReleaseWithoutMZIsRefusedBeforeAnythingIsWritten) {
  testkit::TempFolder tmp("corv-install");
  const fs::path root = tmp.path() / L"Daten \u00fc";
  for (const char* program : {"ZM not a program", "M", ""}) {
    ReleasePlan plan = echo_release("1.20.0");
    plan.files[0].data = program;
    const auto built = build_release(plan);
    try {
      install_native(built.payload, built.manifest, root);
      ADD_FAILURE() << "installed";
    } catch (const ValueError& e) {
      EXPECT_STREQ(e.what(), kNotWindowsExecutable);
    }
    EXPECT_FALSE(fs::exists(root));
  }
}

}  // namespace
}  // namespace corv::updates

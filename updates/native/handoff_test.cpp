#include "updates/native/handoff.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <fstream>
#include <stdexcept>

#include "core/errors.h"
#include "testkit/temp_folder.h"
#include "updates/fetch/fetch.h"

namespace corv::updates {
namespace {

namespace fs = std::filesystem;

const std::string kHex = "0123456789abcdef";

class HandoffTest : public ::testing::Test {
 protected:
  // One test moves root_ beside the test program, outside tmp_.
  void TearDown() override {
    if (!keep_root_) fs::remove_all(root_);
  }
  bool keep_root_ = false;

  // An installed build of `version` (executable file with `mode`) and a
  // pointer of exactly `pointer` bytes.
  fs::path install(const std::string& version, const std::string& target = "macos-x64",
                   fs::perms mode = fs::perms(0755)) {
    fs::path exe = root_ / "versions" / (target + "-" + version + "-" + kHex) /
                   (target == "windows-x64" ? "Corvelle.exe" : "Corvelle.app/Contents/MacOS/Corvelle");
    fs::create_directories(exe.parent_path());
    std::ofstream(exe) << "MZ binary";
    fs::permissions(exe, mode);
    return exe;
  }
  void point(const std::string& text) {
    fs::create_directories(root_);
    std::ofstream(root_ / "current.json", std::ios::binary) << text;
  }
  static std::string pointer(const std::string& version, const std::string& target = "macos-x64",
                             std::string directory = "") {
    if (directory.empty()) directory = target + "-" + version + "-" + kHex;
    return "{\"version\": \"" + version + "\", \"target\": \"" + target + "\", \"directory\": \"" + directory + "\"}";
  }

  testkit::TempFolder tmp_{"corv-handoff"};
  fs::path root_ = tmp_.file("root");  // made by the test where it needs one
};

TEST_F(HandoffTest, PointerTable) {
  struct Case {
    const char* what;
    std::string text;
    bool found;
  };
  std::string valid = pointer("1.20.0");
  Case cases[] = {
      {"valid", valid, true},
      {"padded to the limit", valid + std::string(MAX_POINTER - valid.size(), ' '), true},
      {"one byte over", valid + std::string(MAX_POINTER + 1 - valid.size(), ' '), false},
      {"fourth key",
       "{\"version\": \"1.20.0\", \"target\": \"macos-x64\", \"directory\": \"macos-x64-1.20.0-" + kHex +
           "\", \"x\": 1}",
       false},
      {"no directory", "{\"version\": \"1.20.0\", \"target\": \"macos-x64\"}", false},
      {"list of the keys", "[\"version\", \"target\", \"directory\"]", false},
      {"not JSON", "{\"version\": ", false},
      {"other target", pointer("1.20.0", "macos-arm64", "macos-x64-1.20.0-" + kHex), false},
      {"upper-case digits", pointer("1.20.0", "macos-x64", "macos-x64-1.20.0-0123456789ABCDEF"), false},
      {"15 digits", pointer("1.20.0", "macos-x64", "macos-x64-1.20.0-" + kHex.substr(1)), false},
      {"17 digits", pointer("1.20.0", "macos-x64", "macos-x64-1.20.0-" + kHex + "0"), false},
      {"version part differs", pointer("1.20.0", "macos-x64", "macos-x64-1.20.1-" + kHex), false},
      {"escapes the folder", pointer("1.20.0", "macos-x64", "../macos-x64-1.20.0-" + kHex), false},
      {"version a number", "{\"version\": 1, \"target\": \"macos-x64\", \"directory\": \"x\"}", false},
  };
  install("1.20.0");
  for (const auto& c : cases) {
    point(c.text);
    EXPECT_EQ(installed_entry("macos-x64", "1.19.1", root_).has_value(), c.found) << c.what;
  }
}

TEST_F(HandoffTest, OnlyStrictlyNewerBuildsCount) {
  struct Case {
    const char* version;
    bool found;
  } cases[] = {{"1.19.1", false}, {"1.19.2", true}, {"1.20.0", true},   {"2.0.0", true},
               {"1.9.10", false}, {"1.19", false},  {"1.19.1.0", false}};
  for (const auto& c : cases) {
    fs::remove_all(root_);
    fs::path exe = install(c.version);
    point(pointer(c.version));
    auto entry = installed_entry("macos-x64", "1.19.1", root_);
    EXPECT_EQ(entry.has_value(), c.found) << c.version;
    if (c.found) {
      EXPECT_EQ(*entry, exe);
    }
  }
  fs::remove_all(root_);
  install("1.19.1");
  point(pointer("1.19.1"));
  EXPECT_TRUE(installed_entry("macos-x64", "1.19.1", root_, true));
}

TEST_F(HandoffTest, TheEntryMustBeAnExecutableRegularFile) {
  EXPECT_FALSE(installed_entry("macos-x64", "1.19.1", root_));  // no data folder
  fs::create_directories(root_ / "current.json");
  EXPECT_FALSE(installed_entry("macos-x64", "1.19.1", root_));  // a folder named current.json
  fs::remove_all(root_);

  struct Case {
    const char* what;
    std::function<void(const fs::path& exe)> change;
  } cases[] = {
      {"missing", [](const fs::path& exe) { fs::remove(exe); }},
      {"a folder",
       [](const fs::path& exe) {
         fs::remove(exe);
         fs::create_directory(exe);
       }},
#ifndef _WIN32  // Wine cannot make links (Windows needs a right for them).
      {"a link to a valid executable",
       [](const fs::path& exe) {
         fs::rename(exe, exe.string() + ".real");
         fs::create_symlink(exe.string() + ".real", exe);
       }},
#endif
#ifdef _WIN32
      // Windows has no execute bits; what it cannot start is a file of
      // another format.
      {"not a Windows program", [](const fs::path& exe) { std::ofstream(exe) << "#!/bin/sh"; }},
      {"shorter than its magic number", [](const fs::path& exe) { std::ofstream(exe) << "M"; }},
#else
      {"not executable", [](const fs::path& exe) { fs::permissions(exe, fs::perms(0644)); }},
#endif
  };
  for (const auto& c : cases) {
    fs::remove_all(root_);
    c.change(install("1.20.0"));
    point(pointer("1.20.0"));
    EXPECT_FALSE(installed_entry("macos-x64", "1.19.1", root_)) << c.what;
  }
}

TEST_F(HandoffTest, NeverHandsOffToTheRunningProgram) {
#ifdef _WIN32
  // Windows keeps a running program's file, under any of its names, until
  // the program ends, so the link is left where the test's own Wine prefix
  // takes it away. A link must lie on the program's drive (Z: under Wine).
  keep_root_ = true;
  const wchar_t* prefix = ::_wgetenv(L"WINEPREFIX");
  if (prefix == nullptr || prefix[0] == L'\0') GTEST_SKIP() << "needs a Wine prefix of the test's own";
  root_ = fs::path(L"Z:" + std::wstring(prefix)) / "handoff-self";
#else
  // The root lies beside this test program so a hard link can name it.
  root_ = running_executable().parent_path() / ("handoff-self-" + std::to_string(::getpid()));
  fs::remove_all(root_);
#endif
  fs::path exe = install("1.20.0");
  fs::remove(exe);
  std::error_code ec;
  fs::create_hard_link(running_executable(), exe, ec);
#ifdef _WIN32
  // The scratch folder may lie on another volume than the program.
  if (ec) GTEST_SKIP() << "no hard link to this program from " << exe << ": " << ec.message();
#else
  ASSERT_FALSE(ec) << ec.message();
#endif
  point(pointer("1.20.0"));
  EXPECT_FALSE(installed_entry("macos-x64", "1.19.1", root_));
}

TEST(LaunchCommand, StartsTheBundleOrTheExecutable) {
  fs::path mac = "/data/versions/d/Corvelle.app/Contents/MacOS/Corvelle";
  EXPECT_EQ(launch_command(mac, "macos-x64"),
            (std::vector<std::string>{"/usr/bin/open", "-n", "/data/versions/d/Corvelle.app"}));
  EXPECT_EQ(launch_command(mac, "macos-arm64").back(), "/data/versions/d/Corvelle.app");
  EXPECT_EQ(launch_command("/data/versions/d/Corvelle.exe", "windows-x64"),
            (std::vector<std::string>{"/data/versions/d/Corvelle.exe"}));
}

TEST(WindowsCommandLine, QuotesByTheRulesWindowsParsesWith) {
  struct Case {
    std::vector<std::string> argv;
    std::string line;
  } cases[] = {
      {{"C:\\Program Files\\Corvelle\\Corvelle.exe"}, "\"C:\\Program Files\\Corvelle\\Corvelle.exe\""},
      // The program name is taken literally up to its closing quote.
      {{"C:\\odd\\"}, "\"C:\\odd\\\""},
      {{"p", "plain", "a\\b"}, "\"p\" plain a\\b"},
      {{"p", ""}, "\"p\" \"\""},
      {{"p", "two words", "tab\there"}, "\"p\" \"two words\" \"tab\there\""},
      {{"p", "a\"b"}, "\"p\" \"a\\\"b\""},
      {{"p", "end\\", "end \\"}, "\"p\" end\\ \"end \\\\\""},
      {{"p", "a\\\\\"b"}, "\"p\" \"a\\\\\\\\\\\"b\""},
      {{"p",
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE4\xB8\xAD"},
       "\"p\" \"Gr\xC3\xBC\xC3\x9F"
       "e \xE4\xB8\xAD\""},
  };
  for (const auto& c : cases) EXPECT_EQ(windows_command_line(c.argv), c.line) << c.line;
  EXPECT_THROW(windows_command_line({}), std::invalid_argument);
  EXPECT_THROW(windows_command_line({"C:\\a\"b.exe"}), std::invalid_argument);
}

#ifndef _WIN32
// The Windows form starts a real program of its own (windows/).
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
#endif

}  // namespace
}  // namespace corv::updates

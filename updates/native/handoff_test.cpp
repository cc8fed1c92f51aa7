#include "updates/native/handoff.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/errors.h"
#include "updates/native/handoff_testing.h"

namespace corv::updates {
namespace {

namespace fs = std::filesystem;

using testing::HandoffTest;
using testing::kHex;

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

TEST_F(HandoffTest, TheEntryMustBeAFileThatIsThere) {
  EXPECT_FALSE(installed_entry("macos-x64", "1.19.1", root_));  // no data folder
  fs::create_directories(root_ / "current.json");
  EXPECT_FALSE(installed_entry("macos-x64", "1.19.1", root_));  // a folder named current.json
  fs::remove_all(root_);

  expect_no_entry({
      {"missing", [](const fs::path& exe) { fs::remove(exe); }},
      {"a folder",
       [](const fs::path& exe) {
         fs::remove(exe);
         fs::create_directory(exe);
       }},
  });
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

}  // namespace
}  // namespace corv::updates

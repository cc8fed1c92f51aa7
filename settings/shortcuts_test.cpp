#include "settings/shortcuts.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/errors.h"
#include "desktop/null_desktop.h"
#include "settings/files_testing.h"
#include "testkit/errors.h"
#include "testkit/temp_folder.h"

namespace corv::settings {
namespace {

using testkit::put;
using testkit::slurp;
using testkit::TempFolder;

std::string error_of(auto&& fn) { return testkit::error_text<ValueError>(fn, "(no error)"); }

TEST(ParseHotkey, NormalisesLabelAndKeys) {
  const struct {
    Json text;
    const char* label;
    std::vector<int> keys;
  } cases[] = {
      {" alt + ctrl + s ", "Ctrl+Alt+S", {17, 18, 83}},
      {"shift+ctrl+a", "Ctrl+Shift+A", {17, 16, 65}},
      {"esc", "Esc", {27}},
      {"space", "Space", {32}},
      {"f12", "F12", {123}},
      {"7", "7", {55}},
      {"Ctrl+Alt+Shift+F12", "Ctrl+Alt+Shift+F12", {17, 18, 16, 123}},
      {"Shift+Space", "Shift+Space", {16, 32}},
      {5, "5", {53}},
  };
  for (const auto& c : cases) {
    const Hotkey h = parse_hotkey(c.text);
    EXPECT_EQ(h.label, c.label);
    EXPECT_EQ(h.keys, c.keys) << c.label;
    EXPECT_EQ(parse_hotkey(h.label), h);
  }
}

TEST(ParseHotkey, RefusalsInCheckOrder) {
  const std::string malformed = "Use a key such as F6 or Ctrl+Alt+S, without duplicate keys.";
  const std::string order = "Put Ctrl, Alt or Shift before one letter, digit, F1\u2013F12, Space or Esc.";
  const std::string main = "Choose a letter, digit, F1\u2013F12, Space or Esc.";
  const struct {
    Json text;
    const std::string& error;
  } cases[] = {
      {"", malformed},
      {"+", malformed},
      {"Ctrl++S", malformed},
      {"Ctrl+S+", malformed},
      {"ctrl+CTRL+S", malformed},
      {"Ctrl+ ", malformed},
      {"S+Ctrl", order},
      {"F6+S", order},
      {"Ctrl+Alt", main},
      {"Ctrl+F13", main},
      {"Ctrl+Tab", main},
      {"\u00e9", main},
      {"Ctrl+AB", main},
      {12, main},
      {true, main},
      {nullptr, main},
      {1.0, main},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of([&] { parse_hotkey(c.text); }), c.error) << c.text;
}

class KeyboardDesktop : public desktop::NullDesktop {
 public:
  std::set<int> down;
  std::vector<int> asked;
  bool pressed(int vk) override {
    asked.push_back(vk);
    return down.count(vk) > 0;
  }
};

TEST(HeldKeys, TruthTables) {
  KeyboardDesktop d;
  const std::vector<int> ctrl_alt_s{17, 18, 83};
  const struct {
    std::set<int> down;
    bool held, exact;
  } rows[] = {
      {{}, false, false},
      {{17, 18}, false, false},
      {{17, 83}, false, false},
      {{18, 83}, false, false},
      {{17, 18, 83}, true, true},
      {{17, 18, 83, 16}, true, false},
      {{17, 18, 83, 88}, true, true},
  };
  for (const auto& r : rows) {
    d.down = r.down;
    EXPECT_EQ(held(d, ctrl_alt_s), r.held);
    EXPECT_EQ(held_exact(d, ctrl_alt_s), r.exact);
  }
  const std::vector<int> alt_b{18, 66};
  d.down = {18, 66, 88};
  EXPECT_TRUE(held_exact(d, alt_b));
  d.down = {18, 66, 17};
  EXPECT_FALSE(held_exact(d, alt_b));
  d.down = {18, 66, 16};
  EXPECT_FALSE(held_exact(d, alt_b));
  EXPECT_TRUE(held(d, std::vector<int>{}));
}

TEST(HeldKeys, AsksInOrderAndStopsEarly) {
  KeyboardDesktop d;
  d.down = {17};
  EXPECT_FALSE(held(d, std::vector<int>{17, 18, 83}));
  EXPECT_EQ(d.asked, (std::vector<int>{17, 18}));
  d.asked.clear();
  d.down = {66, 18};
  EXPECT_TRUE(held_exact(d, std::vector<int>{18, 66}));
  EXPECT_EQ(d.asked, (std::vector<int>{18, 66, 17, 16}));  // stray modifiers in table order
  d.asked.clear();
  d.down = {17, 18, 16, 123};
  EXPECT_TRUE(held_exact(d, std::vector<int>{17, 18, 16, 123}));
  EXPECT_EQ(d.asked, (std::vector<int>{17, 18, 16, 123}));
}

TEST(ShortcutRules, PairsAndActions) {
  EXPECT_NO_THROW(action_hotkeys("Ctrl+Alt+S", "Ctrl+Alt+X", "Ctrl+Alt+R"));
  EXPECT_NO_THROW(hotkey_pair("Ctrl+S", "Alt+S"));
  EXPECT_EQ(error_of([] { hotkey_pair("F6", "Ctrl+F6"); }), kHotkeysOverlap);
  EXPECT_EQ(error_of([] { hotkey_pair("Ctrl+Alt+S", "alt+ctrl+s"); }), kHotkeysOverlap);
  EXPECT_EQ(error_of([] { hotkey_pair("Ctrl+", "Ctrl+Alt+Tab"); }), kHotkeyMalformed);  // toggle first
  EXPECT_EQ(error_of([] { action_hotkeys("Ctrl+Alt+S", "Ctrl+Alt+X", "Shift+X"); }), kReopenMainKey);
  EXPECT_EQ(default_reopen_shortcut("Ctrl+Alt+S", "Ctrl+Alt+X"), "Ctrl+Alt+R");
  EXPECT_EQ(default_reopen_shortcut("Ctrl+Alt+R", "Ctrl+Alt+O"), "Alt+B");
  EXPECT_EQ(error_of([] { default_reopen_shortcut("Tab", "Ctrl+Alt+X"); }), kNoReopenShortcut);
}

TEST(ShortcutRules, LoopShortcut) {
  const ActionHotkeys defaults = action_hotkeys("Ctrl+Alt+S", "Ctrl+Alt+X", "Ctrl+Alt+R");
  const Hotkey alt_b = parse_hotkey("Alt+B");
  const Hotkey three[] = {defaults.toggle, defaults.stop, defaults.reopen};
  EXPECT_EQ(default_loop_hotkey(three, alt_b).label, "Ctrl+Alt+L");
  for (const char* bad : {"Z", "Ctrl+Alt+Z", "Alt+S", "Ctrl+B"}) {
    EXPECT_EQ(error_of([&] { loop_hotkey(bad, defaults, alt_b); }), kLoopMainKey) << bad;
  }
  EXPECT_EQ(loop_hotkey("Ctrl+B", defaults, std::nullopt).label, "Ctrl+B");
  EXPECT_EQ(loop_hotkey("S", std::span<const Hotkey>{}, alt_b).label, "S");
  EXPECT_EQ(error_of([&] { loop_hotkey("Z", std::span<const Hotkey>{}, std::nullopt); }), kLoopMainKey);
  const ActionHotkeys taken = action_hotkeys("Ctrl+Alt+S", "Ctrl+Alt+X", "Ctrl+Alt+L");
  const Hotkey taken3[] = {taken.toggle, taken.stop, taken.reopen};
  EXPECT_EQ(default_loop_hotkey(taken3, parse_hotkey("Alt+K")).label, "Ctrl+Alt+J");
  const Hotkey all_six[] = {parse_hotkey("L"), parse_hotkey("K"), parse_hotkey("J"),
                            parse_hotkey("Y"), parse_hotkey("T"), parse_hotkey("G")};
  EXPECT_EQ(error_of([&] { default_loop_hotkey(all_six, std::nullopt); }), kNoLoopShortcut);
}

TEST(ShortcutFile, ReadsWithFallbacks) {
  TempFolder dir{"corv-settings"};
  const auto path = dir.file("Corvelle Settings.json");
  const std::optional<Hotkey> alt_b = parse_hotkey("Alt+B");
  const struct {
    std::string bytes;
    const char *toggle, *stop, *reopen, *loop;
  } cases[] = {
      {"", "Ctrl+Alt+S", "Ctrl+Alt+X", "Ctrl+Alt+R", "Ctrl+Alt+L"},
      {"[]", "Ctrl+Alt+S", "Ctrl+Alt+X", "Ctrl+Alt+R", "Ctrl+Alt+L"},
      {"\"x\"", "Ctrl+Alt+S", "Ctrl+Alt+X", "Ctrl+Alt+R", "Ctrl+Alt+L"},
      {testing::padded(R"({"toggle": "F6", "stop": "F7", "reopen": "F8", "loop": "F9"})", 4097), "Ctrl+Alt+S",
       "Ctrl+Alt+X", "Ctrl+Alt+R", "Ctrl+Alt+L"},
      {testing::padded(R"({"toggle": "F6", "stop": "F7", "reopen": "F8", "loop": "F9"})", 4096), "F6", "F7", "F8",
       "F9"},
      {R"({"toggle": "F6", "stop": "Ctrl+F6", "reopen": "Ctrl+Alt+P"})", "Ctrl+Alt+S", "Ctrl+Alt+X", "Ctrl+Alt+P",
       "Ctrl+Alt+L"},
      {R"({"toggle": "F6", "stop": "F7", "reopen": "Alt+F6"})", "F6", "F7", "Ctrl+Alt+R", "Ctrl+Alt+L"},
      {R"({"toggle": "Ctrl+Alt+R", "stop": "Ctrl+Alt+O", "reopen": null})", "Ctrl+Alt+R", "Ctrl+Alt+O", "Alt+B",
       "Ctrl+Alt+L"},
      {R"({"toggle": "ctrl + alt + s", "stop": "x+alt+ctrl", "reopen": 5, "loop": "Ctrl+Alt+Z"})", "Ctrl+Alt+S",
       "Ctrl+Alt+X", "5", "Ctrl+Alt+L"},
      {R"({"reopen": 12, "loop": "Shift+B"})", "Ctrl+Alt+S", "Ctrl+Alt+X", "Ctrl+Alt+R", "Ctrl+Alt+L"},
      {R"({"reopen": true, "loop": "Alt+S"})", "Ctrl+Alt+S", "Ctrl+Alt+X", "Ctrl+Alt+R", "Ctrl+Alt+L"},
      {"\xEF\xBB\xBF{\"loop\": \"F2\"}", "Ctrl+Alt+S", "Ctrl+Alt+X", "Ctrl+Alt+R", "F2"},
  };
  for (const auto& c : cases) {
    put(path, c.bytes);
    const ActionHotkeys hk = load_action_hotkeys(path);
    EXPECT_EQ(hk.toggle.label, c.toggle) << c.bytes;
    EXPECT_EQ(hk.stop.label, c.stop) << c.bytes;
    EXPECT_EQ(hk.reopen.label, c.reopen) << c.bytes;
    EXPECT_EQ(load_loop_hotkey(path, hk, alt_b).label, c.loop) << c.bytes;
  }
  std::filesystem::remove(path);
  EXPECT_EQ(load_action_hotkeys(path).reopen.label, "Ctrl+Alt+R");
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ShortcutFile, SavesNormalisedLabelsOnly) {
  TempFolder dir{"corv-settings"};
  const auto path = dir.file("Corvelle Settings.json");
  put(path, R"({"toggle": "F6", "extra": 1})");
  const std::optional<Hotkey> alt_b = parse_hotkey("Alt+B");
  const ActionHotkeys hk = save_action_hotkeys(path, "ctrl + alt + s", "Ctrl+Alt+X", "Ctrl+Alt+R", "Ctrl+Alt+L", alt_b);
  EXPECT_EQ(hk.toggle.label, "Ctrl+Alt+S");
  const std::string written = slurp(path);
  EXPECT_EQ(written, R"({"toggle": "Ctrl+Alt+S", "stop": "Ctrl+Alt+X", "reopen": "Ctrl+Alt+R", "loop": "Ctrl+Alt+L"})");
  EXPECT_EQ(written.size(), 92u);

  EXPECT_EQ(error_of([&] { save_action_hotkeys(path, "F6", "Ctrl+F6", "Ctrl+Alt+R", "Ctrl+Alt+L", alt_b); }),
            kHotkeysOverlap);
  EXPECT_EQ(error_of([&] { save_action_hotkeys(path, "F6", "F7", "F8", "Ctrl+Z", alt_b); }), kLoopMainKey);
  EXPECT_EQ(slurp(path), written);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
}  // namespace corv::settings

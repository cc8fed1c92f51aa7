// Shortcut editing without a window: the recorder's decisions and state, and
// applying the shortcuts and the pickup settings.
#include "app/shortcut_editing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/app_probe.h"
#include "app/app_testing.h"
#include "app/corv_app.h"
#include "core/errors.h"
#include "desktop/null_desktop.h"
#include "settings/pickup.h"
#include "settings/shortcuts.h"
#include "settings/text.h"
#include "testkit/temp_folder.h"

namespace corv::app {
namespace {

namespace fs = std::filesystem;
using testing::borrowed;
using testing::Harness;
using Kind = RecorderVerdict::Kind;

// A desktop whose key state the test sets.
class KeyDesktop : public desktop::NullDesktop {
 public:
  std::set<int> down;
  bool pressed(int vk) override { return down.count(vk) > 0; }
};

constexpr int kCtrl = 17, kAlt = 18, kShift = 16;

// --- the recorder's decisions ----------------------------------------------------------

TEST(RecorderTest, JudgesEachKeyPress) {
  struct Row {
    const char* keysym;
    std::array<bool, 3> held;  // Ctrl, Alt, Shift as the desktop reports them
    EventModifiers event;
    RecorderVerdict expected;
  };
  const EventModifiers none{}, ctrl_alt{true, true}, ctrl{true, false}, alt{false, true}, shift{false, false, true},
      ctrl_shift{true, false, true};
  const Row rows[] = {
      {"Escape", {false, false, false}, none, {Kind::cancel, ""}},
      {"Escape", {true, true, false}, ctrl_alt, {Kind::cancel, ""}},
      // Modifiers alone: keep waiting for the main key.
      {"Control_L", {true, false, false}, ctrl, {Kind::wait, ""}},
      {"Alt_R", {false, true, false}, alt, {Kind::wait, ""}},
      {"Shift_L", {false, false, true}, none, {Kind::wait, ""}},
      {"s", {true, true, false}, ctrl_alt, {Kind::record, "Ctrl+Alt+S"}},
      {"A", {false, false, true}, shift, {Kind::record, "Shift+A"}},
      {"F6", {false, false, true}, shift, {Kind::record, "Shift+F6"}},
      {"F12", {true, false, true}, ctrl_shift, {Kind::record, "Ctrl+Shift+F12"}},
      {"a", {false, false, false}, none, {Kind::record, "A"}},
      {"7", {false, true, false}, alt, {Kind::record, "Alt+7"}},
      {"F6", {false, false, false}, none, {Kind::record, "F6"}},
      {"space", {false, false, false}, none, {Kind::record, "Space"}},
      {"F12", {true, false, true}, ctrl, {Kind::record, "Ctrl+Shift+F12"}},
      // Keys with names, and one-character keys that are no shortcut key.
      {"Tab", {false, false, false}, none, {Kind::wait, ""}},
      {"Return", {false, false, false}, none, {Kind::wait, ""}},
      {"Left", {false, false, false}, none, {Kind::wait, ""}},
      {"comma", {false, false, false}, none, {Kind::wait, ""}},
      {"_", {false, false, false}, none, {Kind::wait, ""}},
      {"F13", {false, false, false}, none, {Kind::wait, ""}},
      // The toolkit saw Ctrl or Alt that the desktop cannot see: refused,
      // never recorded as the bare key.
      {"s", {false, false, false}, ctrl_alt, {Kind::refuse, std::string(kModifiersUnreadable)}},
      {"F6", {false, false, false}, ctrl, {Kind::refuse, std::string(kModifiersUnreadable)}},
      {"b", {false, false, false}, alt, {Kind::refuse, std::string(kModifiersUnreadable)}},
      // The same for Shift: never saved as the bare key, also when the
      // desktop does see the other modifiers of the chord.
      {"F6", {false, false, false}, shift, {Kind::refuse, std::string(kShiftUnreadable)}},
      {"A", {false, false, false}, shift, {Kind::refuse, std::string(kShiftUnreadable)}},
      {"F12", {true, false, false}, ctrl_shift, {Kind::refuse, std::string(kShiftUnreadable)}},
      {"Escape", {false, false, false}, shift, {Kind::cancel, ""}},
      {"Shift_R", {false, false, false}, shift, {Kind::wait, ""}},
      // Ignored keys stay ignored.
      {"Tab", {false, false, false}, ctrl, {Kind::wait, ""}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(judge_recorded_key(row.keysym, row.held, row.event), row.expected)
        << row.keysym << " held " << row.held[0] << row.held[1] << row.held[2] << " event " << row.event.control
        << row.event.alt << row.event.shift;
  }
}

TEST(RecorderTest, ReadsModifiersFromEachWindowingSystemsStateBits) {
  struct Row {
    std::uint32_t state;
    const char* system;
    EventModifiers expected;
  };
  const Row rows[] = {
      {12, "x11", {true, true}},         {1, "x11", {false, false, true}},    // Shift
      {16, "x11", {false, false}},       {2, "x11", {false, false}},          // Num Lock, Caps Lock
      {4, "win32", {true, false}},       {0x20000, "win32", {false, true}},   // Tk's Alt on Windows
      {8, "win32", {false, false}},      {16, "aqua", {false, true}},         // Option
      {8, "aqua", {false, false}},       {1, "win32", {false, false, true}},  // Command; Shift
      {1, "aqua", {false, false, true}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(event_modifiers(row.state, row.system), row.expected) << row.state << " " << row.system;
  }
}

// --- the recorder's state -------------------------------------------------------------------

struct App {
  Harness h;
  KeyDesktop desk;
  CorvApp app{tk::Interp::tcl(), h.deps(borrowed(desk))};

  std::vector<std::string> entries() {
    return {app.shortcut_editing().page().shortcut_vars[0].get(), app.shortcut_editing().page().shortcut_vars[1].get(),
            app.shortcut_editing().page().shortcut_vars[2].get(), app.shortcut_editing().page().loop_shortcut.get(),
            app.shortcut_editing().page().pickup_shortcut.get(),  app.shortcut_editing().page().pickup_rate.get()};
  }
  // A countdown in progress, as arming leaves it.
  void arm_countdown() {
    AppProbe::countdown(app) = app.after(1000, [] {});
  }
};

TEST(RecorderTest, OneRecorderStopsTheCountdownAndFillsOnlyItsRow) {
  for (int row = 0; row <= kLoopRow; ++row) {
    App a;
    a.arm_countdown();
    AppProbe::hotkeys_ready(a.app) = true;
    a.app.shortcut_editing().record_hotkey(row);
    EXPECT_FALSE(a.app.run().counting_down()) << row;
    EXPECT_TRUE(AppProbe::recording_shortcut(a.app));
    EXPECT_FALSE(AppProbe::hotkeys_ready(a.app));

    // A second recorder is refused: the key still goes to the first row.
    a.app.shortcut_editing().record_hotkey((row + 1) % 4);
    a.desk.down = {kCtrl, kShift};
    a.app.shortcut_editing().recorder_key("Control_L", {true, false});
    EXPECT_TRUE(AppProbe::recording_shortcut(a.app));
    a.app.shortcut_editing().recorder_key("q", {true, false});

    std::vector<std::string> expected{"Ctrl+Alt+S", "Ctrl+Alt+X", "Ctrl+Alt+R", "Ctrl+Alt+L", "Alt+B", "6.0"};
    expected[static_cast<std::size_t>(row)] = "Ctrl+Shift+Q";
    EXPECT_EQ(a.entries(), expected) << row;
    EXPECT_FALSE(AppProbe::recording_shortcut(a.app));
    EXPECT_FALSE(AppProbe::hotkeys_ready(a.app));
    // Recording saves and installs nothing.
    EXPECT_EQ(a.app.shortcut_editing().hotkeys().toggle.label, "Ctrl+Alt+S");
    EXPECT_EQ(a.app.shortcut_editing().loop_hotkey().label, "Ctrl+Alt+L");
    EXPECT_FALSE(fs::exists(a.app.settings_path()));
  }
}

TEST(RecorderTest, EscapeAndUnreadableModifiersWriteNothing) {
  App a;
  const std::vector<std::string> before = a.entries();
  a.app.shortcut_editing().record_hotkey(0);
  // The desktop cannot see the Ctrl and Alt that the toolkit saw.
  a.app.shortcut_editing().recorder_key("s", {true, true});
  EXPECT_TRUE(AppProbe::recording_shortcut(a.app));
  a.desk.down = {kCtrl, kAlt};
  a.app.shortcut_editing().recorder_key("Escape", {true, true});
  EXPECT_FALSE(AppProbe::recording_shortcut(a.app));
  EXPECT_EQ(a.entries(), before);
  // A key after the recorder closed is nobody's.
  a.app.shortcut_editing().recorder_key("s", {true, true});
  EXPECT_EQ(a.entries(), before);
}

// --- applying shortcuts ---------------------------------------------------------------------

constexpr const char* kSavedShortcuts =
    R"({"toggle": "Ctrl+Alt+S", "stop": "Ctrl+Alt+X", "reopen": "Ctrl+Alt+R", "loop": "Ctrl+Alt+L"})";

TEST(ApplyShortcutsTest, SavesInstallsAndWritesBackNormalisedLabels) {
  App a;
  CorvApp& app = a.app;
  a.arm_countdown();
  AppProbe::shortcuts_page(app).shortcut_vars[0].set(" ctrl + alt + q");
  AppProbe::shortcuts_page(app).shortcut_vars[1].set("shift+ctrl+x");
  AppProbe::shortcuts_page(app).shortcut_vars[2].set("alt+r");
  AppProbe::shortcuts_page(app).loop_shortcut.set("ALT+CTRL+K");
  AppProbe::hotkeys_ready(app) = AppProbe::previous_toggle(app) = AppProbe::previous_reopen(app) =
      AppProbe::previous_loop(app) = AppProbe::previous_pickup(app) = true;

  app.shortcut_editing().apply_hotkeys();

  EXPECT_EQ(app.hint().get(), "Shortcuts saved. Release the keys, then focus the game.");
  EXPECT_EQ(testkit::slurp(app.settings_path()),
            R"({"toggle": "Ctrl+Alt+Q", "stop": "Ctrl+Shift+X", "reopen": "Alt+R", "loop": "Ctrl+Alt+K"})");
  EXPECT_EQ(a.entries(),
            (std::vector<std::string>{"Ctrl+Alt+Q", "Ctrl+Shift+X", "Alt+R", "Ctrl+Alt+K", "Alt+B", "6.0"}));
  EXPECT_EQ(app.shortcut_editing().hotkeys(), settings::load_action_hotkeys(app.settings_path()));
  EXPECT_EQ(app.shortcut_editing().loop_hotkey(), settings::parse_hotkey("Ctrl+Alt+K"));
  // The next run stops on the new emergency stop.
  EXPECT_EQ(app.session().stop_keys(), (std::vector<int>{kCtrl, kShift, 'X'}));
  EXPECT_FALSE(AppProbe::hotkeys_ready(app) || AppProbe::previous_toggle(app) || AppProbe::previous_reopen(app) ||
               AppProbe::previous_loop(app));
  EXPECT_TRUE(AppProbe::previous_pickup(app));
  EXPECT_FALSE(app.run().counting_down());
  EXPECT_EQ(app.shortcut_editing().page().active_hotkeys.get(),
            "Start / stop: Ctrl+Alt+Q\nEmergency stop: Ctrl+Shift+X\nClose & reopen: Alt+R (game focused; no "
            "countdown)\nRelisting loop / stop: Ctrl+Alt+K (game focused; 5s countdown)");
}

TEST(ApplyShortcutsTest, EachRefusalChangesNothing) {
  struct Row {
    const char* what;
    std::function<void(CorvApp&)> edit;
    std::string message;
  };
  auto entry = [](int i, const char* text) {
    return [i, text](CorvApp& app) {
      if (i == kLoopRow) {
        AppProbe::shortcuts_page(app).loop_shortcut.set(text);
      } else if (i == 4) {
        AppProbe::shortcuts_page(app).pickup_shortcut.set(text);
      } else if (i == 5) {
        AppProbe::shortcuts_page(app).pickup_rate.set(text);
      } else {
        AppProbe::shortcuts_page(app).shortcut_vars[static_cast<std::size_t>(i)].set(text);
      }
    };
  };
  auto both = [](auto first, auto second) {
    return [first, second](CorvApp& app) {
      first(app);
      second(app);
    };
  };
  const Row rows[] = {
      {"unparsable", entry(0, "Ctrl+Alt+"), settings::kHotkeyMalformed},
      {"no main key", entry(1, "Ctrl+Tab"), settings::kHotkeyMainKey},
      {"overlap", both(entry(0, "F6"), entry(1, "ctrl+F6")), settings::kHotkeysOverlap},
      {"reopen main key", entry(2, "Shift+X"), settings::kReopenMainKey},
      {"bare F-key pickup entry", entry(4, "F6"), settings::kBareFunctionKey},
      {"pickup rate", entry(5, "25"), settings::kPickupSpeed},
      {"pickup rate not a number", entry(5, "abc"), settings::kNotANumber},
      {"Z in an action", entry(0, "Ctrl+Alt+Z"), settings::kPickupZ},
      {"action inside the pickup entry", entry(0, "Alt+B"), settings::kPickupSeparate},
      {"loop with Z", entry(3, "Ctrl+Alt+Z"), settings::kLoopMainKey},
      {"loop on an action's key", entry(3, "Shift+X"), settings::kLoopMainKey},
      {"loop on the pickup entry's key", both(entry(4, "Alt+K"), entry(3, "Ctrl+Alt+K")), settings::kLoopMainKey},
      // The pickup in force is Alt+B, whatever the unsaved entry says.
      {"loop on the installed pickup's key", both(entry(4, "Alt+P"), entry(3, "Ctrl+Alt+B")), settings::kLoopMainKey},
      {"action equal to the installed pickup", both(entry(4, "Alt+P"), entry(0, "Alt+B")), settings::kPickupSeparate},
      {"action holding the installed pickup", both(entry(4, "Alt+P"), entry(2, "Ctrl+Alt+B")),
       settings::kPickupSeparate},
  };
  for (const Row& row : rows) {
    App a;
    CorvApp& app = a.app;
    testkit::put(app.settings_path(), kSavedShortcuts);
    const settings::ActionHotkeys hotkeys = app.shortcut_editing().hotkeys();
    const settings::Hotkey loop = app.shortcut_editing().loop_hotkey();
    const std::vector<int> stop_keys = app.session().stop_keys();
    AppProbe::shortcuts_page(app).active_hotkeys.set("summary");
    AppProbe::hotkeys_ready(app) = true;
    row.edit(app);
    const std::vector<std::string> typed = a.entries();
    a.arm_countdown();

    app.shortcut_editing().apply_hotkeys();

    EXPECT_EQ(app.hint().get(), "Shortcuts unchanged: " + row.message) << row.what;
    EXPECT_EQ(testkit::slurp(app.settings_path()), kSavedShortcuts) << row.what;
    EXPECT_EQ(a.entries(), typed) << row.what;
    EXPECT_EQ(app.shortcut_editing().hotkeys(), hotkeys) << row.what;
    EXPECT_EQ(app.shortcut_editing().loop_hotkey(), loop) << row.what;
    EXPECT_EQ(app.session().stop_keys(), stop_keys) << row.what;
    EXPECT_EQ(app.shortcut_editing().page().active_hotkeys.get(), "summary") << row.what;
    EXPECT_TRUE(AppProbe::hotkeys_ready(app)) << row.what;
    // Stopped all the same.
    EXPECT_FALSE(app.run().counting_down()) << row.what;
  }
}

TEST(ApplyShortcutsTest, WithPickupDisabledOnlyThePickupEntryIsChecked) {
  App a;
  CorvApp& app = a.app;
  AppProbe::pickup_hotkey(app).reset();
  AppProbe::shortcuts_page(app).pickup_shortcut.set("Alt+P");
  AppProbe::shortcuts_page(app).shortcut_vars[0].set("Alt+B");
  app.shortcut_editing().apply_hotkeys();
  EXPECT_EQ(app.hint().get(), std::string(kShortcutsSaved));
  EXPECT_EQ(app.shortcut_editing().hotkeys().toggle.label, "Alt+B");
  // Nothing of pickup was saved or installed.
  EXPECT_FALSE(app.shortcut_editing().pickup_hotkey());
  EXPECT_FALSE(fs::exists(app.shortcut_editing().pickup_file()));
}

TEST(ApplyShortcutsTest, AnUnwritableFileIsReportedAndChangesNothing) {
  Harness h;
  fs::create_directory(h.folder.file("Corvelle Settings.json"));
  CorvApp app(tk::Interp::tcl(), h.deps());
  const settings::ActionHotkeys hotkeys = app.shortcut_editing().hotkeys();
  AppProbe::shortcuts_page(app).shortcut_vars[0].set("ctrl+alt+q");
  app.shortcut_editing().apply_hotkeys();
  EXPECT_THAT(app.hint().get(), ::testing::StartsWith("Shortcuts unchanged: "));
  EXPECT_GT(app.hint().get().size(), std::string("Shortcuts unchanged: ").size());
  EXPECT_EQ(app.shortcut_editing().hotkeys(), hotkeys);
  EXPECT_EQ(app.shortcut_editing().page().shortcut_vars[0].get(), "ctrl+alt+q");
  EXPECT_TRUE(fs::is_directory(app.settings_path()));
}

TEST(ApplyShortcutsTest, TheSummaryListsTheShortcutsInForce) {
  App a;
  a.app.shortcut_editing().refresh_hotkey_label();
  EXPECT_EQ(a.app.shortcut_editing().page().active_hotkeys.get(),
            "Start / stop: Ctrl+Alt+S\nEmergency stop: Ctrl+Alt+X\nClose & reopen: Ctrl+Alt+R (game focused; no "
            "countdown)\nRelisting loop / stop: Ctrl+Alt+L (game focused; 5s countdown)");
}

// --- saving pickup settings -----------------------------------------------------------------

TEST(SavePickupTest, SavesInstallsAndClearsTheWarning) {
  struct Row {
    const char* shortcut;
    const char* rate;
    std::function<void(CorvApp&)> edit;  // besides the two entries
    const char* label;
    const char* rate_entry;
    const char* file;
    const char* hint;
  };
  const Row rows[] = {
      {"alt + b", "6", nullptr, "Alt+B", "6.0", R"({"shortcut": "Alt+B", "rate": 6.0})",
       "Pickup saved: Alt+B toggles Z at 6 presses/s."},
      {"ctrl+q", " 7.25 ", nullptr, "Ctrl+Q", "7.25", R"({"shortcut": "Ctrl+Q", "rate": 7.25})",
       "Pickup saved: Ctrl+Q toggles Z at 7.25 presses/s."},
      {"Shift+F5", "20", nullptr, "Shift+F5", "20.0", R"({"shortcut": "Shift+F5", "rate": 20.0})",
       "Pickup saved: Shift+F5 toggles Z at 20 presses/s."},
      {"Alt+Q", "1", [](CorvApp& app) { AppProbe::shortcuts_page(app).shortcut_vars[0].set("Alt+Q"); }, "Alt+Q", "1.0",
       R"({"shortcut": "Alt+Q", "rate": 1.0})", "Pickup saved: Alt+Q toggles Z at 1 presses/s."},
  };
  for (const Row& row : rows) {
    App a;
    CorvApp& app = a.app;
    // Disabled at start-up.
    AppProbe::pickup_hotkey(app).reset();
    AppProbe::shortcuts_page(app).pickup_warning.set("Pickup disabled: reason");
    AppProbe::shortcuts_page(app).pickup_shortcut.set(row.shortcut);
    AppProbe::shortcuts_page(app).pickup_rate.set(row.rate);
    if (row.edit) row.edit(app);
    AppProbe::hotkeys_ready(app) = AppProbe::previous_pickup(app) = true;
    a.arm_countdown();

    app.shortcut_editing().save_pickup();

    EXPECT_EQ(app.hint().get(), row.hint) << row.shortcut;
    EXPECT_EQ(testkit::slurp(app.shortcut_editing().pickup_file()), row.file) << row.shortcut;
    EXPECT_EQ(app.shortcut_editing().page().pickup_shortcut.get(), row.label) << row.shortcut;
    EXPECT_EQ(app.shortcut_editing().page().pickup_rate.get(), row.rate_entry) << row.shortcut;
    EXPECT_EQ(app.shortcut_editing().pickup_hotkey(), settings::parse_hotkey(row.label)) << row.shortcut;
    EXPECT_EQ(app.shortcut_editing().page().pickup_warning.get(), "") << row.shortcut;
    EXPECT_FALSE(AppProbe::hotkeys_ready(app) || AppProbe::previous_pickup(app)) << row.shortcut;
    EXPECT_FALSE(app.run().counting_down()) << row.shortcut;
  }
}

TEST(SavePickupTest, EachRefusalChangesNothing) {
  struct Row {
    const char* shortcut;
    const char* rate;
    std::string message;
  };
  const Row rows[] = {
      {"Alt+B", "25", settings::kPickupSpeed},
      {"Alt+B", "0.5", settings::kPickupSpeed},
      {"Alt+B", "nan", settings::kPickupSpeed},
      {"Alt+B", "abc", settings::kNotANumber},
      {"F6", "6", settings::kBareFunctionKey},
      {"Ctrl+", "6", settings::kHotkeyMalformed},
      {"Z", "6", settings::kPickupZ},
      {"Ctrl+Alt+S", "6", settings::kPickupSeparate},  // the start/stop in force
      {"Alt+L", "6", settings::kPickupSeparate},       // inside the relisting loop in force
      {"X", "6", settings::kPickupSeparate},           // inside the emergency stop in force
  };
  const char* saved = R"({"shortcut": "Alt+N", "rate": 9.0})";
  for (const Row& row : rows) {
    App a;
    CorvApp& app = a.app;
    testkit::put(app.shortcut_editing().pickup_file(), saved);
    AppProbe::pickup_hotkey(app).reset();
    AppProbe::shortcuts_page(app).pickup_warning.set("Pickup disabled: reason");
    AppProbe::shortcuts_page(app).pickup_shortcut.set(row.shortcut);
    AppProbe::shortcuts_page(app).pickup_rate.set(row.rate);
    AppProbe::hotkeys_ready(app) = true;
    a.arm_countdown();

    app.shortcut_editing().save_pickup();

    const std::string what = std::string(row.shortcut) + " at " + row.rate;
    EXPECT_EQ(app.hint().get(), "Pickup settings unchanged: " + row.message) << what;
    EXPECT_EQ(testkit::slurp(app.shortcut_editing().pickup_file()), saved) << what;
    EXPECT_FALSE(app.shortcut_editing().pickup_hotkey()) << what;
    EXPECT_EQ(app.shortcut_editing().page().pickup_warning.get(), "Pickup disabled: reason") << what;
    EXPECT_EQ(app.shortcut_editing().page().pickup_shortcut.get(), row.shortcut) << what;
    EXPECT_EQ(app.shortcut_editing().page().pickup_rate.get(), row.rate) << what;
    EXPECT_TRUE(AppProbe::hotkeys_ready(app)) << what;
    EXPECT_FALSE(app.run().counting_down()) << what;
  }
}

TEST(SavePickupTest, AnUnwritableFileIsReportedAndChangesNothing) {
  Harness h;
  fs::create_directory(h.folder.file("Corvelle Pickup.json"));
  CorvApp app(tk::Interp::tcl(), h.deps());
  AppProbe::shortcuts_page(app).pickup_shortcut.set("alt+q");
  app.shortcut_editing().save_pickup();
  EXPECT_THAT(app.hint().get(), ::testing::StartsWith("Pickup settings unchanged: "));
  EXPECT_GT(app.hint().get().size(), std::string("Pickup settings unchanged: ").size());
  EXPECT_EQ(app.shortcut_editing().pickup_hotkey(), settings::parse_hotkey("Alt+B"));
  EXPECT_EQ(app.shortcut_editing().page().pickup_shortcut.get(), "alt+q");
  EXPECT_TRUE(fs::is_directory(app.shortcut_editing().pickup_file()));
}

}  // namespace
}  // namespace corv::app

// Shortcut editing: the shortcuts in force (their one owner), the
// Shortcuts page's variables, its modal recorder and applying the shortcuts
// and the pickup settings. Every editor first stops any run, and shortcut
// polling is disarmed until no shortcut key is held.
//
// The recorder only fills an entry; nothing is saved or put in force until
// "Apply & save shortcuts" or "Save pickup settings" succeeds, and a failure
// of either leaves the files, the shortcuts in force and the entries as they
// were.
//
// Uses: run control (stop), shortcut polling (disarm), the click session's
// stop keys and the status card; reads the window for the recorder.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/pickup.h"
#include "settings/shortcuts.h"
#include "tk/interp.h"
#include "tk/var.h"

namespace corv::app {

class CorvApp;

inline constexpr std::string_view kRecorderTitle = "Press your shortcut";
inline constexpr std::string_view kRecorderPrompt =
    "Press the desired key combination.\nEsc cancels. Then click Apply & save shortcuts.";
// Shown in the recorder when the toolkit saw Ctrl or Alt held but the
// desktop's key state, which the shortcuts are polled from, reports none: a
// shortcut recorded then would lose its modifiers.
inline constexpr std::string_view kModifiersUnreadable =
    "Ctrl and Alt cannot be read from the keyboard, so this shortcut would fire on its key alone.\n"
    "Allow Corvelle / Terminal in System Settings > Privacy & Security > Accessibility, then record "
    "again. Esc cancels.";

// Shown in the recorder when the toolkit saw Shift held but the desktop's
// key state does not: recorded then, Shift+A would fire on every "a" typed.
inline constexpr std::string_view kShiftUnreadable =
    "Shift cannot be read from the keyboard, so this shortcut would fire without it.\n"
    "Allow Corvelle / Terminal in System Settings > Privacy & Security > Accessibility, then record "
    "again. Esc cancels.";

inline constexpr std::string_view kShortcutsSaved = "Shortcuts saved. Release the keys, then focus the game.";
inline constexpr std::string_view kShortcutsUnchanged = "Shortcuts unchanged: ";
inline constexpr std::string_view kPickupUnchanged = "Pickup settings unchanged: ";
inline constexpr std::string_view kPickupSaved = "Pickup saved: ";
inline constexpr std::string_view kPickupToggles = " toggles Z at ";
inline constexpr std::string_view kPickupPresses = " presses/s.";

inline constexpr std::string_view kActiveToggle = "Start / stop: ";
inline constexpr std::string_view kActiveStop = "\nEmergency stop: ";
inline constexpr std::string_view kActiveReopen = "\nClose & reopen: ";
inline constexpr std::string_view kActiveReopenNote = " (game focused; no countdown)";
inline constexpr std::string_view kActiveLoop = "\nRelisting loop / stop: ";
inline constexpr std::string_view kActiveLoopNote = " (game focused; 5s countdown)";

// The row that "Record" fills: 0 start/stop, 1 emergency stop, 2 close &
// reopen (the entries of `shortcut_vars`), 3 the relisting loop.
inline constexpr int kLoopRow = 3;

// Ctrl, Alt and Shift as the toolkit's key event reports them.
struct EventModifiers {
  bool control = false;
  bool alt = false;
  bool shift = false;
  friend bool operator==(const EventModifiers&, const EventModifiers&) = default;
};

// Reads a key event's state bits (Tk's %s) on the given windowing system
// ("x11", "win32" or "aqua"; Alt is Option on "aqua").
EventModifiers event_modifiers(std::uint32_t state, std::string_view windowing_system);

// What the recorder does with one key press.
struct RecorderVerdict {
  enum class Kind {
    cancel,  // Escape: close, write nothing
    wait,    // not a shortcut key: stay open, write nothing
    record,  // write `text`, the normalised label, and close
    refuse,  // stay open and show `text`; write nothing
  };
  Kind kind = Kind::wait;
  std::string text;
  friend bool operator==(const RecorderVerdict&, const RecorderVerdict&) = default;
};

// The recorder's decision for a key symbol, the Ctrl, Alt and Shift state
// the desktop reports (in MODIFIERS order) and the modifiers the toolkit's
// event carried. Pure.
RecorderVerdict judge_recorded_key(std::string_view keysym, const std::array<bool, 3>& held, EventModifiers event);

// Put before the reason a saved pickup shortcut cannot be used.
inline constexpr std::string_view kPickupDisabledPrefix = "Pickup disabled: ";

// The Shortcuts page's variables: start/stop, emergency stop and close &
// reopen, the relisting loop's shortcut, the summary and pickup.
struct ShortcutsPage {
  ShortcutsPage(const tk::Interp& root, const settings::ActionHotkeys& hotkeys, const settings::Hotkey& loop,
                const settings::PickupSettings& pickup);

  std::vector<tk::StringVar> shortcut_vars;
  tk::StringVar loop_shortcut;
  tk::StringVar active_hotkeys;
  tk::StringVar pickup_warning;
  tk::StringVar pickup_shortcut;
  tk::StringVar pickup_rate;
};

class ShortcutEditing {
 public:
  // Reads the shortcut settings file and the pickup file beside it.
  ShortcutEditing(CorvApp& app, const tk::Interp& root, const std::filesystem::path& settings_path);

  const std::filesystem::path& pickup_file() const { return pickup_file_; }

  // The shortcuts in force: the three actions', the pickup's (none when it
  // is off) and the relisting loop's.
  const settings::ActionHotkeys& hotkeys() const { return hotkeys_; }
  const std::optional<settings::Hotkey>& pickup_hotkey() const { return pickup_hotkey_; }
  const settings::Hotkey& loop_hotkey() const { return loop_hotkey_; }
  // The pickup settings as the pickup file gave them at construction.
  const settings::PickupSettings& saved_pickup() const { return saved_pickup_; }
  // The page's variables, which its controls bind.
  const ShortcutsPage& page() const { return page_; }

  // The start-up check of the saved pickup shortcut: one that is a bare
  // function key, or that clashes with the action shortcuts, is taken out
  // of force (`pickup_hotkey` none) and `pickup_warning` says why. The
  // entries and the pickup file keep the saved values.
  void check_saved_pickup();

  // A "Record" button: unless a recorder is open, stops a run or countdown
  // if one is active and opens the recorder for the row.
  // Without a window the recorder has no window of its own but works the
  // same through `recorder_key` and `finish_recording`.
  void record_hotkey(int row);
  // One key press in the open recorder; nothing when none is open.
  void recorder_key(std::string_view keysym, EventModifiers event);
  // Closes the recorder (Escape, the close button, a recorded key).
  void finish_recording();
  // Whether the recorder is open; the poll loop leaves the shortcuts alone
  // meanwhile.
  bool recording() const { return recording_; }
  // The open recorder's window; "" when none is open or there is no window.
  const std::string& recorder_window() const { return window_; }

  // "Apply & save shortcuts".
  void apply_hotkeys();
  // "Save pickup settings".
  void save_pickup();
  // The active-shortcuts line and the relisting start button's text.
  void refresh_hotkey_label();

 private:
  void open_window();
  void grab();

  friend struct AppProbe;
  CorvApp& app_;
  std::filesystem::path pickup_file_;
  settings::ActionHotkeys hotkeys_;
  settings::PickupSettings saved_pickup_;
  std::optional<settings::Hotkey> pickup_hotkey_;
  settings::Hotkey loop_hotkey_;
  ShortcutsPage page_;
  bool recording_ = false;
  int row_ = 0;
  std::string window_;
  std::string label_;
  std::string windowing_system_;
  // Made once, on the first recorder with a window, and shared by all.
  std::optional<tk::Callback> key_handler_;
  std::optional<tk::Callback> close_handler_;
  std::optional<std::uint64_t> grab_retry_;
};

}  // namespace corv::app

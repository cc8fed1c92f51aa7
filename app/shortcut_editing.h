// Shortcut editing: the modal recorder of the Shortcuts page and applying
// the shortcuts and the pickup settings. Every editor first stops any run,
// and shortcut polling is disarmed until no shortcut key is held.
#pragma once

namespace corv::app {

class CorvApp;

class ShortcutEditing {
 public:
  explicit ShortcutEditing(CorvApp& app) : app_(app) {}

  // A "Record" button: rows 0-2 the action shortcuts, 3 the relisting loop.
  void record_hotkey(int row);
  // "Apply & save shortcuts".
  void apply_hotkeys();
  // "Save pickup settings".
  void save_pickup();
  // The active-shortcuts line and the relisting start button's text.
  void refresh_hotkey_label();

 private:
  CorvApp& app_;
};

}  // namespace corv::app

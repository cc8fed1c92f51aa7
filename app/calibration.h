// Calibration: the hover captures and the auto-detection of the shop
// dialogs, their file, and the relisting loop's captures and settings. No
// capture sends input to the game; each runs when its countdown ends, and
// its refusals are value errors that the countdown shows.
#pragma once

#include <string_view>

#include "settings/loop_settings.h"

namespace corv::app {

class CorvApp;

class Calibration {
 public:
  explicit Calibration(CorvApp& app) : app_(app) {}

  // The one supported shop dialog visible in the captured game window.
  void detect_visible_dialog();
  // "header", "field" or "ok" of the store-name dialog under the pointer.
  void capture_dialog(std::string_view action);
  // "retry_header" or "retry_ok" of the failure popup under the pointer.
  void capture_retry(std::string_view action);
  // Both calibrations to the dialog-capture file; never raises for a file.
  void persist_dialog_captures();
  // Saved calibrations into empty ones, after a permit capture.
  void restore_dialog_captures();

  // A relisting control at the pointer ("etc", ..., or "sale").
  void capture_loop(std::string_view key);
  // The relisting settings with the window's quantity, price and switch.
  settings::LoopSettings current_loop_settings(bool complete = false);
  void save_loop_settings();

 private:
  CorvApp& app_;
};

}  // namespace corv::app

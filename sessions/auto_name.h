// Completes the game's store-name dialog during a run: two sightings of the
// calibrated dialog in a row, then the saved name typed and confirmed with
// Enter or by clicking the name field and OK. Told only to watch, it
// recognises the dialog and sends nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "desktop/adapter.h"
#include "sessions/clock.h"
#include "sessions/stages.h"
#include "sessions/target.h"
#include "settings/dialogs.h"

namespace corv::sessions {

inline constexpr std::string_view kStoreDialogChanged =
    "Store dialog changed. Stopped without confirming; inspect the game.";

// What the handler does with the dialog once it has seen it.
enum class NameInput {
  watch,   // nothing: the run only learns that the dialog is open
  submit,  // types the name and confirms it
};

class AutoName {
 public:
  // Keeps its own copies of the target, the calibration and the stop keys.
  // The name is trimmed and checked; its value error passes out.
  AutoName(desktop::DesktopAdapter& desktop, Target target, const settings::DialogCalibration& calibration,
           std::string_view name, std::vector<int> stop_keys, Clock clock = monotonic_seconds,
           NameInput input = NameInput::submit, settings::Confirm confirm = settings::Confirm::mouse);

  // True while busy with the dialog or done; false while no dialog is seen.
  // Raises kStoreDialogChanged when the dialog changes under its input;
  // adapter errors pass out.
  bool tick();
  // Back to watching for the dialog, as at construction.
  void reset();

  // The calibrated dialog is on screen where it was calibrated; no input.
  bool visible();
  // The InputGuard of the typing and Enter: no stop key held and the dialog
  // still visible.
  bool guard();

  // Seconds between two looks for the dialog while watching (0.02 unless
  // set; a close & reopen run sets 0.01 before attaching the handler).
  void set_poll_interval(double seconds) { poll_interval_ = seconds; }

  NameStage stage() const { return stage_; }
  // Sightings of the dialog in a row while watching.
  int hits() const { return hits_; }
  // Finished with the dialog: the name entered and confirmed, or, when it
  // only watches, the dialog merely seen.
  bool done() const { return done_; }
  NameInput input() const { return input_; }
  settings::Confirm confirm() const { return confirm_; }
  double poll_interval() const { return poll_interval_; }
  const std::string& name() const { return name_; }
  const settings::DialogCalibration& calibration() const { return calibration_; }
  const Target& target() const { return target_; }

 private:
  // The phases of a tick that is due, in order.
  bool watch(double now);
  void check_before_input(bool just_seen);
  void enter_name();

  desktop::DesktopAdapter& desktop_;

  // What the handler works with, fixed for its run.
  Target target_;
  settings::DialogCalibration calibration_;
  std::string name_;
  std::vector<int> stop_keys_;
  Clock clock_;
  NameInput input_;
  settings::Confirm confirm_;
  double poll_interval_ = 0.02;

  // Progress through the dialog.
  NameStage stage_ = NameStage::watch;
  double next_ = 0;
  int hits_ = 0;
  bool done_ = false;
};

}  // namespace corv::sessions

// Completes the game's store-name dialog during a run: two sightings of the
// calibrated dialog in a row, then the saved name typed and confirmed with
// Enter or by clicking the name field and OK. With `submit` false it only
// recognises the dialog and sends nothing.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/adapter.h"
#include "sessions/clock.h"
#include "sessions/target.h"
#include "settings/dialogs.h"

namespace corv::sessions {

inline constexpr std::string_view kStoreDialogChanged =
    "Store dialog changed. Stopped without confirming; inspect the game.";

class AutoName {
 public:
  AutoName(desktop::DesktopAdapter& desktop, Target target, const settings::DialogCalibration& calibration,
           std::string_view name, std::vector<int> stop_keys, Clock clock = monotonic_seconds,
           bool submit = true, bool use_enter = false);

  // The calibrated dialog is on screen where it was calibrated; no input.
  bool visible();
  void reset();
  // The InputGuard of the typing and Enter: no stop key held and the dialog
  // still visible.
  bool guard();
  // True while busy with the dialog or done; false while no dialog is seen.
  bool tick();

  desktop::DesktopAdapter& d;
  Target target;
  settings::DialogCalibration cal;
  std::string name;
  std::vector<int> stop_keys;
  Clock clock;
  std::string stage = "watch";
  double next = 0;
  int hits = 0;
  bool done = false;
  bool submit;
  bool use_enter;
  double poll_interval = 0.02;
};

}  // namespace corv::sessions

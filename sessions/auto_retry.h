// Dismisses the game's known failure popup so that a run keeps trying: two
// sightings of the calibrated popup in a row, then Enter or a click on its OK
// button, then a wait of at most 0.7 s for it to go. At most 30 dismissals
// a run unless unlimited.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "desktop/adapter.h"
#include "sessions/clock.h"
#include "sessions/target.h"
#include "settings/dialogs.h"

namespace corv::sessions {

inline constexpr int kRetryLimit = 30;
inline constexpr std::string_view kPopupStillVisible =
    "Failure popup is still visible after confirmation. Stopped; inspect it manually.";
inline constexpr std::string_view kRetryLimitReached =
    "Retry limit reached (30). Reposition or inspect the game before restarting.";
inline constexpr std::string_view kRetryStopped = "Retry stopped: emergency stop or failure dialog changed.";

class AutoRetry {
 public:
  AutoRetry(desktop::DesktopAdapter& desktop, Target target, const settings::DialogCalibration& calibration,
            std::vector<int> stop_keys, Clock clock = monotonic_seconds, bool unlimited = false,
            bool use_enter = false);

  bool guard();
  bool visible();
  // True while the popup is being confirmed, dismissed or awaited to close.
  bool tick();

  desktop::DesktopAdapter& d;
  Target target;
  settings::DialogCalibration cal;
  std::vector<int> stop_keys;
  Clock clock;
  double next = 0;
  int hits = 0;
  int retries = 0;
  bool cooldown = false;
  bool unlimited;
  bool use_enter;
  double close_deadline = 0;
};

}  // namespace corv::sessions

// Dismisses the game's known failure popup so that a run keeps trying: two
// sightings of the calibrated popup in a row, then Enter or a click on its OK
// button, then a wait of at most 0.7 s for it to go. At most 30 dismissals
// a run unless unlimited.
#pragma once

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

// Whether a run gives up after kRetryLimit dismissals.
enum class RetryLimit { limited, unlimited };

class AutoRetry {
 public:
  // Keeps its own copies of the target, the calibration and the stop keys.
  AutoRetry(desktop::DesktopAdapter& desktop, Target target, const settings::DialogCalibration& calibration,
            std::vector<int> stop_keys, Clock clock = monotonic_seconds, RetryLimit limit = RetryLimit::limited,
            settings::Confirm confirm = settings::Confirm::mouse);

  // True while the popup is being confirmed, dismissed or awaited to close.
  // Raises kPopupStillVisible, kRetryLimitReached or kRetryStopped; adapter
  // errors pass out.
  bool tick();
  // Back to watching for the popup with no sighting counted and no wait
  // pending; the run's dismissals stay counted. The session does this when
  // it takes a place again after a sell-out.
  void reset_watch();

  bool visible();
  bool guard();

  // Popups dismissed in this run.
  int retries() const { return retries_; }
  // Sightings of the popup in a row.
  int hits() const { return hits_; }
  // Waiting for a dismissed popup to disappear.
  bool cooldown() const { return cooldown_; }
  bool unlimited() const { return unlimited_; }
  settings::Confirm confirm() const { return confirm_; }
  const settings::DialogCalibration& calibration() const { return calibration_; }
  const Target& target() const { return target_; }

 private:
  // The phases of a tick that is due.
  bool await_close(double now);
  bool watch(double now);
  void dismiss();

  desktop::DesktopAdapter& desktop_;

  // What the handler works with, fixed for its run.
  Target target_;
  settings::DialogCalibration calibration_;
  std::vector<int> stop_keys_;
  Clock clock_;
  bool unlimited_;
  settings::Confirm confirm_;

  // Sightings and the wait after a dismissal.
  double next_ = 0;
  int hits_ = 0;
  bool cooldown_ = false;
  double close_deadline_ = 0;

  int retries_ = 0;
};

}  // namespace corv::sessions

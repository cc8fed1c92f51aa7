#include "sessions/auto_retry.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "core/errors.h"
#include "sessions/dialog_check.h"
#include "settings/shortcuts.h"

namespace corv::sessions {

AutoRetry::AutoRetry(desktop::DesktopAdapter& desktop, Target target, const settings::DialogCalibration& calibration,
                     std::vector<int> stop_keys, Clock clock, RetryLimit limit, settings::Confirm confirm)
    : desktop_(desktop),
      target_(std::move(target)),
      calibration_(calibration),
      stop_keys_(std::move(stop_keys)),
      clock_(std::move(clock)),
      unlimited_(limit == RetryLimit::unlimited),
      confirm_(confirm) {}

bool AutoRetry::guard() {
  if (settings::held(desktop_, stop_keys_)) return false;
  return visible();
}

bool AutoRetry::visible() { return calibrated_dialog_visible(desktop_, target_, calibration_); }

void AutoRetry::reset_watch() {
  hits_ = 0;
  cooldown_ = false;
  next_ = 0;
}

bool AutoRetry::tick() {
  const double now = clock_();
  if (now < next_) return hits_ > 0 || cooldown_;
  if (cooldown_) return await_close(now);
  if (!watch(now)) return hits_ > 0;
  dismiss();
  return true;
}

bool AutoRetry::await_close(double now) {
  if (!visible()) {
    cooldown_ = false;
    hits_ = 0;
    return false;
  }
  if (now >= close_deadline_) throw ValueError(std::string(kPopupStillVisible));
  next_ = now + 0.02;
  return true;
}

// One look for the popup. True on the second sighting in a row.
bool AutoRetry::watch(double now) {
  next_ = now + 0.02;
  if (!visible()) {
    hits_ = 0;
    return false;
  }
  hits_ += 1;
  return hits_ >= 2;
}

void AutoRetry::dismiss() {
  if (!unlimited_ && retries_ >= kRetryLimit) throw ValueError(std::string(kRetryLimitReached));
  // In Enter mode the adapter asks the guard itself right before the key.
  if (settings::held(desktop_, stop_keys_) || (confirm_ == settings::Confirm::mouse && !guard())) {
    throw ValueError(std::string(kRetryStopped));
  }
  if (confirm_ == settings::Confirm::enter) {
    desktop_.press_enter(target_.identity, [this] { return guard(); });
  } else {
    if (!calibration_.ok) throw std::logic_error("failure-popup calibration has no OK point");
    desktop_.click(*calibration_.ok, target_.identity);
  }
  retries_ += 1;
  cooldown_ = true;
  next_ = clock_() + 0.02;
  close_deadline_ = clock_() + 0.7;
}

}  // namespace corv::sessions

#include "sessions/auto_retry.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "core/errors.h"
#include "sessions/dialog_check.h"
#include "settings/shortcuts.h"

namespace corv::sessions {

AutoRetry::AutoRetry(desktop::DesktopAdapter& desktop, Target target_,
                     const settings::DialogCalibration& calibration, std::vector<int> stop_keys_,
                     Clock clock_, bool unlimited_, bool use_enter_)
    : d(desktop),
      target(std::move(target_)),
      cal(calibration),
      stop_keys(std::move(stop_keys_)),
      clock(std::move(clock_)),
      unlimited(unlimited_),
      use_enter(use_enter_) {}

bool AutoRetry::guard() {
  if (settings::held(d, stop_keys)) return false;
  return visible();
}

bool AutoRetry::visible() { return calibrated_dialog_visible(d, target, cal); }

bool AutoRetry::tick() {
  double now = clock();
  if (now < next) return hits > 0 || cooldown;
  if (cooldown) {
    if (!visible()) {
      cooldown = false;
      hits = 0;
      return false;
    }
    if (now >= close_deadline) throw ValueError(std::string(kPopupStillVisible));
    next = now + 0.02;
    return true;
  }
  next = now + 0.02;
  if (!visible()) {
    hits = 0;
    return false;
  }
  hits += 1;
  if (hits < 2) return true;
  if (!unlimited && retries >= kRetryLimit) throw ValueError(std::string(kRetryLimitReached));
  // In Enter mode the adapter asks the guard itself right before the key.
  if (settings::held(d, stop_keys) || (!use_enter && !guard())) {
    throw ValueError(std::string(kRetryStopped));
  }
  if (use_enter) {
    d.press_enter(target.identity, [this] { return guard(); });
  } else {
    if (!cal.ok) throw std::logic_error("failure-popup calibration has no OK point");
    d.click(*cal.ok, target.identity);
  }
  retries += 1;
  cooldown = true;
  next = clock() + 0.02;
  close_deadline = clock() + 0.7;
  return true;
}

}  // namespace corv::sessions

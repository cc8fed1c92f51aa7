#include "sessions/auto_name.h"

#include <stdexcept>
#include <utility>

#include "core/errors.h"
#include "recognition/sample.h"
#include "sessions/dialog_check.h"
#include "settings/limits.h"
#include "settings/shortcuts.h"

namespace corv::sessions {

bool calibrated_dialog_visible(desktop::DesktopAdapter& d, const Target& target,
                               const settings::DialogCalibration& cal) {
  if (d.foreground() != std::optional(target.identity)) return false;
  if (d.rect(target.identity.window) != target.rect) return false;
  if (!cal.header) return false;
  return recognition::patch_match(cal.sample, d.patch(*cal.header));
}

AutoName::AutoName(desktop::DesktopAdapter& desktop, Target target_,
                   const settings::DialogCalibration& calibration, std::string_view name_,
                   std::vector<int> stop_keys_, Clock clock_, bool submit_, bool use_enter_)
    : d(desktop),
      target(std::move(target_)),
      cal(calibration),
      name(settings::name_text(name_)),
      stop_keys(std::move(stop_keys_)),
      clock(std::move(clock_)),
      submit(submit_),
      use_enter(use_enter_) {}

bool AutoName::visible() { return calibrated_dialog_visible(d, target, cal); }

void AutoName::reset() {
  stage = "watch";
  next = 0;
  hits = 0;
  done = false;
}

bool AutoName::guard() {
  if (settings::held(d, stop_keys)) return false;
  return visible();
}

bool AutoName::tick() {
  double now = clock();
  if (done) return true;
  if (now < next) return stage != "watch" || hits > 0;
  bool observed = false;
  if (stage == "watch") {
    next = now + poll_interval;
    if (!visible()) {
      hits = 0;
      return false;
    }
    hits += 1;
    if (hits < 2) return true;
    if (!submit) {
      done = true;
      return true;
    }
    stage = "field";
    observed = true;
  }
  // On the tick of the second sighting the dialog has just been verified;
  // only the stop keys are asked again.
  if (settings::held(d, stop_keys) || (!observed && !guard())) {
    throw ValueError(std::string(kStoreDialogChanged));
  }
  auto input_guard = [this] { return guard(); };
  if (stage == "field") {
    if (use_enter) {
      d.type_text(name, target.identity, input_guard);
      d.press_enter(target.identity, input_guard);
      done = true;
    } else {
      if (!cal.field) throw std::logic_error("store-name calibration has no field point");
      d.click(*cal.field, target.identity);
      stage = "type";
      next = clock() + 0.05;
    }
  } else if (stage == "type") {
    d.type_text(name, target.identity, input_guard);
    stage = "ok";
    next = clock() + 0.05;
  } else if (stage == "ok") {
    if (!cal.ok) throw std::logic_error("store-name calibration has no OK point");
    d.click(*cal.ok, target.identity);
    done = true;
  }
  return true;
}

}  // namespace corv::sessions

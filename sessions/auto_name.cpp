#include "sessions/auto_name.h"

#include <stdexcept>
#include <utility>

#include "core/errors.h"
#include "recognition/sample.h"
#include "sessions/dialog_check.h"
#include "settings/limits.h"
#include "settings/shortcuts.h"

namespace corv::sessions {

bool calibrated_dialog_visible(desktop::DesktopAdapter& desktop, const Target& target,
                               const settings::DialogCalibration& calibration) {
  if (desktop.foreground() != std::optional(target.identity)) return false;
  if (desktop.rect(target.identity.window) != target.rect) return false;
  if (!calibration.header) return false;
  return recognition::patch_match(calibration.sample, desktop.patch(*calibration.header));
}

AutoName::AutoName(desktop::DesktopAdapter& desktop, Target target, const settings::DialogCalibration& calibration,
                   std::string_view name, std::vector<int> stop_keys, Clock clock, NameInput input,
                   settings::Confirm confirm)
    : desktop_(desktop),
      target_(std::move(target)),
      calibration_(calibration),
      name_(settings::name_text(name)),
      stop_keys_(std::move(stop_keys)),
      clock_(std::move(clock)),
      input_(input),
      confirm_(confirm) {}

bool AutoName::visible() { return calibrated_dialog_visible(desktop_, target_, calibration_); }

void AutoName::reset() {
  stage_ = NameStage::watch;
  next_ = 0;
  hits_ = 0;
  done_ = false;
}

bool AutoName::guard() {
  if (settings::held(desktop_, stop_keys_)) return false;
  return visible();
}

bool AutoName::tick() {
  const double now = clock_();
  if (done_) return true;
  if (now < next_) return stage_ != NameStage::watch || hits_ > 0;
  bool just_seen = false;
  if (stage_ == NameStage::watch) {
    if (!watch(now)) return hits_ > 0;
    just_seen = true;
  }
  check_before_input(just_seen);
  enter_name();
  return true;
}

// One look for the dialog. True on the second sighting in a row of a dialog
// that is to be filled in; the stage is then "field".
bool AutoName::watch(double now) {
  next_ = now + poll_interval_;
  if (!visible()) {
    hits_ = 0;
    return false;
  }
  hits_ += 1;
  if (hits_ < 2) return false;
  if (input_ == NameInput::watch) {
    done_ = true;
    return false;
  }
  stage_ = NameStage::field;
  return true;
}

void AutoName::check_before_input(bool just_seen) {
  // On the tick of the second sighting the dialog has just been verified;
  // only the stop keys are asked again.
  if (settings::held(desktop_, stop_keys_) || (!just_seen && !guard())) {
    throw ValueError(std::string(kStoreDialogChanged));
  }
}

void AutoName::enter_name() {
  auto input_guard = [this] { return guard(); };
  switch (stage_) {
    case NameStage::field:
      if (confirm_ == settings::Confirm::enter) {
        desktop_.type_text(name_, target_.identity, input_guard);
        desktop_.press_enter(target_.identity, input_guard);
        done_ = true;
        return;
      }
      if (!calibration_.field) throw std::logic_error("store-name calibration has no field point");
      desktop_.click(*calibration_.field, target_.identity);
      stage_ = NameStage::type;
      next_ = clock_() + 0.05;
      return;
    case NameStage::type:
      desktop_.type_text(name_, target_.identity, input_guard);
      stage_ = NameStage::ok;
      next_ = clock_() + 0.05;
      return;
    case NameStage::ok:
      if (!calibration_.ok) throw std::logic_error("store-name calibration has no OK point");
      desktop_.click(*calibration_.ok, target_.identity);
      done_ = true;
      return;
    case NameStage::watch: return;
  }
}

}  // namespace corv::sessions

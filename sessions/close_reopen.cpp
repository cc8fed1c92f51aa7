#include "sessions/close_reopen.h"

#include <algorithm>
#include <string>

#include "core/errors.h"
#include "core/numeric.h"
#include "recognition/sample.h"
#include "settings/shortcuts.h"

namespace corv::sessions {

namespace {
constexpr recognition::DialogKind kCloseOnly[] = {recognition::DialogKind::close};
}  // namespace

CloseReopen::CloseReopen(desktop::DesktopAdapter& desktop, Target target, OwnerPoints owner, std::vector<int> stop_keys,
                         Clock clock, bool /*use_escape*/)
    : desktop_(desktop),
      target_(std::move(target)),
      owner_(owner),
      stop_keys_(std::move(stop_keys)),
      clock_(std::move(clock)) {
  open_samples_.emplace_back(owner_.button, desktop_.patch(owner_.button));
  open_samples_.emplace_back(owner_.sold, desktop_.patch(owner_.sold));
}

void CloseReopen::safe() {
  if (settings::held(desktop_, stop_keys_)) throw ValueError(std::string(kReopenEmergency));
  if (desktop_.foreground() != std::optional(target_.identity) ||
      desktop_.rect(target_.identity.window) != target_.rect) {
    throw ValueError(std::string(kReopenFocus));
  }
  if (desktop_.owner(target_.point) != std::optional(target_.identity)) {
    throw ValueError(std::string(kReopenPermitCovered));
  }
}

bool CloseReopen::matches(desktop::Point point, const desktop::PatchSample& saved) {
  return recognition::patch_match(saved, desktop_.patch(point));
}

recognition::ShopDialogMatch CloseReopen::find_confirmation() {
  const auto& r = target_.rect;
  int width = std::min(1000, r.right - r.left);
  int height = std::min(500, r.bottom - r.top);
  int x = r.left + static_cast<int>(floor_div(floor_div(r.right - r.left - width, 2), 8) * 8);
  int y = r.top + static_cast<int>(floor_div(floor_div(r.bottom - r.top - height, 2), 8) * 8);
  auto frame = desktop_.region(x, y, width, height);
  safe();
  recognition::ShopDialogMatch result;
  try {
    result = recognition::detect_shop_dialog(frame, kCloseOnly);
  } catch (const ValueError&) {
    // The whole-window frame already counts from the window's corner.
    return recognition::detect_shop_dialog(desktop_.frame(target_.identity), kCloseOnly);
  }
  result.header = {result.header.x + x - r.left, result.header.y + y - r.top};
  result.ok = {result.ok.x + x - r.left, result.ok.y + y - r.top};
  return result;
}

bool CloseReopen::closing_ui_visible() {
  std::vector<std::pair<desktop::Point, desktop::PatchSample>> samples = open_samples_;
  if (confirm_header_ && confirm_sample_) samples.emplace_back(*confirm_header_, *confirm_sample_);
  int min_x = samples[0].first.x, max_x = min_x, min_y = samples[0].first.y, max_y = min_y;
  for (const auto& [p, sample] : samples) {
    min_x = std::min(min_x, p.x);
    max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y);
    max_y = std::max(max_y, p.y);
  }
  int left = min_x - 55;
  int top = min_y - 9;
  auto frame = desktop_.region(left, top, max_x + 56 - left, max_y + 10 - top);
  safe();
  for (const auto& [p, sample] : samples) {
    auto live = desktop::sample_patch(frame, p.x - left, p.y - top);
    if (recognition::patch_match(sample, live)) return true;
  }
  return false;
}

bool CloseReopen::tick() {
  safe();
  const double now = clock_();
  if (now < next_) return false;
  switch (stage_) {
    case ReopenStage::begin: press_close_store(); return false;
    case ReopenStage::confirm: confirm(now); return false;
    case ReopenStage::closed: return await_closed(now);
  }
  throw ValueError(std::string(kReopenBadState));
}

// "begin": the store must still look as it did when the run was started.
void CloseReopen::press_close_store() {
  for (const auto& [point, sample] : open_samples_) {
    if (!matches(point, sample)) throw ValueError(std::string(kReopenControlsChanged));
  }
  desktop_.click(owner_.button, target_.identity);
  stage_ = ReopenStage::confirm;
  deadline_ = clock_() + 2.5;
  next_ = clock_() + 0.03;
  reason_ = kReopenWaitConfirm;
}

// "confirm": recognise the confirmation once, then click its OK when its
// message is unchanged 30 ms later.
void CloseReopen::confirm(double now) {
  if (now >= deadline_) throw ValueError(std::string(kReopenNotRecognized));
  if (!confirm_header_) {
    recognise_confirmation(now);
    return;
  }
  if (!matches(*confirm_header_, *confirm_sample_)) throw ValueError(std::string(kReopenChanged));
  safe();
  desktop_.click(*confirm_ok_, target_.identity);
  confirmed_at_ = clock_();
  stage_ = ReopenStage::closed;
  deadline_ = clock_() + 2.5;
  next_ = clock_() + 0.005;
  reason_ = kReopenConfirmed;
}

// Any value error of the search is a miss, retried 30 ms after the tick
// began.
void CloseReopen::recognise_confirmation(double now) {
  recognition::ShopDialogMatch result;
  try {
    result = find_confirmation();
  } catch (const ValueError&) {
    next_ = now + 0.03;
    return;
  }
  const int left = target_.rect.left, top = target_.rect.top;
  confirm_header_ = desktop::Point{left + result.header.x, top + result.header.y};
  confirm_ok_ = desktop::Point{left + result.ok.x, top + result.ok.y};
  confirm_sample_ = desktop_.patch(*confirm_header_);
  if (!recognition::distinctive_patch(*confirm_sample_)) throw ValueError(std::string(kReopenUnclear));
  next_ = clock_() + 0.03;
}

// "closed": true on the second empty check in a row.
bool CloseReopen::await_closed(double now) {
  if (now >= deadline_) throw ValueError(std::string(kReopenNotClosed));
  const bool visible = closing_ui_visible();
  if (clock_() >= deadline_) throw ValueError(std::string(kReopenTooLong));
  if (visible) {
    closed_hits_ = 0;
    next_ = clock_() + 0.005;
    return false;
  }
  closed_hits_ += 1;
  if (closed_hits_ < 2) {
    next_ = clock_() + 0.005;
    return false;
  }
  reason_ = kReopenClosed;
  return true;
}

}  // namespace corv::sessions

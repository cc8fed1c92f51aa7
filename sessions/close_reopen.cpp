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

CloseReopen::CloseReopen(desktop::DesktopAdapter& desktop, Target target_, OwnerPoints owner_,
                         std::vector<int> stop_keys_, Clock clock_, bool /*use_escape*/)
    : d(desktop),
      target(std::move(target_)),
      owner(owner_),
      stop_keys(std::move(stop_keys_)),
      clock(std::move(clock_)) {
  open_samples.emplace_back(owner.button, d.patch(owner.button));
  open_samples.emplace_back(owner.sold, d.patch(owner.sold));
}

void CloseReopen::safe() {
  if (settings::held(d, stop_keys)) throw ValueError(std::string(kReopenEmergency));
  if (d.foreground() != std::optional(target.identity) || d.rect(target.identity.window) != target.rect) {
    throw ValueError(std::string(kReopenFocus));
  }
  if (d.owner(target.point) != std::optional(target.identity)) {
    throw ValueError(std::string(kReopenPermitCovered));
  }
}

bool CloseReopen::matches(desktop::Point point, const desktop::PatchSample& saved) {
  return recognition::patch_match(saved, d.patch(point));
}

recognition::ShopDialogMatch CloseReopen::find_confirmation() {
  const auto& r = target.rect;
  int width = std::min(1000, r.right - r.left);
  int height = std::min(500, r.bottom - r.top);
  int x = r.left + static_cast<int>(floor_div(floor_div(r.right - r.left - width, 2), 8) * 8);
  int y = r.top + static_cast<int>(floor_div(floor_div(r.bottom - r.top - height, 2), 8) * 8);
  auto frame = d.region(x, y, width, height);
  safe();
  recognition::ShopDialogMatch result;
  try {
    result = recognition::detect_shop_dialog(frame, kCloseOnly);
  } catch (const ValueError&) {
    // The whole-window frame already counts from the window's corner.
    return recognition::detect_shop_dialog(d.frame(target.identity), kCloseOnly);
  }
  result.header = {result.header.x + x - r.left, result.header.y + y - r.top};
  result.ok = {result.ok.x + x - r.left, result.ok.y + y - r.top};
  return result;
}

bool CloseReopen::closing_ui_visible() {
  std::vector<std::pair<desktop::Point, desktop::PatchSample>> samples = open_samples;
  if (confirm_header && confirm_sample) samples.emplace_back(*confirm_header, *confirm_sample);
  int min_x = samples[0].first.x, max_x = min_x, min_y = samples[0].first.y, max_y = min_y;
  for (const auto& [p, sample] : samples) {
    min_x = std::min(min_x, p.x);
    max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y);
    max_y = std::max(max_y, p.y);
  }
  int left = min_x - 55;
  int top = min_y - 9;
  auto frame = d.region(left, top, max_x + 56 - left, max_y + 10 - top);
  safe();
  for (const auto& [p, sample] : samples) {
    auto live = desktop::sample_patch(frame, p.x - left, p.y - top);
    if (recognition::patch_match(sample, live)) return true;
  }
  return false;
}

bool CloseReopen::tick() {
  safe();
  double now = clock();
  if (now < next) return false;

  if (stage == "begin") {
    for (const auto& [point, sample] : open_samples) {
      if (!matches(point, sample)) throw ValueError(std::string(kReopenControlsChanged));
    }
    d.click(owner.button, target.identity);
    stage = "confirm";
    deadline = clock() + 2.5;
    next = clock() + 0.03;
    reason = kReopenWaitConfirm;
    return false;
  }

  if (stage == "confirm") {
    if (now >= deadline) throw ValueError(std::string(kReopenNotRecognized));
    if (!confirm_header) {
      recognition::ShopDialogMatch result;
      try {
        result = find_confirmation();
      } catch (const ValueError&) {
        next = now + 0.03;
        return false;
      }
      int left = target.rect.left, top = target.rect.top;
      confirm_header = desktop::Point{left + result.header.x, top + result.header.y};
      confirm_ok = desktop::Point{left + result.ok.x, top + result.ok.y};
      confirm_sample = d.patch(*confirm_header);
      if (!recognition::distinctive_patch(*confirm_sample)) throw ValueError(std::string(kReopenUnclear));
      next = clock() + 0.03;
      return false;
    }
    if (!matches(*confirm_header, *confirm_sample)) throw ValueError(std::string(kReopenChanged));
    safe();
    d.click(*confirm_ok, target.identity);
    confirmed_at = clock();
    stage = "closed";
    deadline = clock() + 2.5;
    next = clock() + 0.005;
    reason = kReopenConfirmed;
    return false;
  }

  if (stage == "closed") {
    if (now >= deadline) throw ValueError(std::string(kReopenNotClosed));
    bool visible = closing_ui_visible();
    if (clock() >= deadline) throw ValueError(std::string(kReopenTooLong));
    if (visible) {
      closed_hits = 0;
      next = clock() + 0.005;
      return false;
    }
    closed_hits += 1;
    if (closed_hits < 2) {
      next = clock() + 0.005;
      return false;
    }
    reason = kReopenClosed;
    return true;
  }

  throw ValueError(std::string(kReopenBadState));
}

}  // namespace corv::sessions

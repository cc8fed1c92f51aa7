#include "sessions/relist_loop.h"

#include <array>
#include <cstdlib>
#include <string>

#include "core/errors.h"
#include "recognition/errors.h"
#include "recognition/finders.h"
#include "recognition/readback.h"
#include "recognition/sample.h"
#include "sessions/click_session.h"
#include "settings/shortcuts.h"

namespace corv::sessions {

using settings::LoopKey;

namespace {

desktop::Point shifted(desktop::Point p, int dx, int dy) { return {p.x + dx, p.y + dy}; }

SalePoints sale_points_of(const recognition::SaleDialogMatch& m, int dx, int dy) {
  return {shifted(m.quantity, dx, dy), shifted(m.price, dx, dy), shifted(m.ok, dx, dy), shifted(m.header, dx, dy)};
}

const Target& running_target(const ClickSession& session) {
  if (!session.target()) throw std::logic_error("the relisting loop is built for a started run");
  return *session.target();
}

}  // namespace

RelistLoop::RelistLoop(ClickSession& session, const settings::LoopSettings& config)
    : session_(session), desktop_(session.desktop()), target_(running_target(session)), clock_(session.clock()) {
  // A copy of its own: later edits of the caller's record never reach a
  // running loop.
  config_ = settings::validate_loop_settings(config, true, target_.rect);
  permit_sample_ = desktop_.patch(target_.point);
  if (!matches(LoopKey::cash)) throw ValueError(std::string(kLoopSelectCash));
}

const settings::LoopCapture& RelistLoop::capture(LoopKey key) const {
  const settings::LoopCapture* found = config_.capture(key);
  if (!found) throw std::logic_error("relisting capture missing: " + std::string(settings::loop_key_name(key)));
  return *found;
}

bool RelistLoop::safe() {
  session_.check_target();
  if (!session_.active() || settings::held(desktop_, session_.stop_keys())) {
    throw ValueError(std::string(kLoopStoppedByUser));
  }
  if (desktop_.owner(capture(LoopKey::open).point) != std::optional(target_.identity)) {
    throw ValueError(std::string(kLoopAreaCovered));
  }
  for (const auto& modifier : settings::MODIFIERS) {
    if (modifier.code == 17 && selecting_) continue;
    if (desktop_.pressed(modifier.code)) throw ValueError(std::string(kLoopModifiers));
  }
  return true;
}

std::vector<desktop::Rgb> RelistLoop::pixels(LoopKey key) {
  auto p = capture(key).point;
  if (key != LoopKey::item) {
    auto patch = desktop_.patch(p);
    return {patch.begin(), patch.end()};
  }
  auto frame = desktop_.region(p.x - 10, p.y - 10, 20, 20);
  std::vector<desktop::Rgb> out;
  out.reserve(400);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) out.push_back(frame.pixel(x, y));
  }
  return out;
}

bool RelistLoop::matches(LoopKey key) {
  auto observed = pixels(key);
  const auto& saved = capture(key).sample;
  if (key != LoopKey::item) return recognition::patch_match(saved, observed);
  if (saved.size() != 400 || observed.size() != 400) return false;
  int good = 0;
  for (std::size_t i = 0; i < 400; ++i) {
    if (std::abs(saved[i].r - observed[i].r) <= 12 && std::abs(saved[i].g - observed[i].g) <= 12 &&
        std::abs(saved[i].b - observed[i].b) <= 12) {
      ++good;
    }
  }
  return good >= 396;
}

void RelistLoop::click(LoopKey key) {
  safe();
  auto point = capture(key).point;
  if (desktop_.owner(point) != std::optional(target_.identity)) {
    throw ValueError(std::string(kLoopControlCovered));
  }
  desktop_.click(point, target_.identity);
}

void RelistLoop::advance(RelistStage stage, double delay, double timeout) {
  stage_ = stage;
  next_ = clock_() + delay;
  deadline_ = clock_() + timeout;
  hits_ = 0;
}

recognition::OwnerStoreMatch RelistLoop::owner(const desktop::ScreenFrame& frame) {
  auto result = recognition::detect_owner_store(frame);
  auto close = shifted(result.button, target_.rect.left, target_.rect.top);
  auto sold = shifted(result.sold, target_.rect.left, target_.rect.top);
  auto p = capture(LoopKey::open).point;
  if (std::abs(p.x - close.x) > 20 || !(sold.y < p.y && p.y < close.y)) {
    throw ValueError(std::string(kLoopOwnerMoved));
  }
  return result;
}

void RelistLoop::begin() {
  safe();
  owner(desktop_.frame(target_.identity));
  if (!matches(LoopKey::open)) throw ValueError(std::string(kLoopNotSetup));
  advance(RelistStage::etc);
}

bool RelistLoop::disabled_open(const desktop::ScreenFrame& frame) {
  auto p = capture(LoopKey::open).point;
  auto px = frame.pixel(p.x - target_.rect.left, p.y - target_.rect.top + 7);
  int lo = std::min({px.r, px.g, px.b});
  int hi = std::max({px.r, px.g, px.b});
  return 110 <= lo && hi <= 230 && hi - lo < 20;
}

SalePoints RelistLoop::sale() {
  safe();
  auto result = recognition::detect_sale_dialog(desktop_.frame(target_.identity));
  return sale_points_of(result, target_.rect.left, target_.rect.top);
}

bool RelistLoop::sale_guard() {
  try {
    safe();
    return sale_points_ && sale() == *sale_points_;
  } catch (const ValueError&) {
    return false;
  } catch (const OsError&) {
    return false;
  }
}

bool RelistLoop::open_guard() {
  try {
    safe();
    return matches(LoopKey::confirm_header);
  } catch (const ValueError&) {
    return false;
  } catch (const OsError&) {
    return false;
  }
}

bool RelistLoop::watch_visible(const desktop::ScreenFrame& frame) {
  for (const auto& [p, sample] : watch_samples_) {
    if (recognition::patch_match(sample, desktop::sample_patch(frame, p.x, p.y))) return true;
  }
  return false;
}

bool RelistLoop::read_back(const desktop::ScreenFrame& frame, const SalePoints& points) {
  double scale = static_cast<double>(points.price.y - points.quantity.y) / 28.0;
  const settings::SaleReference& reference = *config_.sale_reference;
  for (const auto& [expected, point] :
       {std::pair{&reference.quantity_mask, points.quantity}, std::pair{&reference.price_mask, points.price}}) {
    if (!recognition::sale_mask_matches(*expected, recognition::sale_field_mask(frame, point, scale))) {
      return false;
    }
  }
  return true;
}

void RelistLoop::store_check() { owner(desktop_.frame(target_.identity)); }

bool RelistLoop::tick(std::string& status) {
  safe();
  const double now = clock_();
  if (now < next_) return false;
  if (stage_ != RelistStage::watch && stage_ != RelistStage::capture && now >= deadline_) {
    throw ValueError(std::string(kLoopTimedOutPrefix) + std::string(stage_name(stage_)) +
                     std::string(kLoopTimedOutSuffix));
  }
  status = std::string(kLoopStatusPrefix) + std::string(stage_name(stage_)) + std::string(kLoopStatusMiddle) +
           std::to_string(cycles_) + ".";
  next_ = now + 0.03;
  return step();
}

bool RelistLoop::step() {
  switch (stage_) {
    case RelistStage::capture: return false;
    case RelistStage::etc: select_etc(); return false;
    case RelistStage::item: click_item(); return false;
    case RelistStage::item_second: second_item_click(); return false;
    case RelistStage::sale: await_sale(); return false;
    case RelistStage::quantity:
    case RelistStage::price: enter_field(stage_); return false;
    case RelistStage::sale_ok: confirm_listing(); return false;
    case RelistStage::listed: select_cash(); return false;
    case RelistStage::cash: open_store(); return false;
    case RelistStage::confirm: confirm_opening(); return false;
    case RelistStage::opened: verify_opened(); return false;
    case RelistStage::watch: return watch_store();
  }
  return false;
}

void RelistLoop::select_etc() {
  store_check();
  click(LoopKey::etc);
  advance(RelistStage::item);
}

void RelistLoop::click_item() {
  if (!matches(LoopKey::etc)) return;
  if (!matches(LoopKey::item)) throw ValueError(std::string(kLoopItemMissing));
  store_check();
  click(LoopKey::item);
  item_click_at_ = clock_();
  advance(RelistStage::item_second, 0.02);
}

// The game may open TO SELL on the first click already; otherwise the
// second click completes the double-click, within 0.25 s of the first.
void RelistLoop::second_item_click() {
  try {
    sale_points_ = sale();
    advance(RelistStage::quantity);
    return;
  } catch (const recognition::NoUniqueMatchError&) {
  }
  if (!matches(LoopKey::item)) throw ValueError(std::string(kLoopItemChanged));
  if (clock_() - *item_click_at_ > 0.25) throw ValueError(std::string(kLoopLateClick));
  click(LoopKey::item);
  advance(RelistStage::sale);
}

void RelistLoop::await_sale() {
  try {
    sale_points_ = sale();
  } catch (const recognition::NoUniqueMatchError&) {
    return;
  }
  advance(RelistStage::quantity);
}

void RelistLoop::enter_field(RelistStage field) {
  const bool quantity = field == RelistStage::quantity;
  if (!sale_guard()) throw ValueError(std::string(kLoopDialogChangedEntry));
  desktop_.click(quantity ? sale_points_->quantity : sale_points_->price, target_.identity);
  auto guard = [this] { return sale_guard(); };
  static constexpr std::array<int, 2> kSelectAll = {29, 30};
  selecting_ = true;
  try {
    desktop_.press_scans(kSelectAll, target_.identity, guard);
  } catch (...) {
    selecting_ = false;
    throw;
  }
  selecting_ = false;
  desktop_.type_text(quantity ? config_.quantity : config_.price, target_.identity, guard);
  advance(quantity ? RelistStage::price : RelistStage::sale_ok);
}

void RelistLoop::confirm_listing() {
  if (!sale_guard()) throw ValueError(std::string(kLoopSaleChanged));
  auto frame = desktop_.frame(target_.identity);
  auto found = recognition::detect_sale_dialog(frame);
  SalePoints points = sale_points_of(found, 0, 0);
  if (sale_points_of(found, target_.rect.left, target_.rect.top) != *sale_points_) {
    throw ValueError(std::string(kLoopDialogMoved));
  }
  if (!read_back(frame, points)) throw ValueError(std::string(kLoopReadback));
  safe();
  desktop_.click(sale_points_->ok, target_.identity);
  advance(RelistStage::listed);
}

// Waits for TO SELL to close and the own store to show again.
void RelistLoop::select_cash() {
  auto frame = desktop_.frame(target_.identity);
  try {
    recognition::detect_sale_dialog(frame);
    return;
  } catch (const recognition::NoUniqueMatchError&) {
  }
  if (!recognition::dialog_panels(frame).empty()) throw ValueError(std::string(kLoopUnknownAfterListing));
  try {
    owner(frame);
  } catch (const ValueError&) {
    return;
  }
  click(LoopKey::cash);
  advance(RelistStage::cash);
}

void RelistLoop::open_store() {
  if (!matches(LoopKey::cash)) return;
  store_check();
  if (!matches(LoopKey::open)) throw ValueError(std::string(kLoopOpenChanged));
  click(LoopKey::open);
  advance(config_.confirm ? RelistStage::confirm : RelistStage::opened, 0.04, 5);
}

// The opening confirmation, seen on two tests in a row and once more just
// before its OK.
void RelistLoop::confirm_opening() {
  if (!open_guard()) {
    hits_ = 0;
    return;
  }
  hits_ += 1;
  if (hits_ < 2) return;
  if (!open_guard()) {
    hits_ = 0;
    return;
  }
  click(LoopKey::confirm_ok);
  advance(RelistStage::opened, 0.04, 5);
}

// The store counts as open once Open Store shows greyed out on two tests in
// a row; the frame of the second gives the samples the watch looks for.
void RelistLoop::verify_opened() {
  auto frame = desktop_.frame(target_.identity);
  recognition::OwnerStoreMatch found;
  try {
    found = owner(frame);
  } catch (const ValueError&) {
    return;
  }
  if (!recognition::dialog_panels(frame).empty()) return;
  if (matches(LoopKey::open) || (config_.confirm && matches(LoopKey::confirm_header)) || !disabled_open(frame)) {
    hits_ = 0;
    return;
  }
  hits_ += 1;
  if (hits_ < 2) return;
  watch_samples_.clear();
  watch_samples_.emplace_back(found.button, desktop::sample_patch(frame, found.button.x, found.button.y));
  watch_samples_.emplace_back(found.sold, desktop::sample_patch(frame, found.sold.x, found.sold.y));
  cycles_ += 1;
  advance(RelistStage::watch);
}

// True on the second test in a row that finds the store gone with the Cash
// tab and the permit as captured.
bool RelistLoop::watch_store() {
  auto frame = desktop_.frame(target_.identity);
  if (!recognition::dialog_panels(frame).empty()) throw ValueError(std::string(kLoopUnknownWatching));
  bool store_seen = false;
  try {
    owner(frame);
    store_seen = true;
  } catch (const recognition::NoUniqueMatchError&) {
  }
  if (store_seen) {
    hits_ = 0;
    if (matches(LoopKey::open)) throw ValueError(std::string(kLoopSetupVisible));
    return false;
  }
  if (watch_visible(frame)) throw ValueError(std::string(kLoopControlsRemain));
  if (!matches(LoopKey::cash) || !recognition::patch_match(permit_sample_, desktop_.patch(target_.point))) {
    throw ValueError(std::string(kLoopNotVerified));
  }
  hits_ += 1;
  if (hits_ < 2) return false;
  stage_ = RelistStage::capture;
  hits_ = 0;
  return true;
}

}  // namespace corv::sessions

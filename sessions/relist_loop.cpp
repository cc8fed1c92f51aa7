#include "sessions/relist_loop.h"

#include <array>
#include <cstdlib>
#include <string>

#include "core/errors.h"
#include "recognition/finders.h"
#include "recognition/sample.h"
#include "recognition/readback.h"
#include "sessions/click_session.h"
#include "core/json.h"
#include "settings/shortcuts.h"

namespace corv::sessions {

namespace {

bool contains(const std::exception& e, std::string_view words) {
  return std::string_view(e.what()).find(words) != std::string_view::npos;
}

desktop::Point shifted(desktop::Point p, int dx, int dy) { return {p.x + dx, p.y + dy}; }

SalePoints sale_points_of(const recognition::SaleDialogMatch& m, int dx, int dy) {
  return {shifted(m.quantity, dx, dy), shifted(m.price, dx, dy), shifted(m.ok, dx, dy),
          shifted(m.header, dx, dy)};
}

desktop::Point json_point(const Json& value) {
  return {value.at(0).get<int>(), value.at(1).get<int>()};
}

}  // namespace

RelistLoop::RelistLoop(ClickSession& session, const settings::LoopSettings& config_)
    : s(session), d(session.desktop), target(*session.target), clock(session.clock) {
  const auto& valid = settings::validate_loop_settings(config_, true, target.rect);
  // A copy through the written form: later edits of the caller's record
  // never reach a running loop.
  config = *read_json(write_json(valid));
  for (const auto& [key, value] : config.at("captures").items()) {
    LoopCapture capture{json_point(value.at("point")), {}};
    for (const auto& rgb : value.at("sample")) {
      capture.sample.push_back({rgb.at(0).get<int>(), rgb.at(1).get<int>(), rgb.at(2).get<int>()});
    }
    c.emplace(key, std::move(capture));
  }
  permit_sample = d.patch(target.point);
  if (!matches("cash")) throw ValueError(std::string(kLoopSelectCash));
}

const LoopCapture& RelistLoop::capture(std::string_view key) const {
  auto it = c.find(key);
  if (it == c.end()) throw std::logic_error("relisting capture missing: " + std::string(key));
  return it->second;
}

bool RelistLoop::safe() {
  s.check_target();
  if (!s.active || settings::held(d, s.stop_keys)) throw ValueError(std::string(kLoopStoppedByUser));
  if (d.owner(capture("open").point) != std::optional(target.identity)) {
    throw ValueError(std::string(kLoopAreaCovered));
  }
  for (const auto& modifier : settings::MODIFIERS) {
    if (modifier.code == 17 && selecting) continue;
    if (d.pressed(modifier.code)) throw ValueError(std::string(kLoopModifiers));
  }
  return true;
}

std::vector<desktop::Rgb> RelistLoop::pixels(std::string_view key) {
  auto p = capture(key).point;
  if (key != "item") {
    auto patch = d.patch(p);
    return {patch.begin(), patch.end()};
  }
  auto frame = d.region(p.x - 10, p.y - 10, 20, 20);
  std::vector<desktop::Rgb> out;
  out.reserve(400);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) out.push_back(frame.pixel(x, y));
  }
  return out;
}

bool RelistLoop::matches(std::string_view key) {
  auto observed = pixels(key);
  const auto& saved = capture(key).sample;
  if (key != "item") return recognition::patch_match(saved, observed);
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

void RelistLoop::click(std::string_view key) {
  safe();
  auto point = capture(key).point;
  if (d.owner(point) != std::optional(target.identity)) throw ValueError(std::string(kLoopControlCovered));
  d.click(point, target.identity);
}

void RelistLoop::advance(std::string_view stage_, double delay, double timeout) {
  stage = stage_;
  next = clock() + delay;
  deadline = clock() + timeout;
  hits = 0;
}

recognition::OwnerStoreMatch RelistLoop::owner(const desktop::ScreenFrame& frame) {
  auto result = recognition::detect_owner_store(frame);
  auto close = shifted(result.button, target.rect.left, target.rect.top);
  auto sold = shifted(result.sold, target.rect.left, target.rect.top);
  auto p = capture("open").point;
  if (std::abs(p.x - close.x) > 20 || !(sold.y < p.y && p.y < close.y)) {
    throw ValueError(std::string(kLoopOwnerMoved));
  }
  return result;
}

void RelistLoop::begin() {
  safe();
  owner(d.frame(target.identity));
  if (!matches("open")) throw ValueError(std::string(kLoopNotSetup));
  advance("etc");
}

bool RelistLoop::disabled_open(const desktop::ScreenFrame& frame) {
  auto p = capture("open").point;
  auto px = frame.pixel(p.x - target.rect.left, p.y - target.rect.top + 7);
  int lo = std::min({px.r, px.g, px.b});
  int hi = std::max({px.r, px.g, px.b});
  return 110 <= lo && hi <= 230 && hi - lo < 20;
}

SalePoints RelistLoop::sale() {
  safe();
  auto result = recognition::detect_sale_dialog(d.frame(target.identity));
  return sale_points_of(result, target.rect.left, target.rect.top);
}

bool RelistLoop::sale_guard() {
  try {
    safe();
    return sale_points && sale() == *sale_points;
  } catch (const ValueError&) {
    return false;
  } catch (const OsError&) {
    return false;
  }
}

bool RelistLoop::open_guard() {
  try {
    safe();
    return matches("confirm_header");
  } catch (const ValueError&) {
    return false;
  } catch (const OsError&) {
    return false;
  }
}

bool RelistLoop::watch_visible(const desktop::ScreenFrame& frame) {
  for (const auto& [p, sample] : watch_samples) {
    if (recognition::patch_match(sample, desktop::sample_patch(frame, p.x, p.y))) return true;
  }
  return false;
}

bool RelistLoop::read_back(const desktop::ScreenFrame& frame, const SalePoints& points) {
  double scale = static_cast<double>(points.price.y - points.quantity.y) / 28.0;
  const auto& reference = config.at("sale_reference");
  for (auto [name, point] : {std::pair{"quantity", points.quantity}, std::pair{"price", points.price}}) {
    auto expected = reference.at(std::string(name) + "_mask").get<std::string>();
    if (!recognition::sale_mask_matches(expected, recognition::sale_field_mask(frame, point, scale))) {
      return false;
    }
  }
  return true;
}

void RelistLoop::store_check() { owner(d.frame(target.identity)); }

void RelistLoop::enter_field(std::string_view name) {
  if (!sale_guard()) throw ValueError(std::string(kLoopDialogChangedEntry));
  auto point = name == "quantity" ? sale_points->quantity : sale_points->price;
  d.click(point, target.identity);
  auto guard = [this] { return sale_guard(); };
  static constexpr std::array<int, 2> kSelectAll = {29, 30};
  selecting = true;
  try {
    d.press_scans(kSelectAll, target.identity, guard);
  } catch (...) {
    selecting = false;
    throw;
  }
  selecting = false;
  d.type_text(config.at(std::string(name)).get<std::string>(), target.identity, guard);
  advance(name == "quantity" ? "price" : "sale_ok");
}

bool RelistLoop::tick() {
  safe();
  double now = clock();
  if (now < next) return false;
  if (stage != "watch" && stage != "capture" && now >= deadline) {
    throw ValueError(std::string(kLoopTimedOutPrefix) + stage + std::string(kLoopTimedOutSuffix));
  }
  s.reason = std::string(kLoopStatusPrefix) + stage + std::string(kLoopStatusMiddle) +
             std::to_string(cycles) + ".";
  next = now + 0.03;
  return step(now);
}

bool RelistLoop::step(double /*now*/) {
  if (stage == "etc") {
    store_check();
    click("etc");
    advance("item");
    return false;
  }

  if (stage == "item") {
    if (!matches("etc")) return false;
    if (!matches("item")) throw ValueError(std::string(kLoopItemMissing));
    store_check();
    click("item");
    item_click_at = clock();
    advance("item_second", 0.02);
    return false;
  }

  if (stage == "item_second") {
    try {
      sale_points = sale();
      advance("quantity");
      return false;
    } catch (const ValueError& e) {
      if (!contains(e, kNoUniqueSale)) throw;
    }
    if (!matches("item")) throw ValueError(std::string(kLoopItemChanged));
    if (clock() - *item_click_at > 0.25) throw ValueError(std::string(kLoopLateClick));
    click("item");
    advance("sale");
    return false;
  }

  if (stage == "sale") {
    try {
      sale_points = sale();
    } catch (const ValueError& e) {
      if (contains(e, kNoUniqueSale)) return false;
      throw;
    }
    advance("quantity");
    return false;
  }

  if (stage == "quantity" || stage == "price") {
    enter_field(stage);
    return false;
  }

  if (stage == "sale_ok") {
    if (!sale_guard()) throw ValueError(std::string(kLoopSaleChanged));
    auto frame = d.frame(target.identity);
    auto found = recognition::detect_sale_dialog(frame);
    SalePoints points = sale_points_of(found, 0, 0);
    if (sale_points_of(found, target.rect.left, target.rect.top) != *sale_points) {
      throw ValueError(std::string(kLoopDialogMoved));
    }
    if (!read_back(frame, points)) throw ValueError(std::string(kLoopReadback));
    safe();
    d.click(sale_points->ok, target.identity);
    advance("listed");
    return false;
  }

  if (stage == "listed") {
    auto frame = d.frame(target.identity);
    try {
      recognition::detect_sale_dialog(frame);
      return false;
    } catch (const ValueError& e) {
      if (!contains(e, kNoUniqueSale)) throw;
    }
    if (!recognition::dialog_panels(frame).empty()) throw ValueError(std::string(kLoopUnknownAfterListing));
    try {
      owner(frame);
    } catch (const ValueError&) {
      return false;
    }
    click("cash");
    advance("cash");
    return false;
  }

  if (stage == "cash") {
    if (!matches("cash")) return false;
    store_check();
    if (!matches("open")) throw ValueError(std::string(kLoopOpenChanged));
    click("open");
    advance(config.at("confirm").get<bool>() ? "confirm" : "opened", 0.04, 5);
    return false;
  }

  if (stage == "confirm") {
    if (!open_guard()) {
      hits = 0;
      return false;
    }
    hits += 1;
    if (hits < 2) return false;
    if (!open_guard()) {
      hits = 0;
      return false;
    }
    click("confirm_ok");
    advance("opened", 0.04, 5);
    return false;
  }

  if (stage == "opened") {
    auto frame = d.frame(target.identity);
    recognition::OwnerStoreMatch found;
    try {
      found = owner(frame);
    } catch (const ValueError&) {
      return false;
    }
    if (!recognition::dialog_panels(frame).empty()) return false;
    if (matches("open")) {
      hits = 0;
      return false;
    }
    if (config.at("confirm").get<bool>() && matches("confirm_header")) {
      hits = 0;
      return false;
    }
    if (!disabled_open(frame)) {
      hits = 0;
      return false;
    }
    hits += 1;
    if (hits < 2) return false;
    watch_samples.clear();
    watch_samples.emplace_back(found.button, desktop::sample_patch(frame, found.button.x, found.button.y));
    watch_samples.emplace_back(found.sold, desktop::sample_patch(frame, found.sold.x, found.sold.y));
    cycles += 1;
    advance("watch");
    return false;
  }

  if (stage == "watch") {
    auto frame = d.frame(target.identity);
    if (!recognition::dialog_panels(frame).empty()) throw ValueError(std::string(kLoopUnknownWatching));
    bool store_seen = false;
    try {
      owner(frame);
      store_seen = true;
    } catch (const ValueError& e) {
      if (!contains(e, kNoUniqueOwner)) throw;
    }
    if (store_seen) {
      hits = 0;
      if (matches("open")) throw ValueError(std::string(kLoopSetupVisible));
      return false;
    }
    if (watch_visible(frame)) throw ValueError(std::string(kLoopControlsRemain));
    if (!matches("cash") || !recognition::patch_match(permit_sample, d.patch(target.point))) {
      throw ValueError(std::string(kLoopNotVerified));
    }
    hits += 1;
    if (hits < 2) return false;
    stage = "capture";
    hits = 0;
    return true;
  }

  return false;
}

}  // namespace corv::sessions

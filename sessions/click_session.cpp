#include "sessions/click_session.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <random>

#include "core/errors.h"
#include "core/numeric.h"
#include "recognition/owner_store.h"
#include "sessions/auto_name.h"
#include "sessions/auto_retry.h"
#include "sessions/close_reopen.h"
#include "sessions/relist_loop.h"
#include "settings/limits.h"
#include "settings/shortcuts.h"

namespace corv::sessions {

double monotonic_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

namespace {

std::mt19937_64& generator() {
  static std::mt19937_64 gen{std::random_device{}()};
  return gen;
}

long long system_pick_break(long long low, long long high) {
  return std::uniform_int_distribution<long long>(low, high)(generator());
}

double system_pick_rate(double low, double high) {
  // uniform_real_distribution excludes its upper bound and requires
  // low < high; the pick includes both bounds and allows them to be equal.
  if (!(low < high)) return low;
  double u = std::uniform_real_distribution<double>(0.0, 1.0)(generator());
  return low + (high - low) * u;
}

std::vector<int> default_stop_keys() {
  auto hotkey = settings::parse_hotkey(settings::DEFAULT_SHORTCUTS[1]);
  return {hotkey.keys.begin(), hotkey.keys.end()};
}

}  // namespace

ClickSession::ClickSession(desktop::DesktopAdapter& desktop_, Clock clock_)
    : desktop(desktop_),
      clock(std::move(clock_)),
      stop_keys(default_stop_keys()),
      pick_break(system_pick_break),
      pick_rate(system_pick_rate) {}

ClickSession::~ClickSession() = default;

bool ClickSession::modifier_down() {
  for (const auto& modifier : settings::MODIFIERS) {
    if (desktop.pressed(modifier.code)) return true;
  }
  return false;
}

void ClickSession::start(std::optional<Target> target_, const LimitValue& rate_,
                         const LimitValue& seconds_, std::optional<long long> click_limit_,
                         const std::optional<settings::BreakConfig>& break_config_) {
  release_pickup();
  auto [rate, seconds] = settings::limits(rate_, seconds_);
  settings::BreakConfig config = break_config_ ? *break_config_ : settings::BreakConfig{};
  config.validate();
  if (config.enabled && config.slow_enabled) {
    double minimum = config.vary_enabled ? config.rate_min.value() : rate;
    if (config.slow_rate > minimum) throw ValueError(std::string(kBreakTooFast));
  }
  if (!target_) throw ValueError(std::string(kNoTarget));
  target = std::move(target_);
  check_target();

  base_rate = current_rate = rate;
  speed_next = 0;
  speed_phase.reset();
  period = 1.0 / rate;
  pair_gap = std::min(0.04, period / 2);
  until = clock() + seconds;
  next = 0;
  second = false;
  count = 0;
  started = clock();
  active = true;
  reason = kClicking;
  click_limit = click_limit_;
  until_success = false;
  auto_name.reset();
  auto_retry.reset();
  name_result_deadline = name_result_next = 0;
  owner_hits = 0;
  reopen.reset();
  pickup_mode = false;
  restock_mode = false;
  restock_fast_until = 0;
  first_reopen_pair = false;
  restock_events.clear();
  loop.reset();
  break_config = config;
  break_until = 0;
  next_break = config.enabled ? pick_break(config.click_min, config.click_max) : 0;
}

void ClickSession::start_pickup(std::optional<Target> target_, const LimitValue& rate) {
  start(std::move(target_), rate, LimitValue(120.0));
  pickup_mode = true;
  until_success = true;
  reason = kPickupRunning;
}

void ClickSession::check_target() {
  if (!target) throw ValueError(std::string(kNoTarget));
  if (desktop.foreground() != std::optional(target->identity)) throw ValueError(std::string(kFocusGame));
  if (desktop.rect(target->identity.window) != target->rect) throw ValueError(std::string(kWindowMoved));
  if (desktop.owner(target->point) != std::optional(target->identity)) {
    throw ValueError(std::string(kPermitCovered));
  }
}

bool ClickSession::pickup_guard() {
  check_target();
  if (settings::held(desktop, stop_keys)) return false;
  return !modifier_down();
}

void ClickSession::release_pickup() {
  if (!pickup_down) return;
  // A release edge is sent whatever the focus; the adapter asks the guard
  // only for a press.
  desktop.pickup_key(false, target ? target->identity : desktop::WindowIdentity{},
                     [this] { return pickup_guard(); });
  pickup_down = false;
}

void ClickSession::stop(std::string_view reason_view) {
  // A caller may pass the session's own status, which is rewritten below.
  const std::string reason_(reason_view);
  bool was_active = active;
  active = false;
  reason = reason_;
  break_until = 0;
  try {
    release_pickup();
  } catch (...) {
    try {
      release_pickup();
    } catch (...) {
      reason = reason_ + std::string(kReleaseZ);
    }
  }
  if (was_active && on_stop) {
    try {
      on_stop(reason_);
    } catch (...) {
      // The stop recorder must never keep a run alive.
    }
  }
}

void ClickSession::tick() {
  if (!active) return;
  try {
    step();
  } catch (const std::exception& e) {
    stop(e.what());
  } catch (...) {
    stop(kUnexpectedError);
  }
}

void ClickSession::begin_restock() {
  restock_mode = true;
  first_reopen_pair = true;
  restock_fast_until = clock() + 2;
}

void ClickSession::step() {
  if (settings::held(desktop, stop_keys)) {
    stop();
    return;
  }
  check_target();
  double now = clock();

  if (loop && loop->stage != "capture") {
    if (loop->tick()) {
      if (!auto_name || !auto_retry) {
        stop(kLoopNeedsHandlers);
        return;
      }
      auto_name->reset();
      auto_retry->hits = 0;
      auto_retry->cooldown = false;
      auto_retry->next = 0;
      name_result_deadline = 0;
      owner_hits = 0;
      next = clock();
      begin_restock();
      begin_permit_pair();
    }
    return;
  }

  if (!until_success && now >= until) {
    stop(kTimeLimit);
    return;
  }

  if (break_until != 0 && !second) {
    if (now >= break_until) {
      break_until = 0;
      next_break = count + pick_break(break_config.click_min, break_config.click_max);
      next = now;
    } else if (!break_config.slow_enabled) {
      auto left = static_cast<long long>(std::ceil(break_until - now));
      reason = std::string(kBreakPrefix) + std::to_string(left) + " seconds remaining. No input sent.";
      return;
    }
  }

  if (modifier_down()) {
    release_pickup();
    reason = kWaitModifiers;
    next = now + 0.04;
    second = false;
    return;
  }

  if (pickup_mode) {
    if (pickup_down) {
      if (now >= pickup_release_at) {
        release_pickup();
        next = std::max(next, clock() + 0.02);
      }
    } else if (now >= next) {
      // Marked down before sending, so that a failing press is still
      // released by the stop that follows.
      pickup_down = true;
      desktop.pickup_key(true, target->identity, [this] { return pickup_guard(); });
      pickup_release_at = clock() + 0.03;
      count += 1;
      next = clock() + period;
      reason = kPickupRunning;
    }
    return;
  }

  if (reopen) {
    if (!reopen->tick()) {
      reason = reopen->reason;
      return;
    }
    record("close_ok", reopen->confirmed_at.value_or(std::nan("")));
    record("closed_seen", clock());
    begin_restock();
    reopen.reset();
    next = clock();
    begin_permit_pair();
    return;
  }

  if (second) {
    if (now >= next) {
      if (now - burst > 0.25) {
        stop(kLateSecond);
      } else {
        permit_click();
      }
    }
    return;
  }

  if (name_result_deadline != 0) {
    if (auto_retry && auto_retry->tick()) {
      if (auto_name) auto_name->reset();
      name_result_deadline = 0;
      owner_hits = 0;
      next = clock();
      reason = kSpotUnavailable;
      return;
    }
    now = clock();
    if (now >= name_result_next) {
      name_result_next = now + (restock_mode ? 0.05 : 0.15);
      try {
        auto frame = desktop.frame(target->identity);
        recognition::detect_owner_store(frame);
        owner_hits += 1;
      } catch (const ValueError&) {
        owner_hits = 0;
      }
      if (owner_hits >= 2) {
        if (restock_mode) record("store_verified", clock());
        if (loop) {
          name_result_deadline = 0;
          owner_hits = 0;
          loop->begin();
          return;
        }
        stop(kOwnStoreSeen);
        return;
      }
    }
    if (clock() >= name_result_deadline) {
      stop(kNotConfirmed);
      return;
    }
    reason = kNameSubmitted;
    return;
  }

  if (auto_name && auto_name->tick()) {
    reason = kNameDialog;
    if (auto_name->done) {
      if (auto_name->submit) {
        if (restock_mode) {
          record_first("first_name_submitted", clock());
          record("last_name_submitted", clock());
        }
        name_result_deadline = clock() + 5;
        name_result_next = 0;
        owner_hits = 0;
        reason = kNameSubmitted;
      } else {
        stop(kSetupDetected);
      }
    }
    return;
  }

  if (auto_retry && auto_retry->tick()) {
    reason = std::string(kPopupPrefix) + std::to_string(auto_retry->retries) + ".";
    return;
  }

  now = clock();
  if (!until_success && now >= until) {
    stop(kTimeLimit);
    return;
  }

  if (break_config.enabled && break_until == 0 && count >= next_break) {
    long long length = pick_break(break_config.seconds_min, break_config.seconds_max);
    break_until = now + static_cast<double>(length);
    next = now;
    reason = std::string(kBreakPrefix) + std::to_string(length) + " seconds remaining. " +
             (break_config.slow_enabled ? "Slow attempts" : "No input sent") + ".";
    return;
  }

  if (now < next) return;
  begin_permit_pair();
}

void ClickSession::choose_speed() {
  double now = clock();
  const auto& config = break_config;
  SpeedPhase phase = SpeedPhase::normal;
  if (restock_mode && now < restock_fast_until) {
    phase = SpeedPhase::restock;
  } else if (break_until != 0) {
    phase = SpeedPhase::slow;
  }
  if (speed_phase != phase ||
      (phase == SpeedPhase::normal && config.vary_enabled && now >= speed_next)) {
    switch (phase) {
      case SpeedPhase::restock:
        current_rate = 20;
        break;
      case SpeedPhase::slow:
        current_rate = config.slow_rate;
        break;
      case SpeedPhase::normal:
        current_rate = config.vary_enabled ? pick_rate(config.rate_min, config.rate_max) : base_rate;
        break;
    }
    speed_next = now + config.rate_interval;
    speed_phase = phase;
  }
  period = 1.0 / current_rate;
  pair_gap = std::min(0.04, period / 2);
}

void ClickSession::permit_click() {
  bool was_second = second;
  if (!was_second) choose_speed();
  if (first_reopen_pair) pair_gap = std::min(pair_gap, 0.02);
  desktop.click(target->point, target->identity);
  count += 1;
  if (restock_mode) record_first("first_permit", clock());
  reason = kSending;
  double sent = clock();
  if (click_limit && count >= *click_limit) {
    stop(kTestFinished);
    return;
  }
  if (!was_second) {
    burst = sent;
    next = sent + pair_gap;
    second = true;
    return;
  }
  next = std::max(sent + pair_gap, burst + period);
  second = false;
  if (first_reopen_pair) {
    record("first_pair_complete", clock());
    first_reopen_pair = false;
  }
}

void ClickSession::begin_permit_pair() {
  check_target();
  if (settings::held(desktop, stop_keys)) {
    stop();
    return;
  }
  if (modifier_down()) {
    reason = kWaitModifiers;
    return;
  }
  permit_click();
}

void ClickSession::record(std::string_view name, double time) {
  for (auto& [key, value] : restock_events) {
    if (key == name) {
      value = time;
      return;
    }
  }
  restock_events.emplace_back(std::string(name), time);
}

void ClickSession::record_first(std::string_view name, double time) {
  for (const auto& entry : restock_events) {
    if (entry.first == name) return;
  }
  restock_events.emplace_back(std::string(name), time);
}

RestockTimings ClickSession::restock_timings() const {
  RestockTimings out;
  std::optional<double> base;
  for (const auto& [name, time] : restock_events) {
    if (name == "close_ok") base = time;
  }
  if (!base || std::isnan(*base)) return out;
  for (const auto& [name, time] : restock_events) {
    if (name == "close_ok" || !std::isfinite(time)) continue;
    double ms = (time - *base) * 1000.0;
    out.emplace_back(name, round_digits(ms < 0 ? 0.0 : ms, 1));
  }
  return out;
}

}  // namespace corv::sessions

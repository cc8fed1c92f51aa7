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

// Where the next period of a paced input counts from, when the input due at
// `due` went out at `sent`: from its due time, so that the lateness of each
// tick never adds up to a slower rate; from `sent` when nothing was due or
// the tick came more than one period late, so that what was missed is never
// sent in a burst.
double counted_from(double due, double sent, double period) { return due == 0 || sent - due > period ? sent : due; }

// Where the shortest wait after that input counts from (the hold of Z and
// the gap after its release, the gap after each click of a pair): from the
// same time, so that the waits fit in the period they share instead of
// adding up to a slower rate; but never from earlier than one poll interval
// before the input went out, so that a late or stalled tick shortens the
// real gap that follows by no more than that.
double floor_from(double due, double sent, double period) {
  return std::max(counted_from(due, sent, period), sent - kPollInterval);
}

// Whether an input due at `at` may go out at `now`. Due times are sums of
// periods and gaps, so a tick that lands on one can read a rounding error
// early; missing it by that costs a whole tick, and at the fastest rates
// every tick counts.
constexpr double kClockSlack = 1e-6;
bool is_due(double now, double at) { return now >= at - kClockSlack; }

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

ClickSession::ClickSession(desktop::DesktopAdapter& desktop, Clock clock)
    : desktop_(desktop),
      clock_(std::move(clock)),
      stop_keys_(default_stop_keys()),
      pick_break_(system_pick_break),
      pick_rate_(system_pick_rate) {}

ClickSession::~ClickSession() = default;

bool ClickSession::modifier_down() {
  for (const auto& modifier : settings::MODIFIERS) {
    if (desktop_.pressed(modifier.code)) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Starting runs and attaching their handlers.

void ClickSession::start(std::optional<Target> target, const LimitValue& rate, const LimitValue& seconds,
                         const std::optional<settings::BreakConfig>& break_config) {
  start_run(std::move(target), rate, seconds, std::nullopt, break_config);
}

void ClickSession::start_test(std::optional<Target> target, const LimitValue& rate, const LimitValue& seconds,
                              long long click_limit) {
  start_run(std::move(target), rate, seconds, click_limit, std::nullopt);
}

void ClickSession::start_pickup(std::optional<Target> target, const LimitValue& rate) {
  start_run(std::move(target), rate, LimitValue(120.0), std::nullopt, std::nullopt);
  pickup_.mode = true;
  run_.until_success = true;
  run_.reason = kPickupRunning;
}

void ClickSession::start_run(std::optional<Target> target, const LimitValue& rate_value,
                             const LimitValue& seconds_value, std::optional<long long> click_limit,
                             const std::optional<settings::BreakConfig>& break_config) {
  release_pickup();
  auto [rate, seconds] = settings::limits(rate_value, seconds_value);
  settings::BreakConfig config = break_config ? *break_config : settings::BreakConfig{};
  config.validate();
  if (config.enabled && config.slow_enabled) {
    double minimum = config.vary_enabled ? config.rate_min.value() : rate;
    if (config.slow_rate > minimum) throw ValueError(std::string(kBreakTooFast));
  }
  if (!target) throw ValueError(std::string(kNoTarget));
  target_ = std::move(target);
  check_target();

  pacing_ = Pacing{};
  pacing_.base_rate = pacing_.current_rate = rate;
  pacing_.period = 1.0 / rate;
  pacing_.pair_gap = std::min(0.04, pacing_.period / 2);
  run_.until = clock_() + seconds;
  run_.count = 0;
  run_.started = clock_();
  run_.active = true;
  run_.reason = kClicking;
  run_.click_limit = click_limit;
  run_.until_success = false;
  auto_name_.reset();
  auto_retry_.reset();
  name_result_ = NameResult{};
  reopen_.reset();
  pickup_.mode = false;
  restock_ = Restock{};
  loop_.reset();
  breaks_.config = config;
  breaks_.until = 0;
  breaks_.next = config.enabled ? pick_break_(config.click_min, config.click_max) : 0;
}

void ClickSession::attach_name(std::unique_ptr<AutoName> handler) { auto_name_ = std::move(handler); }

void ClickSession::attach_retry(std::unique_ptr<AutoRetry> handler) { auto_retry_ = std::move(handler); }

void ClickSession::attach_reopen(std::unique_ptr<CloseReopen> handler) { reopen_ = std::move(handler); }

RelistLoop& ClickSession::attach_loop(const settings::LoopSettings& config) {
  auto loop = std::make_unique<RelistLoop>(*this, config);
  loop_ = std::move(loop);
  return *loop_;
}

// ---------------------------------------------------------------------------
// The target, the pickup key and stopping.

void ClickSession::check_target() {
  if (!target_) throw ValueError(std::string(kNoTarget));
  if (desktop_.foreground() != std::optional(target_->identity)) throw ValueError(std::string(kFocusGame));
  if (desktop_.rect(target_->identity.window) != target_->rect) throw ValueError(std::string(kWindowMoved));
  if (desktop_.owner(target_->point) != std::optional(target_->identity)) {
    throw ValueError(std::string(kPermitCovered));
  }
}

bool ClickSession::pickup_guard() {
  check_target();
  if (settings::held(desktop_, stop_keys_)) return false;
  return !modifier_down();
}

void ClickSession::release_pickup() {
  if (!pickup_.down) return;
  // A release edge is sent whatever the focus; the adapter asks the guard
  // only for a press.
  desktop_.pickup_key(false, target_ ? target_->identity : desktop::WindowIdentity{},
                      [this] { return pickup_guard(); });
  pickup_.down = false;
}

void ClickSession::stop(std::string_view reason_view) {
  // A caller may pass the session's own status, which is rewritten below.
  const std::string reason(reason_view);
  const bool was_active = run_.active;
  run_.active = false;
  run_.reason = reason;
  breaks_.until = 0;
  try {
    release_pickup();
  } catch (...) {
    try {
      release_pickup();
    } catch (...) {
      run_.reason = reason + std::string(kReleaseZ);
    }
  }
  if (was_active && on_stop_) {
    try {
      on_stop_(reason);
    } catch (...) {
      // The stop recorder must never keep a run alive.
    }
  }
}

// ---------------------------------------------------------------------------
// One step of a run.

void ClickSession::tick() {
  if (!run_.active) return;
  try {
    step();
  } catch (const std::exception& e) {
    stop(e.what());
  } catch (...) {
    stop(kUnexpectedError);
  }
}

void ClickSession::step() {
  if (stop_on_emergency_keys()) return;
  check_target();
  const double now = clock_();
  if (tick_loop()) return;
  if (time_limit_reached(now)) return;
  if (running_break(now)) return;
  if (wait_for_modifiers(now)) return;
  if (pickup_press(now)) return;
  if (close_and_reopen()) return;
  if (second_click(now)) return;
  if (watch_name_result()) return;
  if (store_name_dialog()) return;
  if (failure_popup()) return;
  // The handlers may have taken time: the rest of the step reads anew.
  const double later = clock_();
  if (time_limit_reached(later)) return;
  if (start_break(later)) return;
  if (!is_due(later, pacing_.next)) return;
  begin_permit_pair();
}

bool ClickSession::stop_on_emergency_keys() {
  if (!settings::held(desktop_, stop_keys_)) return false;
  stop();
  return true;
}

// While the relisting loop is at work it alone acts; when it reports the
// sold-out store gone, a place is taken again at once.
bool ClickSession::tick_loop() {
  if (!loop_ || loop_->stage() == RelistStage::capture) return false;
  if (!loop_->tick(run_.reason)) return true;
  if (!auto_name_ || !auto_retry_) {
    stop(kLoopNeedsHandlers);
    return true;
  }
  auto_name_->reset();
  auto_retry_->reset_watch();
  name_result_.deadline = 0;
  name_result_.owner_hits = 0;
  pacing_.next = clock_();
  begin_restock();
  begin_permit_pair();
  return true;
}

bool ClickSession::time_limit_reached(double now) {
  if (run_.until_success || now < run_.until) return false;
  stop(kTimeLimit);
  return true;
}

// A break ends only between pairs; a paused break counts down and sends
// nothing, a slow one lets the pairs go on at its rate.
bool ClickSession::running_break(double now) {
  if (breaks_.until == 0 || pacing_.second) return false;
  if (now >= breaks_.until) {
    breaks_.until = 0;
    breaks_.next = run_.count + pick_break_(breaks_.config.click_min, breaks_.config.click_max);
    pacing_.next = now;
    return false;
  }
  if (breaks_.config.slow_enabled) return false;
  auto left = static_cast<long long>(std::ceil(breaks_.until - now));
  run_.reason = std::string(kBreakPrefix) + std::to_string(left) + " seconds remaining. No input sent.";
  return true;
}

// A held Ctrl, Alt or Shift abandons a pair in progress and lets Z go.
bool ClickSession::wait_for_modifiers(double now) {
  if (!modifier_down()) return false;
  release_pickup();
  run_.reason = kWaitModifiers;
  pacing_.next = now + 0.04;
  pacing_.second = false;
  return true;
}

bool ClickSession::pickup_press(double now) {
  if (!pickup_.mode) return false;
  if (pickup_.down) {
    if (is_due(now, pickup_.release_at)) {
      release_pickup();
      pacing_.next = std::max(pacing_.next, floor_from(pickup_.release_at, clock_(), pacing_.period) + 0.02);
    }
  } else if (is_due(now, pacing_.next)) {
    // Marked down before sending, so that a failing press is still
    // released by the stop that follows.
    pickup_.down = true;
    desktop_.pickup_key(true, target_->identity, [this] { return pickup_guard(); });
    const double sent = clock_();
    pickup_.release_at = floor_from(pacing_.next, sent, pacing_.period) + 0.03;
    run_.count += 1;
    pacing_.next = counted_from(pacing_.next, sent, pacing_.period) + pacing_.period;
    run_.reason = kPickupRunning;
  }
  return true;
}

// Once the store has been seen closed, the first click of a new place goes
// out in the same step.
bool ClickSession::close_and_reopen() {
  if (!reopen_) return false;
  if (!reopen_->tick()) {
    run_.reason = reopen_->reason();
    return true;
  }
  record("close_ok", reopen_->confirmed_at().value_or(std::nan("")));
  record("closed_seen", clock_());
  begin_restock();
  reopen_.reset();
  pacing_.next = clock_();
  begin_permit_pair();
  return true;
}

bool ClickSession::second_click(double now) {
  if (!pacing_.second) return false;
  if (is_due(now, pacing_.next)) {
    if (now - pacing_.burst > 0.25) {
      stop(kLateSecond);
    } else {
      permit_click();
    }
  }
  return true;
}

// After a submitted name: a failure popup means the place was refused; two
// sightings of the own store in a row mean it opened.
bool ClickSession::watch_name_result() {
  if (name_result_.deadline == 0) return false;
  if (auto_retry_ && auto_retry_->tick()) {
    if (auto_name_) auto_name_->reset();
    name_result_.deadline = 0;
    name_result_.owner_hits = 0;
    pacing_.next = clock_();
    run_.reason = kSpotUnavailable;
    return true;
  }
  const double now = clock_();
  if (now >= name_result_.next) {
    name_result_.next = now + (restock_.mode ? 0.05 : 0.15);
    try {
      auto frame = desktop_.frame(target_->identity);
      recognition::detect_owner_store(frame);
      name_result_.owner_hits += 1;
    } catch (const ValueError&) {
      name_result_.owner_hits = 0;
    }
    if (name_result_.owner_hits >= 2) {
      if (restock_.mode) record("store_verified", clock_());
      if (loop_) {
        name_result_.deadline = 0;
        name_result_.owner_hits = 0;
        loop_->begin();
        return true;
      }
      stop(kOwnStoreSeen);
      return true;
    }
  }
  if (clock_() >= name_result_.deadline) {
    stop(kNotConfirmed);
    return true;
  }
  run_.reason = kNameSubmitted;
  return true;
}

bool ClickSession::store_name_dialog() {
  if (!auto_name_ || !auto_name_->tick()) return false;
  run_.reason = kNameDialog;
  if (!auto_name_->done()) return true;
  if (auto_name_->input() == NameInput::watch) {
    stop(kSetupDetected);
    return true;
  }
  if (restock_.mode) {
    record_first("first_name_submitted", clock_());
    record("last_name_submitted", clock_());
  }
  name_result_.deadline = clock_() + 5;
  name_result_.next = 0;
  name_result_.owner_hits = 0;
  run_.reason = kNameSubmitted;
  return true;
}

bool ClickSession::failure_popup() {
  if (!auto_retry_ || !auto_retry_->tick()) return false;
  run_.reason = std::string(kPopupPrefix) + std::to_string(auto_retry_->retries()) + ".";
  return true;
}

bool ClickSession::start_break(double now) {
  if (!breaks_.config.enabled || breaks_.until != 0 || run_.count < breaks_.next) return false;
  long long length = pick_break_(breaks_.config.seconds_min, breaks_.config.seconds_max);
  breaks_.until = now + static_cast<double>(length);
  pacing_.next = now;
  run_.reason = std::string(kBreakPrefix) + std::to_string(length) + " seconds remaining. " +
                (breaks_.config.slow_enabled ? "Slow attempts" : "No input sent") + ".";
  return true;
}

// ---------------------------------------------------------------------------
// Pairs and pacing.

void ClickSession::choose_speed() {
  const double now = clock_();
  const auto& config = breaks_.config;
  SpeedPhase phase = SpeedPhase::normal;
  if (restock_.mode && now < restock_.fast_until) {
    phase = SpeedPhase::restock;
  } else if (breaks_.until != 0) {
    phase = SpeedPhase::slow;
  }
  if (pacing_.phase != phase || (phase == SpeedPhase::normal && config.vary_enabled && now >= pacing_.speed_next)) {
    switch (phase) {
      case SpeedPhase::restock: pacing_.current_rate = 20; break;
      case SpeedPhase::slow: pacing_.current_rate = config.slow_rate; break;
      case SpeedPhase::normal:
        pacing_.current_rate = config.vary_enabled ? pick_rate_(config.rate_min, config.rate_max) : pacing_.base_rate;
        break;
    }
    pacing_.speed_next = now + config.rate_interval;
    pacing_.phase = phase;
  }
  pacing_.period = 1.0 / pacing_.current_rate;
  pacing_.pair_gap = std::min(0.04, pacing_.period / 2);
}

void ClickSession::permit_click() {
  const bool was_second = pacing_.second;
  if (!was_second) choose_speed();
  if (restock_.first_pair) pacing_.pair_gap = std::min(pacing_.pair_gap, 0.02);
  desktop_.click(target_->point, target_->identity);
  run_.count += 1;
  if (restock_.mode) record_first("first_permit", clock_());
  run_.reason = kSending;
  const double sent = clock_();
  if (run_.click_limit && run_.count >= *run_.click_limit) {
    stop(kTestFinished);
    return;
  }
  // `next` still holds when this click was due.
  const double counted = counted_from(pacing_.next, sent, pacing_.period);
  const double gap_from = std::max(counted, sent - kPollInterval);
  if (!was_second) {
    pacing_.burst = sent;
    pacing_.pair_due = counted;
    pacing_.next = gap_from + pacing_.pair_gap;
    pacing_.second = true;
    return;
  }
  pacing_.next = std::max(gap_from + pacing_.pair_gap, pacing_.pair_due + pacing_.period);
  pacing_.second = false;
  if (restock_.first_pair) {
    record("first_pair_complete", clock_());
    restock_.first_pair = false;
  }
}

void ClickSession::begin_permit_pair() {
  check_target();
  if (settings::held(desktop_, stop_keys_)) {
    stop();
    return;
  }
  if (modifier_down()) {
    run_.reason = kWaitModifiers;
    return;
  }
  permit_click();
}

// ---------------------------------------------------------------------------
// Restock milestones.

void ClickSession::begin_restock() {
  restock_.mode = true;
  restock_.first_pair = true;
  restock_.fast_until = clock_() + 2;
}

void ClickSession::record(std::string_view name, double time) {
  for (auto& [key, value] : restock_.events) {
    if (key == name) {
      value = time;
      return;
    }
  }
  restock_.events.emplace_back(std::string(name), time);
}

void ClickSession::record_first(std::string_view name, double time) {
  for (const auto& entry : restock_.events) {
    if (entry.first == name) return;
  }
  restock_.events.emplace_back(std::string(name), time);
}

RestockTimings ClickSession::restock_timings() const {
  RestockTimings out;
  std::optional<double> base;
  for (const auto& [name, time] : restock_.events) {
    if (name == "close_ok") base = time;
  }
  if (!base || std::isnan(*base)) return out;
  for (const auto& [name, time] : restock_.events) {
    if (name == "close_ok" || !std::isfinite(time)) continue;
    double ms = (time - *base) * 1000.0;
    out.emplace_back(name, round_digits(ms < 0 ? 0.0 : ms, 1));
  }
  return out;
}

}  // namespace corv::sessions

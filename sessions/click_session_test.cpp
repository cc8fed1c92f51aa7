#include "sessions/click_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "desktop/sim/manual_clock.h"
#include "sessions/auto_name.h"
#include "sessions/auto_retry.h"
#include "sessions/close_reopen.h"
#include "sessions/desktop_testing.h"
#include "testkit/errors.h"
#include "testkit/session_probe.h"

namespace corv::sessions {
namespace {

using testing::TestDesktop;
using testkit::SessionProbe;

constexpr Target kTarget{{7, 70}, {400, 300}, {0, 0, 1366, 768}};

struct Fixture {
  TestDesktop desk;
  desktop::sim::ManualClock clock{100.0};
  ClickSession session{desk, clock.fn()};
  std::vector<double> click_times;
  std::vector<std::string> stops;

  Fixture() {
    desk.before_input = [this](const std::string& what) {
      if (what.rfind("click", 0) == 0 || what.rfind("z ", 0) == 0) click_times.push_back(clock.now());
    };
    session.set_stop_hook([this](const std::string& r) { stops.push_back(r); });
    session.set_pick_break([](long long lo, long long) { return lo; });
    session.set_pick_rate([](double lo, double) { return lo; });
  }

  // Ticks every 5 ms, as the poll loop does during a run.
  void run_for(double seconds, double step = 0.005) {
    run_for(seconds, [step] { return step; });
  }
  // Ticks with the time from each tick to the next drawn from `interval`.
  void run_for(double seconds, const std::function<double()>& interval) {
    double end = clock.now() + seconds;
    while (clock.now() < end - 1e-9 && session.active()) {
      session.tick();
      clock.advance(interval());
    }
  }
};

// A poll like the Tk timer's: each tick lands 0 to 1 ms later than 5 ms
// after the one before, in whole microseconds from a fixed seed (the
// engine's raw output, which every standard library draws alike).
std::function<double()> late_poll(std::uint32_t seed = 44) {
  return [gen = std::mt19937(seed)]() mutable { return kPollInterval + static_cast<double>(gen() % 1001) * 1e-6; };
}

// A paced run of either kind, with the floors between its inputs. Its
// inputs in order are a pickup run's press and release edges, or a permit
// run's clicks: a press or a pair's first click at each even place.
enum class Paced { pickup, pairs };

struct PacedRun : Fixture {
  Paced kind;
  double rate;

  PacedRun(Paced paced, double asked) : kind(paced), rate(asked) {
    if (kind == Paced::pickup) {
      session.start_pickup(kTarget, rate);
    } else {
      session.start(kTarget, rate, 60.0);
    }
  }
  // Presses, or pairs begun.
  std::size_t starts() const { return (click_times.size() + 1) / 2; }
  // The shortest gaps after an input at an even and at an odd place: a
  // press is held 30 ms and released 20 ms before the next; the clicks of
  // a pair and the pairs themselves lie `pair_gap` apart.
  std::pair<double, double> floors() const {
    if (kind == Paced::pickup) return {0.03, 0.02};
    const double gap = std::min(0.04, 0.5 / rate);
    return {gap, gap};
  }
  // Every real gap holds its floor, less at most one poll interval.
  void expect_floors_held(const std::string& label) const {
    const auto [even, odd] = floors();
    for (std::size_t i = 0; i + 1 < click_times.size(); ++i) {
      const double least = i % 2 == 0 ? even : odd;
      EXPECT_GE(click_times[i + 1] - click_times[i], least - kPollInterval - 1e-9) << label << " input " << i;
    }
  }
};

settings::BreakConfig pacing() { return settings::BreakConfig{}; }

TEST(ClickSessionTest, NewSessionIsReadyWithTheDefaultEmergencyKeys) {
  TestDesktop desk;
  ClickSession session(desk);
  EXPECT_EQ(session.reason(), "Ready.");
  EXPECT_FALSE(session.active());
  EXPECT_EQ(session.stop_keys(), (std::vector<int>{17, 18, 88}));
}

TEST(ClickSessionTest, StartRefusesBadInputInOrder) {
  Fixture f;
  try {
    f.session.start(std::nullopt, "50", "30");
    FAIL();
  } catch (const ValueError& e) {
    EXPECT_NE(std::string(e.what()), kNoTarget);  // the rate's own text comes first
  }
  EXPECT_THROW(
      {
        try {
          f.session.start(std::nullopt, "10", "30");
        } catch (const ValueError& e) {
          EXPECT_EQ(std::string(e.what()), kNoTarget);
          throw;
        }
      },
      ValueError);
  EXPECT_FALSE(f.session.active());
}

TEST(ClickSessionTest, BreakSpeedMustNotExceedTheNormalMinimum) {
  struct Case {
    bool enabled, vary;
    double rate_min, rate;
    bool ok;
  } cases[] = {
      {true, false, 3, 4, false},  // slow 5 above the fixed rate 4
      {true, true, 6, 4, true},    // varied minimum 6
      {true, true, 5, 4, true},    // equal passes
      {false, false, 3, 4, true},  // breaks off: not compared
  };
  for (const auto& c : cases) {
    Fixture f;
    auto config = pacing();
    config.enabled = c.enabled;
    config.slow_enabled = true;
    config.slow_rate = 5;
    config.vary_enabled = c.vary;
    config.rate_min = settings::Number(c.rate_min);
    config.rate_max = 10;
    if (c.ok) {
      EXPECT_NO_THROW(f.session.start(kTarget, c.rate, 30.0, config));
    } else {
      try {
        f.session.start(kTarget, c.rate, 30.0, config);
        ADD_FAILURE();
      } catch (const ValueError& e) {
        EXPECT_EQ(std::string(e.what()), kBreakTooFast);
      }
    }
  }
}

TEST(ClickSessionTest, CheckTargetNamesWhatChanged) {
  struct Case {
    const char* what;
    std::string_view text;
  } cases[] = {{"focus", kFocusGame}, {"rect", kWindowMoved}, {"owner", kPermitCovered}};
  for (const auto& c : cases) {
    Fixture f;
    std::string what = c.what;
    if (what == "focus") f.desk.front = desktop::WindowIdentity{8, 80};
    if (what == "rect") f.desk.game_rect = {1, 0, 1367, 768};
    if (what == "owner") f.desk.owner_at = [](desktop::Point) { return std::optional(desktop::WindowIdentity{9, 9}); };
    try {
      f.session.start(kTarget, 10.0, 30.0);
      ADD_FAILURE() << what;
    } catch (const ValueError& e) {
      EXPECT_EQ(std::string(e.what()), c.text);
    }
  }
}

TEST(ClickSessionTest, ATargetSetByRunControlIsCheckedWithoutARun) {
  Fixture f;
  auto check = [&] { return testkit::error_text<ValueError>([&] { f.session.check_target(); }, "ok"); };
  EXPECT_EQ(check(), kNoTarget);
  f.session.set_target(kTarget);
  EXPECT_EQ(check(), "ok");
  f.desk.front = desktop::WindowIdentity{8, 80};
  EXPECT_EQ(check(), kFocusGame);
  EXPECT_FALSE(f.session.active());
  EXPECT_TRUE(f.desk.log.empty());
}

TEST(ClickSessionTest, EveryStartDropsTheHandlersAndOptionsOfTheLastRun) {
  Fixture f;
  settings::DialogCalibration cal;
  cal.set_header({600, 300}, testing::detailed_patch());
  cal.set_field({600, 330});
  cal.set_ok({600, 360});
  f.session.start(kTarget, 10.0, 60.0);
  f.session.attach_name(std::make_unique<AutoName>(f.desk, kTarget, cal, "Shop", f.session.stop_keys(), f.clock.fn()));
  f.session.attach_retry(std::make_unique<AutoRetry>(f.desk, kTarget, cal, f.session.stop_keys(), f.clock.fn()));
  f.session.set_until_success(true);
  f.session.attach_reopen(std::make_unique<CloseReopen>(f.desk, kTarget, OwnerPoints{{300, 600}, {300, 560}},
                                                        f.session.stop_keys(), f.clock.fn()));
  ASSERT_NE(f.session.auto_name(), nullptr);
  ASSERT_NE(f.session.auto_retry(), nullptr);
  ASSERT_NE(f.session.reopen(), nullptr);
  f.session.stop();
  f.session.start_test(kTarget, 10.0, 60.0, 2);
  EXPECT_EQ(f.session.auto_name(), nullptr);
  EXPECT_EQ(f.session.auto_retry(), nullptr);
  EXPECT_EQ(f.session.reopen(), nullptr);
  EXPECT_EQ(f.session.loop(), nullptr);
  EXPECT_FALSE(f.session.until_success());
  EXPECT_EQ(f.session.click_limit(), 2);
  f.session.start(kTarget, 10.0, 60.0);
  EXPECT_FALSE(f.session.click_limit().has_value());
}

TEST(ClickSessionTest, PairGapsAndPeriodsPerRate) {
  struct Case {
    double rate, period, gap;
  } cases[] = {{20, 0.05, 0.025}, {10, 0.1, 0.04}, {1, 1.0, 0.04}};
  for (const auto& c : cases) {
    Fixture f;
    f.session.start(kTarget, c.rate, 60.0);
    EXPECT_DOUBLE_EQ(f.session.period(), c.period);
    EXPECT_DOUBLE_EQ(f.session.pair_gap(), c.gap);
    f.run_for(c.period * 3 + 0.001, 0.001);
    ASSERT_GE(f.click_times.size(), 6u) << c.rate;
    for (std::size_t i = 0; i + 1 < 6; i += 2) {
      EXPECT_NEAR(f.click_times[i + 1] - f.click_times[i], c.gap, 0.0021) << c.rate;
      if (i + 2 < f.click_times.size()) {
        EXPECT_NEAR(f.click_times[i + 2] - f.click_times[i], c.period, 0.0021) << c.rate;
      }
    }
    EXPECT_EQ(f.session.reason(), kSending);
  }
}

TEST(ClickSessionTest, SlowRateOfTenthPerSecond) {
  Fixture f;
  auto config = pacing();
  config.enabled = true;
  config.slow_enabled = true;
  config.slow_rate = settings::Number(0.1);
  config.click_min = config.click_max = 2;
  f.session.start(kTarget, 5.0, 120.0, config);
  // The break starts after the first pair.
  for (int i = 0; i < 100 && f.session.break_until() == 0; ++i) {
    f.session.tick();
    if (f.session.break_until() == 0) f.clock.advance(0.005);
  }
  EXPECT_NE(f.session.break_until(), 0);
  f.session.tick();  // the first slow pair
  EXPECT_EQ(f.session.speed_phase(), SpeedPhase::slow);
  EXPECT_DOUBLE_EQ(f.session.period(), 10.0);
  EXPECT_DOUBLE_EQ(f.session.pair_gap(), 0.04);
}

TEST(ClickSessionTest, RestockFirstPairUsesTheShortGapThenTheRestockRate) {
  Fixture f;
  f.session.start(kTarget, 5.0, 60.0);
  SessionProbe::begin_restock(f.session);
  f.run_for(0.2);
  ASSERT_GE(f.click_times.size(), 4u);
  EXPECT_NEAR(f.click_times[1] - f.click_times[0], 0.02, 0.0051);
  EXPECT_NEAR(f.click_times[3] - f.click_times[2], 0.025, 0.0051);
  EXPECT_NEAR(f.click_times[2] - f.click_times[0], 0.05, 0.0051);
  EXPECT_DOUBLE_EQ(f.session.current_rate(), 20);
  auto names = std::vector<std::string>{};
  for (const auto& e : f.session.restock_events()) names.push_back(e.first);
  EXPECT_EQ(names, (std::vector<std::string>{"first_permit", "first_pair_complete"}));
  EXPECT_DOUBLE_EQ(f.session.restock_events()[0].second, f.click_times[0]);
  // After the burst the fixed rate is back.
  f.run_for(2.0);
  EXPECT_DOUBLE_EQ(f.session.current_rate(), 5);
}

TEST(ClickSessionTest, VariedRateIsDrawnAgainOnlyAfterTheInterval) {
  Fixture f;
  std::vector<double> draws = {4, 8, 5};
  std::size_t drawn = 0;
  f.session.set_pick_rate([&](double, double) { return draws.at(drawn++); });
  auto config = pacing();
  config.vary_enabled = true;
  config.rate_min = 3;
  config.rate_max = 10;
  config.rate_interval = 3;
  f.session.start(kTarget, 5.0, 60.0, config);
  f.run_for(2.9);
  EXPECT_EQ(drawn, 1u);
  EXPECT_DOUBLE_EQ(f.session.current_rate(), 4);
  f.run_for(0.4);  // the first pair at or after 3 s draws anew
  EXPECT_EQ(drawn, 2u);
  EXPECT_DOUBLE_EQ(f.session.current_rate(), 8);
}

TEST(ClickSessionTest, PausedBreakStartsCountsDownAndEnds) {
  Fixture f;
  std::vector<long long> picks = {4, 120, 6};
  std::size_t pick = 0;
  f.session.set_pick_break([&](long long, long long) { return picks.at(pick++); });
  auto config = pacing();
  config.enabled = true;
  f.session.start(kTarget, 10.0, 120.0, config);
  f.session.set_until_success(true);
  EXPECT_EQ(f.session.next_break(), 4);
  f.run_for(0.19);  // two pairs: count 4
  EXPECT_EQ(f.session.count(), 4);
  f.session.tick();
  EXPECT_EQ(f.session.reason(), "Scheduled break: 120 seconds remaining. No input sent.");
  double started = f.clock.now();
  f.clock.set(started + 0.8);
  f.session.tick();
  EXPECT_EQ(f.session.reason(), "Scheduled break: 120 seconds remaining. No input sent.");
  EXPECT_EQ(f.click_times.size(), 4u);  // nothing sent during the break
  f.clock.set(started + 120);
  f.session.tick();  // ends the break and sends the first click at once
  EXPECT_EQ(f.session.break_until(), 0);
  EXPECT_EQ(f.session.next_break(), 4 + 6);
  EXPECT_EQ(f.click_times.size(), 5u);
}

TEST(ClickSessionTest, PausedBreakShowsTheSecondsRoundedUp) {
  Fixture f;
  auto config = pacing();
  config.enabled = true;
  config.click_min = config.click_max = 2;
  config.seconds_min = config.seconds_max = 181;
  f.session.start(kTarget, 10.0, 120.0, config);
  for (int i = 0; i < 100 && f.session.break_until() == 0; ++i) {
    f.session.tick();
    f.clock.advance(0.005);
  }
  // 179.2 s of the break left.
  f.clock.set(f.session.break_until() - 179.2);
  f.session.tick();
  EXPECT_EQ(f.session.reason(), "Scheduled break: 180 seconds remaining. No input sent.");
}

TEST(ClickSessionTest, SlowBreakKeepsClickingAndNeverStartsBetweenTheClicksOfAPair) {
  Fixture f;
  f.session.set_pick_break([](long long lo, long long) { return lo; });
  auto config = pacing();
  config.enabled = true;
  config.slow_enabled = true;
  config.slow_rate = 1;
  config.click_min = 3;
  config.click_max = 3;
  config.seconds_min = config.seconds_max = 60;
  f.session.start(kTarget, 10.0, 120.0, config);
  while (f.session.break_until() == 0) {
    f.session.tick();
    f.clock.advance(0.005);
  }
  // count reached 3 after the first click of the second pair; the break
  // waited for its second click.
  EXPECT_EQ(f.session.count(), 4);
  EXPECT_FALSE(f.session.awaiting_second_click());
  EXPECT_EQ(f.session.reason(), "Scheduled break: 60 seconds remaining. Slow attempts.");
  auto before = f.click_times.size();
  f.run_for(1.2);
  EXPECT_GT(f.click_times.size(), before);
  EXPECT_DOUBLE_EQ(f.session.current_rate(), 1);
}

TEST(ClickSessionTest, PickupPressesAndReleasesOnCadence) {
  Fixture f;
  f.session.start_pickup(kTarget, 10.0);
  EXPECT_TRUE(f.session.pickup_mode());
  EXPECT_TRUE(f.session.until_success());
  f.run_for(0.35);
  // z down, z up, z down, ...
  const auto& log = f.desk.log;
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[0], "z down");
  EXPECT_EQ(log[1], "z up");
  EXPECT_GE(f.click_times[1] - f.click_times[0], 0.03 - 1e-9);
  EXPECT_GE(f.click_times[2] - f.click_times[0], 0.1 - 1e-9);
  EXPECT_GE(f.click_times[2] - f.click_times[1], 0.02 - 1e-9);
  EXPECT_EQ(f.session.reason(), kPickupRunning);
  // No time limit for pickup.
  f.run_for(125);
  EXPECT_TRUE(f.session.active());
}

// Every due time counts from the one before it, so neither the poll's
// lateness nor the floors within a press or a pair add up: over 10 s every
// rate from 1 to 20 a second sends within one input of the count asked,
// on an exact 5 ms poll and on one whose ticks come late.
TEST(ClickSessionTest, EveryRateHoldsOnAnExactAndOnALatePoll) {
  for (const Paced kind : {Paced::pickup, Paced::pairs}) {
    for (int quarters = 4; quarters <= 80; ++quarters) {
      const double rate = quarters / 4.0;
      for (const bool late : {false, true}) {
        const std::string label = std::string(kind == Paced::pickup ? "pickup" : "pairs") + " at " +
                                  std::to_string(rate) + (late ? " on the late poll" : " on the exact poll");
        PacedRun run(kind, rate);
        if (late) {
          run.run_for(10.0, late_poll());
        } else {
          run.run_for(10.0);
        }
        ASSERT_TRUE(run.session.active()) << label << ": " << run.session.reason();
        EXPECT_NEAR(static_cast<double>(run.starts()), rate * 10, 1.0) << label;
        run.expect_floors_held(label);
      }
    }
  }
}

// A tick that comes more than a period late starts the count again from
// itself: what was missed is not sent in a burst. One that comes late by
// less shortens the next gap by no more than a poll interval.
TEST(ClickSessionTest, AStalledPollSendsNoBurst) {
  for (const Paced kind : {Paced::pickup, Paced::pairs}) {
    for (const double stall : {2.0, 0.03}) {
      const std::string label =
          std::string(kind == Paced::pickup ? "pickup" : "pairs") + " after a stall of " + std::to_string(stall);
      PacedRun run(kind, 5.0);
      run.run_for(1.0);
      // The poll stalls from just before the next press or pair is due.
      run.clock.set(run.session.started() + 1.0 - 0.001 + stall);
      const std::size_t before = run.click_times.size();
      run.run_for(1.0);
      run.expect_floors_held(label);
      std::vector<double> starts;
      for (std::size_t i = before; i < run.click_times.size(); i += 2) starts.push_back(run.click_times[i]);
      ASSERT_GE(starts.size(), 2u) << label;
      EXPECT_NEAR(static_cast<double>(starts.size()), 5, 1.0) << label;
      if (stall > 1 / run.rate) {
        for (std::size_t i = 1; i < starts.size(); ++i) EXPECT_GE(starts[i] - starts[i - 1], 0.2 - 1e-6) << label;
      }
    }
  }
}

TEST(ClickSessionTest, PickupGuardRefusesWhileAModifierIsDown) {
  Fixture f;
  f.session.start_pickup(kTarget, 10.0);
  EXPECT_TRUE(f.session.pickup_guard());
  f.desk.down = {16};
  EXPECT_FALSE(f.session.pickup_guard());
  f.desk.down = {17, 18, 88};
  EXPECT_FALSE(f.session.pickup_guard());
}

TEST(ClickSessionTest, LateSecondClickStopsTheRun) {
  Fixture f;
  f.session.start(kTarget, 10.0, 60.0);
  f.session.tick();
  EXPECT_TRUE(f.session.awaiting_second_click());
  f.clock.advance(0.26);
  f.session.tick();
  EXPECT_FALSE(f.session.active());
  EXPECT_EQ(f.session.reason(), kLateSecond);
  EXPECT_EQ(f.click_times.size(), 1u);
  EXPECT_EQ(f.stops, (std::vector<std::string>{std::string(kLateSecond)}));
}

// The check for a late second click measures the real time since the
// pair's first click went out, however late that one was.
TEST(ClickSessionTest, SecondClickLatenessCountsFromTheFirstClickSent) {
  Fixture f;
  f.session.start(kTarget, 1.0, 60.0);
  f.run_for(0.5);
  ASSERT_EQ(f.click_times.size(), 2u);
  f.clock.set(f.session.started() + 1.1);  // the next pair's first click 0.1 s late
  f.session.tick();
  ASSERT_TRUE(f.session.awaiting_second_click());
  f.clock.advance(0.2);  // 0.3 s after the pair was due
  f.session.tick();
  EXPECT_TRUE(f.session.active()) << f.session.reason();
  EXPECT_EQ(f.click_times.size(), 4u);
}

TEST(ClickSessionTest, EmergencyStopWinsInEveryMode) {
  for (int mode = 0; mode < 4; ++mode) {
    Fixture f;
    auto config = pacing();
    if (mode == 1) {
      config.enabled = true;
      config.click_min = config.click_max = 2;  // a break after the first pair
    }
    if (mode == 2) {
      f.session.start_pickup(kTarget, 10.0);
    } else {
      f.session.start(kTarget, 10.0, 60.0, config);
    }
    f.run_for(0.1);
    if (mode == 3) f.desk.front = desktop::WindowIdentity{1, 1};  // would fail check_target
    f.desk.down = {17, 18, 88};
    auto sent = f.desk.log.size();
    f.session.tick();
    EXPECT_FALSE(f.session.active()) << mode;
    EXPECT_EQ(f.session.reason().substr(0, 16), "Stopped by user.") << mode;
    if (mode != 2) {
      EXPECT_EQ(f.desk.log.size(), sent) << mode;
    }
  }
}

TEST(ClickSessionTest, ModifierAbandonsThePairAndReleasesZ) {
  Fixture f;
  f.session.start(kTarget, 10.0, 60.0);
  f.session.tick();
  ASSERT_TRUE(f.session.awaiting_second_click());
  f.desk.down = {16};
  f.session.tick();
  EXPECT_FALSE(f.session.awaiting_second_click());
  EXPECT_EQ(f.session.reason(), kWaitModifiers);
  double released = f.clock.now();
  f.run_for(0.1);
  EXPECT_EQ(f.click_times.size(), 1u);
  f.desk.down.clear();
  f.run_for(0.1);
  ASSERT_GE(f.click_times.size(), 2u);
  EXPECT_GE(f.click_times[1] - released, 0.04);

  Fixture p;
  p.session.start_pickup(kTarget, 10.0);
  p.session.tick();
  ASSERT_TRUE(p.session.pickup_down());
  p.desk.down = {17};
  p.session.tick();
  EXPECT_FALSE(p.session.pickup_down());
  EXPECT_EQ(p.desk.log.back(), "z up");
}

TEST(ClickSessionTest, TimeLimitCanEndTheRunBetweenTheClicksOfAPair) {
  Fixture f;
  // At this rate the second pair is due 0.998 s after the first, just
  // before the limit of 1 s.
  f.session.start(kTarget, 1.002, 1.0);
  f.run_for(0.999);
  f.clock.set(f.session.started() + 1.0 - 0.001);
  f.session.tick();
  ASSERT_TRUE(f.session.awaiting_second_click());
  f.clock.advance(0.04);
  f.session.tick();
  EXPECT_FALSE(f.session.active());
  EXPECT_EQ(f.session.reason(), kTimeLimit);
}

TEST(ClickSessionTest, ClickLimitEndsATestRunAfterOnePair) {
  Fixture f;
  f.session.start_test(kTarget, 10.0, 60.0, 2);
  f.run_for(0.5);
  EXPECT_EQ(f.session.count(), 2);
  EXPECT_EQ(f.session.reason(), kTestFinished);
}

TEST(ClickSessionTest, StopCallsTheHookOnceAndOnlyForAnActiveRun) {
  Fixture f;
  f.session.stop("Idle stop.");
  EXPECT_TRUE(f.stops.empty());
  EXPECT_EQ(f.session.reason(), "Idle stop.");
  f.session.start(kTarget, 10.0, 60.0);
  f.session.stop();
  f.session.stop();
  EXPECT_EQ(f.stops, (std::vector<std::string>{"Stopped by user."}));

  Fixture g;
  g.session.set_stop_hook([](const std::string&) { throw std::runtime_error("journal"); });
  g.session.start(kTarget, 10.0, 60.0);
  EXPECT_NO_THROW(g.session.stop("Done."));
  EXPECT_FALSE(g.session.active());
}

TEST(ClickSessionTest, StopRetriesTheReleaseOfZ) {
  for (int failures : {1, 2}) {
    Fixture f;
    f.session.start_pickup(kTarget, 10.0);
    f.session.tick();
    ASSERT_TRUE(f.session.pickup_down());
    int left = failures;
    f.desk.before_input = [&](const std::string& what) {
      if (what == "z up" && left-- > 0) throw OsError("macOS could not create the pickup key event.");
    };
    f.session.stop("Done.");
    if (failures == 1) {
      EXPECT_EQ(f.session.reason(), "Done.");
      EXPECT_FALSE(f.session.pickup_down());
    } else {
      EXPECT_EQ(f.session.reason(), "Done. Could not release Z; press and release Z manually.");
      EXPECT_TRUE(f.session.pickup_down());
    }
    EXPECT_EQ(f.stops, (std::vector<std::string>{"Done."}));
  }
}

TEST(ClickSessionTest, StopAcceptsTheSessionsOwnStatusAsItsReason) {
  Fixture f;
  f.session.start_pickup(kTarget, 10.0);
  f.session.tick();
  f.desk.before_input = [](const std::string& what) {
    if (what == "z up") throw OsError("macOS could not create the pickup key event.");
  };
  SessionProbe::reason(f.session) = "Stopped from the window while Z was held down.";
  f.session.stop(f.session.reason());
  EXPECT_EQ(f.session.reason(),
            "Stopped from the window while Z was held down. Could not release Z; press and release Z manually.");
  EXPECT_EQ(f.stops, (std::vector<std::string>{"Stopped from the window while Z was held down."}));
}

TEST(ClickSessionTest, RestockTimingsAreOffsetsFromTheCloseConfirmation) {
  TestDesktop desk;
  ClickSession session(desk);
  EXPECT_TRUE(session.restock_timings().empty());
  SessionProbe::record(session, "close_ok", 100.0);
  SessionProbe::record(session, "closed_seen", 100.0123);
  SessionProbe::record(session, "first_permit", 99.5);
  auto timings = session.restock_timings();
  ASSERT_EQ(timings.size(), 2u);
  EXPECT_EQ(timings[0].first, "closed_seen");
  EXPECT_DOUBLE_EQ(timings[0].second, 12.3);
  EXPECT_EQ(timings[1].first, "first_permit");
  EXPECT_DOUBLE_EQ(timings[1].second, 0.0);
}

TEST(ClickSessionTest, NameSubmittedWithoutAnOutcomeStopsAfterFiveSeconds) {
  Fixture f;
  f.session.start(kTarget, 10.0, 120.0);
  SessionProbe::watch_name_result(f.session, f.clock.now() + 5);
  f.run_for(4.9);
  EXPECT_TRUE(f.session.active());
  EXPECT_EQ(f.session.reason(), kNameSubmitted);
  EXPECT_TRUE(f.click_times.empty());
  // Own-store checks every 0.15 s outside restock mode.
  EXPECT_NEAR(f.desk.frames, 4.9 / 0.15, 2);
  f.run_for(0.2);
  EXPECT_EQ(f.session.reason(), kNotConfirmed);
}

TEST(ClickSessionTest, PopupDuringTheNameWatchWinsOverTheOwnStoreCheck) {
  Fixture f;
  f.session.start(kTarget, 10.0, 120.0);
  settings::DialogCalibration popup;
  popup.header = desktop::Point{600, 300};
  popup.sample = {};
  auto sample = testing::detailed_patch();
  popup.sample.assign(sample.begin(), sample.end());
  popup.ok = desktop::Point{600, 360};
  f.desk.set_patch({600, 300}, sample);
  f.session.attach_retry(std::make_unique<AutoRetry>(f.desk, kTarget, popup, f.session.stop_keys(), f.clock.fn()));
  SessionProbe::watch_name_result(f.session, f.clock.now() + 5);
  f.session.tick();
  EXPECT_EQ(f.session.reason(), kSpotUnavailable);
  EXPECT_EQ(SessionProbe::name_result_deadline(f.session), 0);
  EXPECT_EQ(f.desk.frames, 0);
  // The handler goes on dismissing it on the next ticks.
  f.clock.advance(0.02);
  f.session.tick();
  EXPECT_EQ(f.session.reason(), "Known failure popup: dismissing and waiting. Retries: 1.");
  EXPECT_EQ(f.desk.log.back(), "click 600,360");
}

}  // namespace
}  // namespace corv::sessions

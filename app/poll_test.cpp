// The poll loop on a manual scheduler whose time is the application's
// clock, with runs of the one click session on the simulated game.
#include "app/poll.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/app_probe.h"
#include "app/app_testing.h"
#include "app/corv_app.h"
#include "sessions/practice/game.h"

namespace corv::app {
namespace {

using testing::Harness;

// --- the texts of one tick -----------------------------------------------------

RunView running(std::int64_t count = 12) {
  RunView run;
  run.active = true;
  run.count = count;
  run.reason = "Sending double-clicks. Stop when shop setup opens.";
  run.current_rate = 3;
  run.base_rate = 3;
  run.breaks_enabled = true;
  run.next_break = 3000;
  return run;
}

TEST(PollTexts, PhaseMetricPacingAndStatus) {
  struct Case {
    const char* what;
    RunView run;
    double now;
    const char* phase;
    const char* metric;
    const char* progress;
    const char* status;
  };
  RunView idle;
  idle.count = 37;
  idle.reason = "Stopped by user.";
  RunView breaks_off = running();
  breaks_off.breaks_enabled = false;
  breaks_off.current_rate = 7.25;
  RunView paused = running();
  paused.break_until = 1041.2;
  RunView slow = paused;
  slow.slow_enabled = true;
  RunView ended_break = paused;  // the break's end has passed, not yet ended
  RunView reopen = running();
  reopen.reopen = true;
  RunView pickup = running(5);
  pickup.pickup_mode = true;
  pickup.base_rate = 7.5;
  pickup.breaks_enabled = false;
  pickup.reason = "Pickup running: Z held 30ms per press. Toggle pickup or emergency stop to stop.";
  RunView pickup_whole = pickup;
  pickup_whole.base_rate = 8.0;
  RunView loop = running();
  loop.loop_stage = "watch";
  RunView past_break = running(3010);
  const Case cases[] = {
      {"idle", idle, 1000, "STOPPED", "37 clicks sent | STOPPED", "Not running. Settings apply at the next Start.",
       "Stopped by user. Clicks sent: 37."},
      {"breaks off", breaks_off, 1000, "RUNNING", "12 clicks sent | RUNNING | 7.2 attempts/s",
       "Scheduled breaks are off for this run.", "Sending double-clicks. Stop when shop setup opens. Clicks sent: 12."},
      {"running", running(), 1000, "RUNNING", "12 clicks sent | RUNNING | 3.0 attempts/s",
       "Next break after 2988 more permit clicks.", nullptr},
      {"next break already passed", past_break, 1000, "RUNNING", "3010 clicks sent | RUNNING | 3.0 attempts/s",
       "Next break after 0 more permit clicks.", nullptr},
      {"paused break, 41.2 s left", paused, 1000, "PAUSED BREAK", "12 clicks sent | PAUSED BREAK | 3.0 attempts/s",
       "PAUSED BREAK: 42 seconds remaining.", nullptr},
      {"slow break", slow, 1000, "SLOW BREAK", nullptr, "SLOW BREAK: 42 seconds remaining.", nullptr},
      {"break end just passed", ended_break, 1041.3, "PAUSED BREAK", nullptr, "PAUSED BREAK: 0 seconds remaining.",
       nullptr},
      {"close & reopen", reopen, 1000, "CLOSING STORE", "12 clicks sent | CLOSING STORE | 3.0 attempts/s", nullptr,
       nullptr},
      {"pickup", pickup, 1000, "PICKUP", "5 Z presses | PICKUP | 7.5 presses/s",
       "Scheduled breaks are off for this run.",
       "Pickup running: Z held 30ms per press. Toggle pickup or emergency stop to stop. Z presses: 5."},
      {"pickup, whole rate", pickup_whole, 1000, "PICKUP", "5 Z presses | PICKUP | 8 presses/s", nullptr, nullptr},
      {"relisting loop", loop, 1000, "LOOP: WATCH", "12 clicks sent | LOOP: WATCH | 3.0 attempts/s", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    std::string phase = phase_text(c.run);
    EXPECT_EQ(phase, c.phase) << c.what;
    if (c.metric) {
      EXPECT_EQ(metric_text(c.run, phase), c.metric) << c.what;
    }
    if (c.progress) {
      EXPECT_EQ(break_progress_text(c.run, phase, c.now), c.progress) << c.what;
    }
    if (c.status) {
      EXPECT_EQ(live_status_text(c.run), c.status) << c.what;
    }
  }
}

// --- the loop -------------------------------------------------------------------

class PollLoopTest : public ::testing::Test {
 protected:
  PollLoopTest() : game(options()), proxy(game.desktop()) {
    h.token = "identity";
    app = std::make_unique<CorvApp>(tk::Interp::tcl(), h.deps(testing::borrowed(proxy)));
  }
  void TearDown() override { EXPECT_TRUE(h.reports.empty()) << h.reports.front(); }

  static sessions::practice::GameOptions options() {
    sessions::practice::GameOptions o;
    o.permit_misses = 1000000;  // the permit never opens anything
    return o;
  }

  // Starts a pickup run as the pickup start does.
  void start_pickup(double rate = 8.0) {
    app->session().start_pickup(game.target(), Json(rate));
    AppProbe::heartbeat_due(*app) = h.now() + 60;
  }
  void start_permit_run(const char* seconds) {
    app->session().start(game.target(), Json("3"), Json(seconds));
    AppProbe::heartbeat_due(*app) = h.now() + 60;
  }
  // Moves time to the next poll tick.
  void tick() {
    TimerId before = app->poll_loop().timer().value();
    while (app->poll_loop().timer() == before) h.scheduler->advance(1);
  }
  std::vector<std::string> records(const char* event) {
    std::vector<std::string> out;
    for (const auto& r : app->records().journal().recent()) {
      if (r["event"] == event) out.push_back(r.contains("reason") ? r["reason"].get<std::string>() : "");
    }
    return out;
  }
  // The run's diagnostics events; the update pump's "ready" for the
  // identity is not one of them.
  std::vector<std::string> events() {
    std::vector<std::string> kinds;
    for (const auto& entry : app->records().reporter().queued()) {
      std::string kind = entry.event["event"].get<std::string>();
      if (kind != "ready") kinds.push_back(std::move(kind));
    }
    return kinds;
  }

  Harness h;
  sessions::practice::Game game;
  testing::ProxyDesktop proxy;
  std::unique_ptr<CorvApp> app;
};

TEST_F(PollLoopTest, GateWhileIdleDisarmsAndChangesNoText) {
  AppProbe::hotkeys_ready(*app) = AppProbe::previous_toggle(*app) = AppProbe::previous_reopen(*app) = true;
  AppProbe::previous_loop(*app) = AppProbe::previous_pickup(*app) = true;
  AppProbe::update_required(*app) = true;
  app->metric().set("metric");
  app->break_progress().set("progress");
  tick();
  EXPECT_FALSE(AppProbe::hotkeys_ready(*app) || AppProbe::previous_toggle(*app) || AppProbe::previous_reopen(*app));
  EXPECT_TRUE(AppProbe::previous_loop(*app) && AppProbe::previous_pickup(*app));
  EXPECT_EQ(app->hint().get(), "Stopped");
  EXPECT_EQ(app->metric().get(), "metric");
  EXPECT_EQ(app->break_progress().get(), "progress");
  // The gate re-arms at the idle pace, and never checks the window.
  const std::int64_t at = h.scheduler->now_ms();
  tick();
  EXPECT_EQ(h.scheduler->now_ms() - at, 15);
  EXPECT_EQ(AppProbe::capture_check_time(*app), 0);
}

TEST_F(PollLoopTest, GateDuringACountdownCancelsItWithoutARecord) {
  bool acted = false;
  AppProbe::countdown(*app) = app->after(1000, [&] { acted = true; });
  AppProbe::update_busy(*app) = true;
  tick();
  EXPECT_FALSE(app->run().counting_down());
  EXPECT_EQ(app->hint().get(), "Finish updating and restart before running.");
  h.scheduler->advance(2000);
  EXPECT_FALSE(acted);
  EXPECT_TRUE(app->records().journal().recent().empty());
}

TEST_F(PollLoopTest, GateDuringARunStopsItOnce) {
  start_pickup();
  tick();
  AppProbe::update_required(*app) = true;
  tick();
  tick();
  EXPECT_FALSE(app->session().active());
  EXPECT_THAT(records("stop"),
              ::testing::ElementsAre("Update required. Open Account, install and restart before running."));
  const auto kinds = events();
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "stop"), 1);
  EXPECT_EQ(app->hint().get(), "Update required. Open Account, install and restart before running.");
}

TEST_F(PollLoopTest, RecorderOpenOnlyChecksTheWindow) {
  start_pickup();
  tick();
  AppProbe::recording_shortcut(*app) = true;
  tick();
  const std::int64_t count = app->session().count();
  const std::string hint = app->hint().get(), metric = app->metric().get();
  const double checked = AppProbe::capture_check_time(*app);
  h.scheduler->advance(1200);
  EXPECT_EQ(app->session().count(), count);
  EXPECT_EQ(app->hint().get(), hint);
  EXPECT_EQ(app->metric().get(), metric);
  EXPECT_GE(AppProbe::capture_check_time(*app), checked + 1.0);
}

TEST_F(PollLoopTest, PickupTexts) {
  start_pickup(8.0);
  h.scheduler->advance(2000);
  const std::string count = std::to_string(app->session().count());
  EXPECT_GT(app->session().count(), 0);
  EXPECT_EQ(app->metric().get(), count + " Z presses | PICKUP | 8 presses/s");
  EXPECT_EQ(
      app->hint().get(),
      "Pickup running: Z held 30ms per press. Toggle pickup or emergency stop to stop. Z presses: " + count + ".");
  EXPECT_EQ(app->break_progress().get(), "Scheduled breaks are off for this run.");
}

TEST_F(PollLoopTest, ARunThatStopsInsideTheTickShowsItsEndInThatTick) {
  start_permit_run("1");
  // Up to the tick before the limit.
  while (h.now() < testing::kStartTime + 0.99) tick();
  ASSERT_TRUE(app->session().active());
  const auto before = events();
  while (app->session().active()) tick();
  const std::string count = std::to_string(app->session().count());
  EXPECT_EQ(app->hint().get(), "Time limit reached. Clicks sent: " + count + ".");
  EXPECT_THAT(app->metric().get(), ::testing::EndsWith("STOPPED"));
  EXPECT_EQ(app->break_progress().get(), "Not running. Settings apply at the next Start.");
  EXPECT_TRUE(records("heartbeat").empty());
  auto after = events();
  after.erase(after.begin(), after.begin() + static_cast<long>(before.size()));
  EXPECT_THAT(after, ::testing::ElementsAre("stop"));
  // Once ended, the loop leaves the status line to others.
  app->hint().set("Something else");
  tick();
  EXPECT_EQ(app->hint().get(), "Something else");
}

TEST_F(PollLoopTest, StateEventsEvery15SecondsOfARun) {
  const double start = h.now();
  start_pickup();
  // The first active tick comes within one idle tick of the start.
  std::vector<std::pair<double, std::size_t>> seen;  // second of the run, events so far
  for (double second : {0.02, 14.9, 15.1, 29.9, 30.1, 40.0}) {
    while (h.now() < start + second) tick();
    seen.emplace_back(second, events().size());
  }
  EXPECT_THAT(seen, ::testing::ElementsAre(std::pair{0.02, 1u}, std::pair{14.9, 1u}, std::pair{15.1, 2u},
                                           std::pair{29.9, 2u}, std::pair{30.1, 3u}, std::pair{40.0, 3u}));
  EXPECT_THAT(events(), ::testing::ElementsAre("transition", "heartbeat", "heartbeat"));
  ASSERT_TRUE(AppProbe::diagnostic_state(*app));
  EXPECT_EQ(*AppProbe::diagnostic_state(*app), DiagnosticState{});
}

TEST_F(PollLoopTest, FirstHeartbeatAfter60SecondsThenEvery60) {
  const double start = h.now();
  start_pickup();
  while (h.now() < start + 59.9) tick();
  EXPECT_TRUE(records("heartbeat").empty());
  while (h.now() < start + 60.1) tick();
  EXPECT_EQ(records("heartbeat").size(), 1u);
  while (h.now() < start + 119.9) tick();
  EXPECT_EQ(records("heartbeat").size(), 1u);
  while (h.now() < start + 120.1) tick();
  ASSERT_EQ(records("heartbeat").size(), 2u);
  EXPECT_EQ(app->records().journal().recent().back()["phase"], "PICKUP");
}

TEST_F(PollLoopTest, AnErrorFromTheWindowCheckWhileIdleIsShown) {
  AppProbe::target(*app) = game.target();
  proxy.fail_queries = true;
  h.scheduler->advance(600);
  EXPECT_EQ(app->hint().get(), "Stopped: window list unreadable");
  // The loop goes on.
  EXPECT_TRUE(app->poll_loop().timer());
}

TEST_F(PollLoopTest, AnErrorInsideARunStopsItWithTheBareText) {
  start_pickup();
  tick();
  AppProbe::target(*app) = game.target();
  proxy.fail_queries = true;
  h.scheduler->advance(600);
  EXPECT_FALSE(app->session().active());
  EXPECT_THAT(records("stop"), ::testing::ElementsAre("window list unreadable"));
}

TEST_F(PollLoopTest, CadenceFollowsTheRun) {
  tick();
  std::int64_t at = h.scheduler->now_ms();
  tick();
  EXPECT_EQ(h.scheduler->now_ms() - at, 15);
  start_pickup();
  tick();
  at = h.scheduler->now_ms();
  tick();
  EXPECT_EQ(h.scheduler->now_ms() - at, 5);
}

}  // namespace
}  // namespace corv::app

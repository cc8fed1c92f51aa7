// Run control without a display: the application on a bare Tcl interpreter
// over the simulated game, driven by the manual scheduler that is also its
// clock, so countdowns, polls and runs move only when a test says so.
#include "app/run_control.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app_probe.h"
#include "app/app_testing.h"
#include "app/corv_app.h"
#include "app/game_rig_testing.h"
#include "desktop/macos/mac_desktop.h"
#include "recognition/owner_store.h"
#include "sessions/click_session.h"
#include "sessions/practice/game.h"
#include "settings/limits.h"
#include "settings/pickup.h"
#include "settings/text.h"

namespace corv::app {
namespace {

using desktop::Point;
using desktop::WindowRect;
using sessions::practice::Game;
using sessions::practice::GameOptions;
using ::testing::ElementsAre;
using testing::kAlt;
using testing::kCtrl;
using testing::kShift;
using testing::named_action;
using testing::Rig;

constexpr std::string_view kGate = "Update required. Open Account, install and restart before running.";
constexpr std::string_view kFinishRunning = "Finish updating and restart before running.";

// --- arming and the countdown ------------------------------------------------------

TEST(CountdownText, EachSecondSaysWhatToDo) {
  struct Case {
    const char* action;
    int remaining;
    const char* text;
  };
  const Case cases[] = {
      {"capture", 5, "5s: focus MapleStory and hover over the shop permit."},
      {"header", 4, "4s: focus MapleStory and hover over the store-name dialog TITLE TEXT."},
      {"field", 3, "3s: focus MapleStory and hover over the empty store-name field."},
      {"ok", 2, "2s: focus MapleStory and hover over the orange OK button."},
      {"retry_header", 1, "1s: focus MapleStory and hover over the failure MESSAGE TEXT."},
      {"retry_ok", 5, "5s: focus MapleStory and hover over the failure popup OK button."},
      {"detect", 5, "5s: keep the shop dialog visible and focus MapleStory. No hovering needed."},
      {"test", 3, "3s: focus MapleStory."},
      {"loop_sale", 2, "2s: focus MapleStory."},
      {"reopen", 12, "12s: focus MapleStory."},
  };
  for (const Case& c : cases) EXPECT_EQ(countdown_text(named_action(c.action), c.remaining), c.text) << c.action;
}

// One row per action: which refusals apply to it before its countdown, and
// what arming it does when everything is in order.
TEST(ArmTest, PlanOfEveryAction) {
  struct Row {
    const char* action;
    bool run;
    bool pacing;  // needs a valid Pacing page
  };
  const Row rows[] = {
      {"capture", false, false},
      {"detect", false, false},
      {"header", false, false},
      {"field", false, false},
      {"ok", false, false},
      {"retry_header", false, false},
      {"retry_ok", false, false},
      {"loop_etc", false, false},
      {"loop_cash", false, false},
      {"loop_item", false, false},
      {"loop_open", false, false},
      {"loop_confirm_header", false, false},
      {"loop_confirm_ok", false, false},
      {"loop_sale", false, false},
      {"loop_start", true, false},
      {"test", true, false},
      {"start", true, true},
      {"reopen", true, true},
  };
  Rig rig;
  rig.ready();
  CorvApp& app = *rig.app;
  const std::string pacing_text = "Use whole numbers for break counts/durations and numbers for speeds.";
  for (const Row& row : rows) {
    const std::string action = row.action;
    const bool permit = action == "capture";
    auto refused = [&](std::string_view text) {
      EXPECT_FALSE(app.run().counting_down()) << action;
      EXPECT_EQ(app.hint().get(), text) << action;
    };
    auto armed = [&] { EXPECT_TRUE(app.run().counting_down()) << action << ": " << app.hint().get(); };
    auto events_now = [&] { return rig.events().size(); };

    // A newer release must be installed: only captures may count down.
    AppProbe::update_required(app) = true;
    std::size_t sent = events_now();
    app.run().arm(named_action(action));
    if (row.run) refused(kGate);
    else armed();
    EXPECT_EQ(events_now(), sent) << action;
    AppProbe::update_required(app) = false;

    // An install runs: nothing counts down; the run gate speaks for runs.
    AppProbe::update_busy(app) = true;
    app.run().arm(named_action(action));
    refused(row.run ? kFinishRunning : kFinishUpdatingArm);
    EXPECT_EQ(events_now(), sent) << action;
    AppProbe::update_busy(app) = false;

    // The time limit is checked for every action but the permit capture.
    AppProbe::clicker_page(app).seconds.set("0");
    app.run().arm(named_action(action));
    if (permit) {
      armed();
    } else {
      refused(settings::kTimeLimitRange);
      EXPECT_THAT(rig.events().back(), ::testing::Pair(row.run ? "start_error" : "capture_error", action));
    }
    AppProbe::clicker_page(app).seconds.set("20");

    // The pacing only for the runs that use it.
    AppProbe::pacing_entry(app, settings::PacingEntry::click_min).set("many");
    app.run().arm(named_action(action));
    if (row.pacing) refused(pacing_text);
    else armed();
    AppProbe::pacing_entry(app, settings::PacingEntry::click_min).set("3000");

    // No permit yet.
    const auto target = app.calibration().target();
    AppProbe::target(app).reset();
    app.run().arm(named_action(action));
    if (permit) armed();
    else refused(kNoPermitArmed);
    AppProbe::target(app) = target;

    // Everything in order: the first tick, the game brought forward (not
    // for the permit capture, nor for a close & reopen with the game
    // already in front), and the settings saved for runs only.
    AppProbe::clicker_page(app).rate.set("3");  // a save is now pending
    const int activations = rig.activations();
    app.run().arm(named_action(action));
    armed();
    EXPECT_EQ(app.hint().get(), countdown_text(named_action(action), 5));
    EXPECT_EQ(rig.activations() - activations, permit || action == "reopen" ? 0 : 1) << action;
    EXPECT_EQ(app.settings_control().save_timer().has_value(), !row.run) << action;
    if (!row.run) {
      // A capture acts once at zero and reports it under its own action.
      sent = events_now();
      rig.to_zero();
      auto after = rig.events();
      ASSERT_EQ(after.size(), sent + 1) << action;
      EXPECT_THAT(after.back().first, ::testing::AnyOf("capture_success", "capture_error")) << action;
      EXPECT_EQ(after.back().second, action);
    }
    app.run().stop();
  }
  EXPECT_TRUE(rig.records("start").empty());
}

TEST(ArmTest, NamesOfActions) {
  // Every name the diagnostics carry reads back as its action, and nothing
  // else names one.
  for (std::string_view name : {"capture", "detect", "header", "field", "ok", "retry_header", "retry_ok", "loop_etc",
                                "loop_confirm_ok", "loop_sale", "loop_start", "test", "start", "reopen"}) {
    ASSERT_TRUE(parse_action(name)) << name;
    EXPECT_EQ(action_name(*parse_action(name)), name);
  }
  for (std::string_view name : {"loop_nothing", "Start", "loop_", ""}) EXPECT_FALSE(parse_action(name)) << name;
}

TEST(ArmTest, CountdownTicksFiveToOneThenActsOnce) {
  Rig rig;
  rig.ready();
  CorvApp& app = *rig.app;
  app.run().arm(ArmKind::header);
  for (int second = 5; second >= 1; --second) {
    EXPECT_EQ(app.hint().get(), countdown_text(ArmKind::header, second));
    EXPECT_TRUE(app.run().counting_down());
    rig.advance(999);
    EXPECT_EQ(app.hint().get(), countdown_text(ArmKind::header, second));
    rig.advance(1);
  }
  EXPECT_FALSE(app.run().counting_down());
  EXPECT_THAT(app.hint().get(), ::testing::Not(::testing::HasSubstr("0s")));
  const auto events = rig.events();
  rig.advance(10000);
  EXPECT_EQ(rig.events(), events);
  EXPECT_EQ(
      std::count(events.begin(), events.end(), std::pair<std::string, std::string>{"capture_success", "header"}) +
          std::count(events.begin(), events.end(), std::pair<std::string, std::string>{"capture_error", "header"}),
      1);
}

TEST(ArmTest, ArmingAgainRestartsTheCountAndTheFirstNeverActs) {
  Rig rig;
  rig.ready();
  CorvApp& app = *rig.app;
  app.run().arm(ArmKind::field);
  rig.advance(3500);
  EXPECT_EQ(app.hint().get(), countdown_text(ArmKind::field, 2));
  app.run().arm(ArmKind::retry_ok);
  EXPECT_EQ(app.hint().get(), countdown_text(ArmKind::retry_ok, 5));
  rig.advance(4900);
  EXPECT_EQ(app.hint().get(), countdown_text(ArmKind::retry_ok, 1));
  rig.to_zero();
  rig.advance(5000);
  for (const auto& [kind, action] : rig.events()) EXPECT_NE(action, "field") << kind;
  EXPECT_EQ(rig.events().back().second, "retry_ok");
}

TEST(ArmTest, RefusalOrder) {
  struct Case {
    const char* what;
    std::function<void(Rig&)> setup;
    const char* action;
    int countdown;
    std::string text;
    std::optional<std::string> event;  // the kind sent, if any
  };
  auto other_in_front = [](Rig& r) { r.own_window_in_front(); };
  const Case cases[] = {
      {"fast reopen, another window in front, before the gate",
       [&](Rig& r) {
         other_in_front(r);
         AppProbe::update_required(*r.app) = true;
       },
       "reopen", 0, std::string(kFastReopenFocus), std::nullopt},
      {"fast reopen without a permit", [](Rig& r) { AppProbe::target(*r.app).reset(); }, "reopen", 0,
       std::string(kFastReopenFocus), std::nullopt},
      {"button reopen with another window in front counts down", other_in_front, "reopen", 5,
       countdown_text(ArmKind::reopen, 5), std::nullopt},
      {"gate before the update flags",
       [](Rig& r) { AppProbe::update_required(*r.app) = AppProbe::update_busy(*r.app) = true; }, "start", 5,
       std::string(kGate), std::nullopt},
      {"rate before the missing permit",
       [](Rig& r) {
         AppProbe::clicker_page(*r.app).rate.set("abc");
         AppProbe::target(*r.app).reset();
       },
       "header", 5, settings::kNotANumber, "capture_error"},
      {"pacing before the missing permit",
       [](Rig& r) {
         AppProbe::pacing_entry(*r.app, settings::PacingEntry::slow_rate).set("fast");
         AppProbe::target(*r.app).reset();
       },
       "start", 5, "Use whole numbers for break counts/durations and numbers for speeds.", "start_error"},
      {"keep trying without the retry popup",
       [](Rig& r) {
         AppProbe::clicker_page(*r.app).until_success.set(true);
         AppProbe::retry_popup_page(*r.app).retry_enabled.set(false);
       },
       "start", 5, std::string(kKeepTryingNeedsRetry), "start_error"},
      {"keep trying needs the store name even when naming is off",
       [](Rig& r) {
         AppProbe::clicker_page(*r.app).until_success.set(true);
         AppProbe::store_name_page(*r.app).auto_enabled.set(false);
         AppProbe::name_dialog(*r.app).calibration = {};
       },
       "start", 5, std::string(kNameIncomplete), "start_error"},
      {"reopen needs both handlers", [](Rig& r) { AppProbe::failure_popup(*r.app).binding.reset(); }, "reopen", 5,
       std::string(kRetryIncomplete), "start_error"},
      {"a resized window", [](Rig& r) { r.window().height += 20; }, "detect", 5, settings::kGameSizeChanged,
       "capture_error"},
      {"a closed window", [](Rig& r) { r.world().remove(Game::kWindowId); }, "start", 5,
       std::string(kCapturedGameClosed), "start_error"},
      {"a refused activation is no refusal", [](Rig& r) { r.world().grant_activation = false; }, "test", 5,
       countdown_text(ArmKind::test, 5), std::nullopt},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.ready();
    c.setup(rig);
    const auto before = rig.events();
    rig.app->run().arm(named_action(c.action), c.countdown);
    EXPECT_EQ(rig.app->hint().get(), c.text) << c.what;
    auto after = rig.events();
    after.erase(after.begin(), after.begin() + static_cast<long>(before.size()));
    if (c.event) {
      EXPECT_THAT(after, ElementsAre(::testing::Pair(*c.event, c.action))) << c.what;
    } else {
      EXPECT_TRUE(after.empty()) << c.what;
    }
  }
}

TEST(ArmTest, ARefusedArmStillEndsTheRun) {
  Rig rig;
  rig.app->session().start_pickup(rig.game.target(), Json(8.0));
  rig.app->run().arm(ArmKind::ok);
  EXPECT_FALSE(rig.app->session().active());
  EXPECT_EQ(rig.app->hint().get(), kNoPermitArmed);
  ASSERT_EQ(rig.records("stop").size(), 1u);
  EXPECT_EQ(rig.records("stop")[0]["reason"], "Stopped by user.");
}

TEST(ArmTest, FastReopenStartsInsideTheCallWithoutActivation) {
  Rig rig;
  rig.ready();
  rig.game.show_store(true);
  rig.app->run().arm(ArmKind::reopen, 0);
  EXPECT_TRUE(rig.app->session().active()) << rig.app->hint().get();
  EXPECT_TRUE(rig.app->session().reopen());
  EXPECT_FALSE(rig.app->run().counting_down());
  EXPECT_EQ(rig.app->hint().get(), kReopenStarted);
  EXPECT_EQ(rig.activations(), 0);
  EXPECT_EQ(rig.records("close_reopen_start").size(), 1u);
  // Saved before the start.
  EXPECT_FALSE(rig.app->settings_control().save_timer());
}

// --- stopping ------------------------------------------------------------------------------

TEST(StopTest, SummaryWhileIdleAndDuringACountdown) {
  Rig rig;
  rig.ready();
  CorvApp& app = *rig.app;
  app.run().stop();
  EXPECT_EQ(app.hint().get(), "Stopped by user. Clicks sent: 0.");
  EXPECT_EQ(app.metric().get(), "0 clicks sent | STOPPED");
  EXPECT_EQ(app.break_progress().get(), "Not running. Settings apply at the next Start.");

  app.run().arm(ArmKind::detect);
  rig.advance(2000);
  app.run().stop();
  EXPECT_FALSE(app.run().counting_down());
  const auto events = rig.events();
  rig.advance(6000);
  EXPECT_EQ(rig.events(), events);
  EXPECT_EQ(app.hint().get(), "Stopped by user. Clicks sent: 0.");
}

// A run stopped for a reason of the caller's own keeps the session's note
// when the pickup key could not be released.
TEST(StopTest, TheZReleaseNoteSurvivesAGateStop) {
  for (bool fails : {false, true}) {
    Rig rig;
    CorvApp& app = *rig.app;
    app.session().start_pickup(rig.game.target(), Json(8.0));
    while (!app.session().pickup_down()) rig.advance(1);
    // The first two releases of Z fail; the window's own stop, which
    // follows the session's, tries once more.
    auto releases = std::make_shared<int>(0);
    if (fails) {
      rig.world().fail_when = [releases](std::string_view call, const desktop::sim::Event& e) {
        return call == "CGEventPost" && e.kind == "key_up" && e.code == desktop::macos::kMacPickup && ++*releases <= 2;
      };
    }
    AppProbe::update_required(app) = true;
    rig.advance(kActivePollMs);
    EXPECT_FALSE(app.session().active());
    const std::string note = fails ? std::string(sessions::kReleaseZ) : "";
    EXPECT_EQ(app.hint().get(), std::string(kGate) + note);
    if (fails) {
      EXPECT_EQ(*releases, 3);
    }
    ASSERT_EQ(rig.records("stop").size(), 1u);
    EXPECT_EQ(rig.records("stop")[0]["reason"], std::string(kGate));
  }
}

// --- pickup ----------------------------------------------------------------------------------

TEST(PickupTest, CentreOfTheWindowRoundsDown) {
  EXPECT_EQ(window_centre({100, 50, 901, 650}), (Point{500, 350}));
  EXPECT_EQ(window_centre({-901, -651, -100, -50}), (Point{-501, -351}));
  EXPECT_EQ(window_centre({-3, -3, 0, 0}), (Point{-2, -2}));
  EXPECT_EQ(window_centre({-1, 0, 0, 1}), (Point{-1, 0}));
}

TEST(PickupTest, RefusalsInOrder) {
  struct Case {
    const char* what;
    std::function<void(Rig&)> setup;
    std::string text;
  };
  auto everything_wrong = [](Rig& r) {
    AppProbe::shortcuts_page(*r.app).pickup_rate.set("25");
    r.app->session().start_pickup(r.game.target(), Json(8.0));
    r.own_window_in_front();
  };
  const Case cases[] = {
      {"the gate first",
       [&](Rig& r) {
         everything_wrong(r);
         AppProbe::restart_required(*r.app) = true;
       },
       std::string(kFinishRunning)},
      {"then the entries as they stand", everything_wrong, settings::kPickupSpeed},
      {"a rate that is no number", [](Rig& r) { AppProbe::shortcuts_page(*r.app).pickup_rate.set("abc"); },
       settings::kNotANumber},
      {"a shortcut that clashes", [](Rig& r) { AppProbe::shortcuts_page(*r.app).pickup_shortcut.set("Ctrl+Alt+S"); },
       settings::kPickupSeparate},
      {"then the window in front",
       [](Rig& r) {
         r.app->session().start_pickup(r.game.target(), Json(8.0));
         r.own_window_in_front();
       },
       std::string(kFocusForPickup)},
      {"then a run going on", [](Rig& r) { r.app->session().start_pickup(r.game.target(), Json(8.0)); },
       std::string(kStopBeforePickup)},
      {"or a countdown",
       [](Rig& r) {
         r.ready();
         r.app->run().arm(ArmKind::detect);
       },
       std::string(kStopBeforePickup)},
      {"then the session's own checks", [](Rig& r) { r.cover(window_centre(r.rect())); },
       std::string(sessions::kPermitCovered)},
  };
  for (const Case& c : cases) {
    Rig rig;
    c.setup(rig);
    const bool active = rig.app->session().active();
    const auto events = rig.events();
    rig.app->run().start_pickup();
    EXPECT_EQ(rig.app->hint().get(), c.text) << c.what;
    EXPECT_EQ(rig.app->session().active(), active) << c.what;
    EXPECT_EQ(rig.events(), events) << c.what;
    EXPECT_TRUE(rig.records("pickup_start").empty()) << c.what;
  }
}

TEST(PickupTest, StartsOnTheWindowInFrontAtNegativeCoordinates) {
  // Odd sums, so a division that truncates would land one pixel off.
  Rig rig({.left = -1500, .top = -300, .width = 1367, .height = 769});
  CorvApp& app = *rig.app;
  AppProbe::shortcuts_page(app).pickup_rate.set("7.5");  // unsaved, used as it stands
  rig.advance(100);
  const double now = rig.h.now();
  app.run().start_pickup();
  ASSERT_TRUE(app.session().active()) << app.hint().get();
  EXPECT_TRUE(app.session().pickup_mode());
  EXPECT_EQ(rig.rect(), (WindowRect{-1500, -300, -133, 469}));
  EXPECT_EQ(app.session().target()->point, (Point{-817, 84}));
  EXPECT_EQ(app.session().base_rate(), 7.5);
  EXPECT_FALSE(app.calibration().target());  // the permit window is not touched
  EXPECT_DOUBLE_EQ(app.records().heartbeat_due(), now + 60);
  EXPECT_EQ(app.hint().get(), sessions::kPickupRunning);
  EXPECT_EQ(rig.records("pickup_start").size(), 1u);
  EXPECT_THAT(rig.events(), ElementsAre(::testing::Pair("start", "pickup")));
}

// --- starting runs ------------------------------------------------------------------------

// Each kind of run armed from the window and started at zero on the game.
TEST(StartTest, EveryRunKindFromTheWindow) {
  struct Case {
    const char* action;
    const char* record;
    bool name, retry, until_success;
    std::optional<long long> click_limit;
    bool breaks;  // the Pacing page's breaks reach the run
  };
  const Case cases[] = {
      {"start", "start", true, true, false, std::nullopt, true},
      {"test", "start", false, false, false, 2, false},
      {"loop_start", "start", true, true, true, std::nullopt, false},
      {"reopen", "close_reopen_start", true, true, true, std::nullopt, false},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.ready();
    CorvApp& app = *rig.app;
    AppProbe::pacing_switch(app, settings::PacingSwitch::breaks).set(true);
    if (std::string_view(c.action) == "reopen") rig.game.show_store(true);
    app.run().arm(named_action(c.action));
    rig.to_zero();
    sessions::ClickSession& s = app.session();
    ASSERT_TRUE(s.active()) << c.action << ": " << app.hint().get();
    EXPECT_EQ(s.auto_name() != nullptr, c.name) << c.action;
    EXPECT_EQ(s.auto_retry() != nullptr, c.retry) << c.action;
    EXPECT_EQ(s.until_success(), c.until_success) << c.action;
    EXPECT_EQ(s.click_limit(), c.click_limit) << c.action;
    EXPECT_EQ(s.break_config().enabled, c.breaks) << c.action;
    EXPECT_EQ(s.loop() != nullptr, std::string_view(c.action) == "loop_start");
    EXPECT_EQ(s.reopen() != nullptr, std::string_view(c.action) == "reopen");
    EXPECT_DOUBLE_EQ(app.records().heartbeat_due(), s.started() + 60) << c.action;
    const auto records = rig.records(c.record);
    ASSERT_EQ(records.size(), 1u) << c.action;
    if (std::string_view(c.record) == "start") {
      EXPECT_EQ(records[0]["until_success"], c.until_success);
      EXPECT_EQ(records[0]["seconds"].dump(), "20.0");
      EXPECT_EQ(records[0]["breaks"]["enabled"], c.breaks);
    } else {
      EXPECT_FALSE(records[0].contains("breaks"));
      EXPECT_EQ(s.auto_name()->poll_interval(), kReopenNamePollSeconds);
      EXPECT_TRUE(s.auto_retry()->unlimited());
      EXPECT_EQ(s.auto_name()->input(), sessions::NameInput::submit);
    }
    EXPECT_EQ(rig.events().back(), (std::pair<std::string, std::string>{
                                       "start", std::string_view(c.action) == "reopen" ? "reopen" : "start"}));
    app.run().stop();
  }
}

TEST(StartTest, ATestRunSendsOneDoubleClickAndEnds) {
  Rig rig({.permit_misses = 1000});
  rig.calibrate();
  rig.app->run().arm(ArmKind::test);
  rig.to_zero();
  rig.advance(3000);
  EXPECT_FALSE(rig.app->session().active());
  EXPECT_EQ(rig.app->session().count(), 2);
  EXPECT_EQ(rig.records("stop").back()["reason"], std::string(sessions::kTestFinished));
}

TEST(StartTest, Failures) {
  struct Case {
    const char* what;
    std::function<void(Rig&)> setup;
    std::function<void(RunControl&)> call;
    std::string text;
    const char* action;  // of the start_error event
  };
  auto start = [](RunControl& r) { r.start(); };
  auto test = [](RunControl& r) { r.start(RunKind::test); };
  auto reopen = [](RunControl& r) { r.start_reopen(); };
  auto bare = [](Rig& r) {
    AppProbe::store_name_page(*r.app).auto_enabled.set(false);
    AppProbe::retry_popup_page(*r.app).retry_enabled.set(false);
    AppProbe::clicker_page(*r.app).until_success.set(false);
  };
  const Case cases[] = {
      {"the run gate", [](Rig& r) { AppProbe::update_required(*r.app) = true; }, test, std::string(kGate), "test"},
      {"keep trying without the popup",
       [](Rig& r) {
         AppProbe::clicker_page(*r.app).until_success.set(true);
         AppProbe::retry_popup_page(*r.app).retry_enabled.set(false);
       },
       start, std::string(kKeepTryingNeedsRetry), "start"},
      {"close & reopen without a permit", [](Rig& r) { AppProbe::target(*r.app).reset(); }, reopen,
       std::string(kReopenNoPermit), "reopen"},
      {"start without a permit",
       [&](Rig& r) {
         bare(r);
         AppProbe::target(*r.app).reset();
       },
       start, std::string(sessions::kNoTarget), "start"},
      {"the handler's refusal comes first", [](Rig& r) { AppProbe::target(*r.app).reset(); }, start,
       std::string(kNameOtherWindow), "start"},
      {"the game not in front", [](Rig& r) { r.own_window_in_front(); }, test, std::string(sessions::kFocusGame),
       "test"},
      {"the game moved", [](Rig& r) { r.window().x += 10; }, start, std::string(sessions::kWindowMoved), "start"},
      {"the permit covered", [](Rig& r) { r.cover(r.game.permit()); }, reopen, std::string(sessions::kPermitCovered),
       "reopen"},
      {"an incomplete store-name capture",
       [](Rig& r) {
         AppProbe::clicker_page(*r.app).confirm_enter.set(false);
         AppProbe::name_dialog(*r.app).calibration.field.reset();
       },
       start, std::string(kNameIncomplete), "start"},
      {"the pacing of a normal run",
       [](Rig& r) { AppProbe::pacing_entry(*r.app, settings::PacingEntry::click_max).set("2"); }, start,
       settings::kPacingClicks, "start"},
      {"the rate", [](Rig& r) { AppProbe::clicker_page(*r.app).rate.set("21"); }, test, settings::kRateRange, "test"},
      {"own store not visible", [](Rig&) {}, reopen, recognition::kNoUniqueOwnerStore, "reopen"},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.ready();
    c.setup(rig);
    const double heartbeat = rig.app->records().heartbeat_due();
    const auto events = rig.events();
    c.call(rig.app->run());
    EXPECT_EQ(rig.app->hint().get(), c.text) << c.what;
    EXPECT_FALSE(rig.app->session().active()) << c.what;
    auto after = rig.events();
    after.erase(after.begin(), after.begin() + static_cast<long>(events.size()));
    EXPECT_THAT(after, ElementsAre(::testing::Pair("start_error", c.action))) << c.what;
    EXPECT_TRUE(rig.app->records().journal().recent().empty()) << c.what;
    EXPECT_EQ(rig.app->records().heartbeat_due(), heartbeat) << c.what;
  }
}

TEST(StartTest, RefusedRelistingSettingsRecordNoStart) {
  Rig rig;
  rig.ready();
  AppProbe::loop_quantity(*rig.app).set("1,000");
  AppProbe::loop_config(*rig.app).quantity = "1,000";
  rig.app->run().start(RunKind::loop);
  EXPECT_EQ(rig.app->hint().get(), settings::kLoopDigits);
  EXPECT_FALSE(rig.app->session().active());
  EXPECT_EQ(rig.app->session().reason(), kRelistSetupFailed);
  EXPECT_TRUE(rig.records("start").empty());
  EXPECT_EQ(rig.events().back(), (std::pair<std::string, std::string>{"start_error", "start"}));
}

TEST(StartTest, ARefusedRelistingLoopStopsTheRunItStarted) {
  Rig rig;
  rig.ready();
  rig.game.select_cash(false);
  rig.app->run().start(RunKind::loop);
  EXPECT_EQ(rig.app->hint().get(), sessions::kLoopSelectCash);
  EXPECT_FALSE(rig.app->session().active());
  EXPECT_EQ(rig.app->session().reason(), kRelistSetupFailed);
  EXPECT_TRUE(rig.records("start").empty());
  ASSERT_EQ(rig.records("stop").size(), 1u);
  EXPECT_EQ(rig.records("stop")[0]["reason"], std::string(kRelistSetupFailed));
  // The stop event goes before the start error.
  EXPECT_THAT(rig.events(), ElementsAre(::testing::Pair("stop", "none"), ::testing::Pair("start_error", "start")));
}

TEST(StartTest, AnInvalidPacingPageBlocksOnlyNormalRuns) {
  Rig rig;
  rig.ready();
  AppProbe::pacing_switch(*rig.app, settings::PacingSwitch::slow).set(true);
  AppProbe::pacing_entry(*rig.app, settings::PacingEntry::slow_rate).set("50");  // break speed out of range
  rig.app->run().start(RunKind::test);
  EXPECT_TRUE(rig.app->session().active()) << rig.app->hint().get();
  EXPECT_EQ(rig.app->hint().get(), sessions::kClicking);
  rig.app->run().stop();
  rig.app->run().start();
  EXPECT_EQ(rig.app->hint().get(), settings::kPacingSlowRate);
}

TEST(StartTest, KeepTryingWithoutNamingRecognisesOnly) {
  Rig rig;
  rig.ready();
  AppProbe::store_name_page(*rig.app).auto_enabled.set(false);
  AppProbe::clicker_page(*rig.app).until_success.set(true);
  rig.app->run().start();
  ASSERT_TRUE(rig.app->session().active()) << rig.app->hint().get();
  EXPECT_EQ(rig.app->session().auto_name()->input(), sessions::NameInput::watch);
  EXPECT_TRUE(rig.app->session().until_success());
  // Close & reopen submits the saved name whatever the option says.
  rig.app->run().stop();
  rig.game.show_store(true);
  rig.app->run().start_reopen();
  ASSERT_TRUE(rig.app->session().active()) << rig.app->hint().get();
  EXPECT_EQ(rig.app->session().auto_name()->input(), sessions::NameInput::submit);
}

// --- dialog handler builders --------------------------------------------------------------

TEST(HandlerBuilders, RequiredKeysAndWindows) {
  Rig rig;
  rig.calibrate();
  CorvApp& app = *rig.app;
  RunControl& run = app.run();
  settings::DialogCalibration message_only;
  message_only.set_header(app.calibration().name_dialog().calibration.header.value(), {});
  message_only.sample = app.calibration().name_dialog().calibration.sample;
  settings::DialogCalibration popup_message = message_only;
  popup_message.sample = app.calibration().failure_popup().calibration.sample;
  const auto full_name = app.calibration().name_dialog().calibration;
  const auto full_retry = app.calibration().failure_popup().calibration;

  struct Case {
    const char* what;
    std::function<void()> setup;
    std::function<void()> build;
    std::optional<std::string> error;
  };
  auto name = [&] { run.auto_name_handler(); };
  auto recognise = [&] { run.auto_name_handler(sessions::NameInput::watch); };
  auto retry = [&] { run.auto_retry_handler(); };
  const WindowRect elsewhere{0, 0, 1366, 768};
  const Case cases[] = {
      {"Enter mode needs the message only", [&] { AppProbe::name_dialog(app).calibration = message_only; }, name,
       std::nullopt},
      {"mouse mode needs the field and OK too",
       [&] {
         AppProbe::name_dialog(app).calibration = message_only;
         AppProbe::clicker_page(app).confirm_enter.set(false);
       },
       name, std::string(kNameIncomplete)},
      {"recognising only needs no field nor OK",
       [&] {
         AppProbe::name_dialog(app).calibration = message_only;
         AppProbe::clicker_page(app).confirm_enter.set(false);
       },
       recognise, std::nullopt},
      {"another rectangle", [&] { AppProbe::name_dialog(app).binding->second = elsewhere; }, name,
       std::string(kNameOtherWindow)},
      {"another window", [&] { AppProbe::name_dialog(app).binding->first.pid = 1; }, name,
       std::string(kNameOtherWindow)},
      {"the window before the keys",
       [&] {
         AppProbe::name_dialog(app).calibration = {};
         AppProbe::name_dialog(app).binding->second = elsewhere;
       },
       name, std::string(kNameOtherWindow)},
      {"a name of blanks after the window tests", [&] { AppProbe::store_name_page(app).store_name.set("   "); }, name,
       settings::kStoreNameInvalid},
      {"no permit for the popup", [&] { AppProbe::target(app).reset(); }, retry, std::string(kRetryIncomplete)},
      {"popup of another rectangle", [&] { AppProbe::failure_popup(app).binding->second = elsewhere; }, retry,
       std::string(kRetryIncomplete)},
      {"popup in Enter mode", [&] { AppProbe::failure_popup(app).calibration = popup_message; }, retry, std::nullopt},
      {"popup in mouse mode needs its OK",
       [&] {
         AppProbe::failure_popup(app).calibration = popup_message;
         AppProbe::clicker_page(app).confirm_enter.set(false);
       },
       retry, std::string(kRetryIncomplete)},
  };
  for (const Case& c : cases) {
    rig.calibrate();
    AppProbe::name_dialog(app).calibration = full_name;
    AppProbe::failure_popup(app).calibration = full_retry;
    AppProbe::clicker_page(app).confirm_enter.set(true);
    AppProbe::store_name_page(app).store_name.set("My Shop");
    c.setup();
    if (c.error) {
      try {
        c.build();
        ADD_FAILURE() << c.what << ": built";
      } catch (const ValueError& e) {
        EXPECT_EQ(e.what(), *c.error) << c.what;
      }
    } else {
      EXPECT_NO_THROW(c.build()) << c.what;
    }
  }

  // The options are read when the handler is built, and only then.
  rig.calibrate();
  AppProbe::clicker_page(app).confirm_enter.set(false);
  AppProbe::clicker_page(app).until_success.set(true);
  auto handler = run.auto_retry_handler();
  AppProbe::clicker_page(app).confirm_enter.set(true);
  AppProbe::clicker_page(app).until_success.set(false);
  EXPECT_EQ(handler->confirm(), settings::Confirm::mouse);
  EXPECT_TRUE(handler->unlimited());
  auto named = run.auto_name_handler();
  EXPECT_EQ(named->confirm(), settings::Confirm::enter);
  EXPECT_EQ(named->name(), "My Shop");
  EXPECT_EQ(named->calibration(), app.calibration().name_dialog().calibration);
}

// --- confirmation mode -------------------------------------------------------------------

TEST(ConfirmationModeTest, StopsFirstThenShowsTheMode) {
  Rig rig;
  CorvApp& app = *rig.app;
  app.session().start_pickup(rig.game.target(), Json(8.0));
  AppProbe::clicker_page(app).confirm_enter.set(false);
  app.run().change_confirmation_mode();
  EXPECT_FALSE(app.session().active());
  EXPECT_EQ(app.hint().get(), kMouseModeHint);
  EXPECT_EQ(rig.records("stop").size(), 1u);
  AppProbe::clicker_page(app).confirm_enter.set(true);
  app.run().change_confirmation_mode();
  EXPECT_EQ(app.hint().get(), kEnterModeHint);
}

}  // namespace
}  // namespace corv::app

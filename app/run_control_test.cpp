// Run control without a display: the application on a bare Tcl interpreter
// over the simulated game, driven by the manual scheduler that is also its
// clock, so countdowns, polls and runs move only when a test says so.
#include "app/run_control.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/app_probe.h"
#include "app/app_testing.h"
#include "app/corv_app.h"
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
using testing::named_action;

constexpr std::string_view kGate = "Update required. Open Account, install and restart before running.";
constexpr std::string_view kFinishRunning = "Finish updating and restart before running.";

// Windows virtual-key codes held down, as the simulated Mac keyboard holds them.
std::set<int> mac_keys(std::initializer_list<int> vks) {
  std::set<int> out;
  for (int vk : vks) {
    for (const auto& m : desktop::macos::MODIFIERS) {
      if (m.vk == vk) out.insert(m.left);
    }
    for (const auto& [code, mac] : desktop::macos::KEYS) {
      if (code == vk) out.insert(mac);
    }
  }
  return out;
}

constexpr int kCtrl = 17, kAlt = 18, kShift = 16;

struct Rig {
  testing::Harness h;
  Game game;
  std::unique_ptr<CorvApp> app;

  explicit Rig(GameOptions options = {}) : game(options) {
    h.token = "identity";
    app = std::make_unique<CorvApp>(tk::Interp::tcl(), h.deps(testing::borrowed(game.desktop())));
  }

  desktop::sim::World& world() { return game.world(); }
  desktop::sim::Window& window() { return *world().find(Game::kWindowId); }
  WindowRect rect() const { return game.target().rect; }
  settings::BoundWindow bound() const { return {game.identity(), game.target().rect}; }

  // The permit and both dialogs captured in the game window as it stands.
  void calibrate() {
    app->target() = game.target();
    app->calibration().name_dialog().calibration = game.name_calibration();
    app->calibration().name_dialog().binding = bound();
    app->calibration().failure_popup().calibration = game.popup_calibration();
    app->calibration().failure_popup().binding = bound();
  }
  // Everything that any action checks is in order.
  void ready() {
    calibrate();
    app->store_name_page().auto_enabled.set(true);
    app->retry_popup_page().retry_enabled.set(true);
    AppProbe::loop_config(*app) = game.loop_settings("5", "1000");
    app->calibration().loop_quantity().set("5");
    app->calibration().loop_price().set("1000");
    app->calibration().loop_confirm().set(app->calibration().loop_config().confirm);
    world().cursor_x = game.permit().x;
    world().cursor_y = game.permit().y;
  }

  // Kind and action of the events run control sent, oldest first.
  std::vector<std::pair<std::string, std::string>> events() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& entry : app->diagnostics()->queued()) {
      const std::string kind = entry.event["event"];
      if (kind == "ready" || kind == "heartbeat" || kind == "transition") continue;
      out.emplace_back(kind, entry.event["action"]);
    }
    return out;
  }
  std::vector<Json> records(std::string_view event) {
    std::vector<Json> out;
    for (const auto& r : app->run_journal().recent()) {
      if (r["event"] == event) out.push_back(r);
    }
    return out;
  }
  int activations() {
    return static_cast<int>(std::count_if(world().events.begin(), world().events.end(),
                                          [](const auto& e) { return e.kind == "activate"; }));
  }
  void advance(int ms) { h.scheduler->advance(ms); }
  // Until the countdown has acted.
  void to_zero() {
    for (int i = 0; i < 6000 && app->run().counting_down(); ++i) advance(1);
    ASSERT_FALSE(app->run().counting_down());
  }
  void hold(std::initializer_list<int> vks) { world().mac_down = mac_keys(vks); }
  // A window of another program lying over the game at `at`.
  void cover(Point at, std::int64_t id = 9) {
    desktop::sim::Window w;
    w.id = id;
    w.pid = 90;
    w.title = "Notes";
    w.x = at.x - 20;
    w.y = at.y - 20;
    w.width = 40;
    w.height = 40;
    world().add_window(std::move(w));
  }
  // This program's own window, in front.
  void own_window_in_front() {
    desktop::sim::Window w;
    w.id = 12;
    w.pid = 120;
    w.title = "Corvelle";
    w.x = 0;
    w.y = 0;
    w.width = 300;
    w.height = 200;
    world().add_window(std::move(w));
    world().bring_to_front(12);
  }
};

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
    app.clicker_page().seconds.set("0");
    app.run().arm(named_action(action));
    if (permit) {
      armed();
    } else {
      refused(settings::kTimeLimitRange);
      EXPECT_THAT(rig.events().back(), ::testing::Pair(row.run ? "start_error" : "capture_error", action));
    }
    app.clicker_page().seconds.set("20");

    // The pacing only for the runs that use it.
    app.settings_control().entry_var(settings::PacingEntry::click_min).set("many");
    app.run().arm(named_action(action));
    if (row.pacing) refused(pacing_text);
    else armed();
    app.settings_control().entry_var(settings::PacingEntry::click_min).set("3000");

    // No permit yet.
    const auto target = app.target();
    app.target().reset();
    app.run().arm(named_action(action));
    if (permit) armed();
    else refused(kNoPermitArmed);
    app.target() = target;

    // Everything in order: the first tick, the game brought forward (not
    // for the permit capture, nor for a close & reopen with the game
    // already in front), and the settings saved for runs only.
    app.clicker_page().rate.set("3");  // a save is now pending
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
      {"fast reopen without a permit", [](Rig& r) { r.app->target().reset(); }, "reopen", 0,
       std::string(kFastReopenFocus), std::nullopt},
      {"button reopen with another window in front counts down", other_in_front, "reopen", 5,
       countdown_text(ArmKind::reopen, 5), std::nullopt},
      {"gate before the update flags",
       [](Rig& r) { AppProbe::update_required(*r.app) = AppProbe::update_busy(*r.app) = true; }, "start", 5,
       std::string(kGate), std::nullopt},
      {"rate before the missing permit",
       [](Rig& r) {
         r.app->clicker_page().rate.set("abc");
         r.app->target().reset();
       },
       "header", 5, settings::kNotANumber, "capture_error"},
      {"pacing before the missing permit",
       [](Rig& r) {
         r.app->settings_control().entry_var(settings::PacingEntry::slow_rate).set("fast");
         r.app->target().reset();
       },
       "start", 5, "Use whole numbers for break counts/durations and numbers for speeds.", "start_error"},
      {"keep trying without the retry popup",
       [](Rig& r) {
         r.app->clicker_page().until_success.set(true);
         r.app->retry_popup_page().retry_enabled.set(false);
       },
       "start", 5, std::string(kKeepTryingNeedsRetry), "start_error"},
      {"keep trying needs the store name even when naming is off",
       [](Rig& r) {
         r.app->clicker_page().until_success.set(true);
         r.app->store_name_page().auto_enabled.set(false);
         r.app->calibration().name_dialog().calibration = {};
       },
       "start", 5, std::string(kNameIncomplete), "start_error"},
      {"reopen needs both handlers", [](Rig& r) { r.app->calibration().failure_popup().binding.reset(); }, "reopen", 5,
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

// --- the permit capture ------------------------------------------------------------------

TEST(PermitCaptureTest, Flows) {
  struct Case {
    const char* what;
    // Runs during the countdown; returns where the cursor is at zero.
    std::function<Point(Rig&)> during;
    std::string hint;              // empty: the capture succeeded
    bool calibrations_kept;        // both bound to the captured window
    desktop::WindowRect captured;  // the captured rectangle on success
    bool loop_moved;
  };
  const Game base;
  const WindowRect r = base.target().rect;
  const Point permit = base.permit();
  const Point inside{permit.x + 7, permit.y - 4};
  const WindowRect moved{r.left + 30, r.top - 12, r.right + 30, r.bottom - 12};
  const WindowRect other{r.left + 200, r.top + 100, r.right + 200, r.bottom + 100};
  const Case cases[] = {
      {"this program's window in front",
       [&](Rig& rig) {
         rig.own_window_in_front();
         return inside;
       },
       std::string(kFocusNotCorvelle), true, r, false},
      {"the cursor over a window lying on the game",
       [&](Rig& rig) {
         rig.cover(inside);
         return inside;
       },
       std::string(kHoverPermit), true, r, false},
      {"the same window at the same place", [&](Rig&) { return inside; }, "", true, r, false},
      {"the same window, moved",
       [&](Rig& rig) {
         rig.window().x += 30;
         rig.window().y -= 12;
         return Point{inside.x + 30, inside.y - 12};
       },
       "", true, moved, true},
      {"another game window",
       [&](Rig& rig) {
         desktop::sim::Window w;
         w.id = 8;
         w.pid = 80;
         w.title = "MAPLESTORY (2)";
         w.x = other.left;
         w.y = other.top;
         w.width = other.right - other.left;
         w.height = other.bottom - other.top;
         rig.world().add_window(std::move(w));
         rig.world().bring_to_front(8);
         return Point{inside.x + 200, inside.y + 100};
       },
       "", false, other, true},
      {"the same window, resized",
       [&](Rig& rig) {
         rig.window().height += 40;
         return inside;
       },
       "", false, WindowRect{r.left, r.top, r.right, r.bottom + 40}, false},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.ready();
    CorvApp& app = *rig.app;
    const sessions::Target before = *app.target();
    const settings::LoopSettings loop_before = app.calibration().loop_config();
    const auto name_before = app.calibration().name_dialog().calibration;
    AppProbe::capture_check_time(app) = 1e12;  // no idle follow from the poll loop
    app.run().arm(ArmKind::capture);
    const Point cursor = c.during(rig);
    rig.world().cursor_x = cursor.x;
    rig.world().cursor_y = cursor.y;
    rig.to_zero();
    if (!c.hint.empty()) {
      EXPECT_EQ(app.hint().get(), c.hint) << c.what;
      EXPECT_EQ(*app.target(), before) << c.what;
      EXPECT_THAT(rig.events().back(), ::testing::Pair("capture_error", "capture")) << c.what;
      continue;
    }
    const std::string at = "(" + std::to_string(cursor.x) + ", " + std::to_string(cursor.y) + ")";
    EXPECT_EQ(app.hint().get(), "Permit slot " + at + " captured. Focus game; Ctrl+Alt+S starts.") << c.what;
    const std::string title = c.captured == other ? "MAPLESTORY (2)" : "MapleStory";
    EXPECT_EQ(app.target_hint().get(), "Captured permit at " + at + " in " + title + ".") << c.what;
    EXPECT_THAT(rig.events().back(), ::testing::Pair("capture_success", "capture")) << c.what;
    ASSERT_TRUE(app.target());
    EXPECT_EQ(app.target()->point, cursor) << c.what;
    EXPECT_EQ(app.target()->rect, c.captured) << c.what;
    EXPECT_TRUE(app.run().capture_window_valid());
    const settings::BoundWindow now{app.target()->identity, app.target()->rect};
    if (c.calibrations_kept) {
      EXPECT_EQ(app.calibration().name_dialog().binding, now) << c.what;
      EXPECT_EQ(app.calibration().failure_popup().binding, now) << c.what;
      const int dx = c.captured.left - r.left, dy = c.captured.top - r.top;
      EXPECT_EQ(app.calibration().name_dialog().calibration, settings::move_calibration(name_before, dx, dy)) << c.what;
      EXPECT_EQ(app.calibration().name_dialog().hint.get(), kDialogHintInitial);
    } else {
      EXPECT_TRUE(app.calibration().name_dialog().calibration.empty() &&
                  app.calibration().failure_popup().calibration.empty())
          << c.what;
      EXPECT_FALSE(app.calibration().name_dialog().binding || app.calibration().failure_popup().binding) << c.what;
      EXPECT_EQ(app.calibration().name_dialog().hint.get(), kNameNotConfigured);
      EXPECT_EQ(app.calibration().failure_popup().hint.get(), kRetryNotConfigured);
    }
    if (c.loop_moved) {
      EXPECT_EQ(app.calibration().loop_config(), settings::move_loop_captures(loop_before, c.captured)) << c.what;
    } else {
      EXPECT_EQ(app.calibration().loop_config(), loop_before) << c.what;
    }
  }
}

// --- game-window tracking ---------------------------------------------------------------

TEST(WindowTrackingTest, FollowAndCheck) {
  Rig rig;
  rig.ready();
  CorvApp& app = *rig.app;
  const sessions::Target first = *app.target();
  const auto name = app.calibration().name_dialog().calibration, retry = app.calibration().failure_popup().calibration;
  const settings::LoopSettings loop = app.calibration().loop_config();
  const WindowRect r = first.rect;
  const WindowRect moved{r.left + 30, r.top - 12, r.right + 30, r.bottom - 12};

  // At the same place nothing is replaced.
  const sessions::Target* held = &*app.target();
  app.run().check_capture_window();
  EXPECT_EQ(&*app.target(), held);
  EXPECT_EQ(*app.target(), first);
  EXPECT_TRUE(app.run().capture_window_valid());

  // Moved during a run: nothing follows, and the window no longer counts.
  app.session().start_pickup(rig.game.target(), Json(8.0));
  rig.window().x += 30;
  rig.window().y -= 12;
  app.run().check_capture_window();
  EXPECT_FALSE(app.run().capture_window_valid());
  EXPECT_EQ(*app.target(), first);

  // Once idle, the next check carries everything bound to the old place.
  app.session().stop();
  app.run().check_capture_window();
  EXPECT_TRUE(app.run().capture_window_valid());
  EXPECT_EQ(*app.target(), (sessions::Target{first.identity, {first.point.x + 30, first.point.y - 12}, moved}));
  EXPECT_EQ(app.calibration().name_dialog().calibration, settings::move_calibration(name, 30, -12));
  EXPECT_EQ(app.calibration().failure_popup().calibration, settings::move_calibration(retry, 30, -12));
  EXPECT_EQ(app.calibration().name_dialog().binding, (settings::BoundWindow{first.identity, moved}));
  EXPECT_EQ(app.calibration().failure_popup().binding, (settings::BoundWindow{first.identity, moved}));
  EXPECT_EQ(app.calibration().loop_config(), settings::move_loop_captures(loop, moved));

  // Only what belongs to the old place moves: a calibration bound to
  // another rectangle and relisting settings without captures stay.
  const settings::BoundWindow elsewhere{first.identity, WindowRect{0, 0, 1366, 768}};
  app.calibration().failure_popup().binding = elsewhere;
  AppProbe::loop_config(app) = settings::default_loop_settings();
  rig.window().x += 5;
  app.run().check_capture_window();
  EXPECT_EQ(app.calibration().failure_popup().binding, elsewhere);
  EXPECT_EQ(app.calibration().failure_popup().calibration, settings::move_calibration(retry, 30, -12));
  EXPECT_EQ(app.calibration().loop_config(), settings::default_loop_settings());
  EXPECT_EQ(app.calibration().name_dialog().calibration, settings::move_calibration(name, 35, -12));

  // Resized: nothing moves, and checked actions are refused.
  const sessions::Target before_resize = *app.target();
  rig.window().width -= 100;
  app.run().check_capture_window();
  EXPECT_FALSE(app.run().capture_window_valid());
  EXPECT_EQ(*app.target(), before_resize);
  app.run().arm(ArmKind::start);
  EXPECT_EQ(app.hint().get(), settings::kGameSizeChanged);

  // Closed and started again under a new window id.
  rig.window().width += 100;
  app.run().check_capture_window();
  EXPECT_TRUE(app.run().capture_window_valid());
  desktop::sim::Window again = rig.window();
  rig.world().remove(Game::kWindowId);
  again.id = 21;
  rig.world().add_window(std::move(again));
  rig.world().bring_to_front(21);
  app.run().check_capture_window();
  EXPECT_FALSE(app.run().capture_window_valid());
  app.run().arm(ArmKind::header);
  EXPECT_EQ(app.hint().get(), kCapturedGameClosed);
}

TEST(WindowTrackingTest, NoTargetIsValid) {
  Rig rig;
  AppProbe::capture_window_valid(*rig.app) = false;
  rig.app->run().check_capture_window();
  EXPECT_TRUE(rig.app->run().capture_window_valid());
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
    r.app->shortcuts_page().pickup_rate.set("25");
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
      {"a rate that is no number", [](Rig& r) { r.app->shortcuts_page().pickup_rate.set("abc"); },
       settings::kNotANumber},
      {"a shortcut that clashes", [](Rig& r) { r.app->shortcuts_page().pickup_shortcut.set("Ctrl+Alt+S"); },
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
  app.shortcuts_page().pickup_rate.set("7.5");  // unsaved, used as it stands
  rig.advance(100);
  const double now = rig.h.now();
  app.run().start_pickup();
  ASSERT_TRUE(app.session().active()) << app.hint().get();
  EXPECT_TRUE(app.session().pickup_mode());
  EXPECT_EQ(rig.rect(), (WindowRect{-1500, -300, -133, 469}));
  EXPECT_EQ(app.session().target()->point, (Point{-817, 84}));
  EXPECT_EQ(app.session().base_rate(), 7.5);
  EXPECT_FALSE(app.target());  // the permit window is not touched
  EXPECT_DOUBLE_EQ(app.poll_loop().heartbeat_due(), now + 60);
  EXPECT_EQ(app.hint().get(), sessions::kPickupRunning);
  EXPECT_EQ(rig.records("pickup_start").size(), 1u);
  EXPECT_THAT(rig.events(), ElementsAre(::testing::Pair("start", "pickup")));
}

// --- shortcut polling -------------------------------------------------------------------------

// Shortcut polling reads the key state once per call; the tests poll
// directly, as the poll loop would on each tick, so that a refusal text is
// seen before a running run's live status line replaces it.
class ShortcutTest : public ::testing::Test {
 protected:
  ShortcutTest() : rig({.permit_misses = 1000}) { rig.ready(); }
  // One poll with exactly these keys down.
  void poll(std::initializer_list<int> vks) {
    rig.hold(vks);
    app().run().poll_hotkeys();
  }
  CorvApp& app() { return *rig.app; }
  bool active() { return app().session().active(); }

  Rig rig;
};

constexpr int kS = 'S', kX = 'X', kR = 'R', kL = 'L', kB = 'B';

TEST_F(ShortcutTest, HeldWhileTheWindowOpensFiresNothingUntilReleased) {
  for (int i = 0; i < 3; ++i) poll({kCtrl, kAlt, kS});
  EXPECT_FALSE(active());
  EXPECT_FALSE(AppProbe::hotkeys_ready(app()));
  poll({});
  EXPECT_TRUE(AppProbe::hotkeys_ready(app()));
  // Held down, it starts one run.
  for (int i = 0; i < 3; ++i) poll({kCtrl, kAlt, kS});
  EXPECT_TRUE(active()) << app().hint().get();
  EXPECT_EQ(rig.records("start").size(), 1u);
  // Released and pressed again, it stops that run.
  poll({});
  poll({kCtrl, kAlt, kS});
  EXPECT_FALSE(active());
  EXPECT_EQ(rig.records("stop")[0]["reason"], "Stopped by user.");
}

TEST_F(ShortcutTest, TwoActionShortcutsAtOnceStopAndDisarm) {
  poll({});
  app().session().start_pickup(rig.game.target(), Json(8.0));
  poll({kCtrl, kAlt, kS, kR});
  EXPECT_FALSE(active());
  EXPECT_EQ(app().hint().get(), kOneShortcutOnly);
  EXPECT_FALSE(AppProbe::hotkeys_ready(app()));
  // Letting go of one is not enough; only a poll with none held re-arms.
  poll({kCtrl, kAlt, kS});
  EXPECT_FALSE(active());
  poll({});
  poll({kCtrl, kAlt, kS});
  EXPECT_TRUE(active());
}

TEST_F(ShortcutTest, EmergencyStopActsArmedOrNotAndWinsOverOthers) {
  poll({});
  app().session().start_pickup(rig.game.target(), Json(8.0));
  poll({kCtrl, kAlt, kX, kS});
  EXPECT_FALSE(active());
  EXPECT_THAT(app().hint().get(), ::testing::StartsWith("Stopped by user."));
  EXPECT_TRUE(AppProbe::hotkeys_ready(app()));
  // Disarmed, it still stops, on every poll while it is held.
  poll({});
  AppProbe::hotkeys_ready(app()) = false;
  app().session().start_pickup(rig.game.target(), Json(8.0));
  poll({kCtrl, kAlt, kX});
  EXPECT_FALSE(active());
  app().hint().set("other");
  poll({kCtrl, kAlt, kX});
  EXPECT_THAT(app().hint().get(), ::testing::StartsWith("Stopped by user."));
  EXPECT_FALSE(AppProbe::hotkeys_ready(app()));
}

TEST_F(ShortcutTest, ExtraModifiersAndADisabledPickup) {
  poll({});
  // Start/stop fires with Shift held too; close & reopen does not.
  poll({kCtrl, kAlt, kShift, kR});
  EXPECT_EQ(app().hint().get(), "Stopped");
  poll({kCtrl, kAlt, kShift, kS});
  EXPECT_TRUE(active());
  poll({});
  app().run().stop();
  // Without a pickup shortcut its keys neither fire nor count as a second
  // shortcut.
  app().pickup_hotkey().reset();
  poll({kAlt, kB});
  EXPECT_FALSE(active());
  poll({kCtrl, kAlt, kS, kB});
  EXPECT_TRUE(active());
  EXPECT_FALSE(app().session().pickup_mode());
  app().run().stop();
  poll({});
  app().pickup_hotkey() = settings::parse_hotkey("Alt+B");
  poll({kAlt, kB});
  EXPECT_TRUE(active());
  EXPECT_TRUE(app().session().pickup_mode());
}

TEST_F(ShortcutTest, WhatEachShortcutDoesToARunOrCountdown) {
  poll({});
  // Pickup during a permit run: a message, the run goes on.
  app().session().start(rig.game.target(), Json("3"), Json("20"));
  poll({kAlt, kB});
  EXPECT_TRUE(active());
  EXPECT_EQ(app().hint().get(), kStopBeforePickup);
  poll({});
  // Close & reopen during it: a message, the run goes on.
  poll({kCtrl, kAlt, kR});
  EXPECT_TRUE(active());
  EXPECT_EQ(app().hint().get(), kReopenWhileBusy);
  poll({});
  // The relisting loop stops it; pressed again, it arms its countdown.
  poll({kCtrl, kAlt, kL});
  EXPECT_FALSE(active());
  poll({});
  poll({kCtrl, kAlt, kL});
  EXPECT_TRUE(app().run().counting_down()) << app().hint().get();
  EXPECT_EQ(app().hint().get(), countdown_text(ArmKind::loop_start, 5));
  poll({});
  // Start/stop during the countdown cancels it and starts nothing.
  poll({kCtrl, kAlt, kS});
  EXPECT_FALSE(app().run().counting_down());
  EXPECT_FALSE(active());
  poll({});
  // Pickup toggles its own run.
  poll({kAlt, kB});
  EXPECT_TRUE(app().session().pickup_mode() && active());
  poll({});
  poll({kAlt, kB});
  EXPECT_FALSE(active());
  poll({});
  // Close & reopen with nothing running arms with no countdown: the run
  // starts (or, as here without the own store, fails) within the poll.
  poll({kCtrl, kAlt, kR});
  EXPECT_EQ(app().hint().get(), recognition::kNoUniqueOwnerStore);
  EXPECT_TRUE(rig.records("start").empty());
}

TEST_F(ShortcutTest, NeedsAPermitAndTheGameInFront) {
  poll({});
  const auto target = app().target();
  app().target().reset();
  poll({kCtrl, kAlt, kR});
  EXPECT_EQ(app().hint().get(), kReopenNeedsPermit);
  poll({});
  poll({kCtrl, kAlt, kL});
  EXPECT_EQ(app().hint().get(), kLoopNeedsPermit);
  poll({});
  app().target() = target;
  rig.own_window_in_front();
  poll({kCtrl, kAlt, kR});
  EXPECT_EQ(app().hint().get(), kReopenNeedsFocus);
  poll({});
  poll({kCtrl, kAlt, kL});
  EXPECT_EQ(app().hint().get(), kLoopNeedsFocus);
  poll({});
  // Start/stop goes straight to the start, which refuses on its own.
  poll({kCtrl, kAlt, kS});
  EXPECT_EQ(app().hint().get(), sessions::kFocusGame);
  EXPECT_FALSE(app().run().counting_down());
  EXPECT_FALSE(active());
}

TEST_F(ShortcutTest, TheRecorderOpenKeepsThePollLoopFromPolling) {
  poll({});
  AppProbe::recording_shortcut(app()) = true;
  rig.hold({kCtrl, kAlt, kS});
  rig.advance(100);
  EXPECT_FALSE(active());
  EXPECT_FALSE(AppProbe::previous_toggle(app()));
  AppProbe::recording_shortcut(app()) = false;
  rig.advance(20);
  EXPECT_TRUE(active());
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
    app.settings_control().switch_var(settings::PacingSwitch::breaks).set(true);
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
    EXPECT_DOUBLE_EQ(app.poll_loop().heartbeat_due(), s.started() + 60) << c.action;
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
    r.app->store_name_page().auto_enabled.set(false);
    r.app->retry_popup_page().retry_enabled.set(false);
    r.app->clicker_page().until_success.set(false);
  };
  const Case cases[] = {
      {"the run gate", [](Rig& r) { AppProbe::update_required(*r.app) = true; }, test, std::string(kGate), "test"},
      {"keep trying without the popup",
       [](Rig& r) {
         r.app->clicker_page().until_success.set(true);
         r.app->retry_popup_page().retry_enabled.set(false);
       },
       start, std::string(kKeepTryingNeedsRetry), "start"},
      {"close & reopen without a permit", [](Rig& r) { r.app->target().reset(); }, reopen, std::string(kReopenNoPermit),
       "reopen"},
      {"start without a permit",
       [&](Rig& r) {
         bare(r);
         r.app->target().reset();
       },
       start, std::string(sessions::kNoTarget), "start"},
      {"the handler's refusal comes first", [](Rig& r) { r.app->target().reset(); }, start,
       std::string(kNameOtherWindow), "start"},
      {"the game not in front", [](Rig& r) { r.own_window_in_front(); }, test, std::string(sessions::kFocusGame),
       "test"},
      {"the game moved", [](Rig& r) { r.window().x += 10; }, start, std::string(sessions::kWindowMoved), "start"},
      {"the permit covered", [](Rig& r) { r.cover(r.game.permit()); }, reopen, std::string(sessions::kPermitCovered),
       "reopen"},
      {"an incomplete store-name capture",
       [](Rig& r) {
         r.app->clicker_page().confirm_enter.set(false);
         r.app->calibration().name_dialog().calibration.field.reset();
       },
       start, std::string(kNameIncomplete), "start"},
      {"the pacing of a normal run",
       [](Rig& r) { r.app->settings_control().entry_var(settings::PacingEntry::click_max).set("2"); }, start,
       settings::kPacingClicks, "start"},
      {"the rate", [](Rig& r) { r.app->clicker_page().rate.set("21"); }, test, settings::kRateRange, "test"},
      {"own store not visible", [](Rig&) {}, reopen, recognition::kNoUniqueOwnerStore, "reopen"},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.ready();
    c.setup(rig);
    const double heartbeat = rig.app->poll_loop().heartbeat_due();
    const auto events = rig.events();
    c.call(rig.app->run());
    EXPECT_EQ(rig.app->hint().get(), c.text) << c.what;
    EXPECT_FALSE(rig.app->session().active()) << c.what;
    auto after = rig.events();
    after.erase(after.begin(), after.begin() + static_cast<long>(events.size()));
    EXPECT_THAT(after, ElementsAre(::testing::Pair("start_error", c.action))) << c.what;
    EXPECT_TRUE(rig.app->run_journal().recent().empty()) << c.what;
    EXPECT_EQ(rig.app->poll_loop().heartbeat_due(), heartbeat) << c.what;
  }
}

TEST(StartTest, RefusedRelistingSettingsRecordNoStart) {
  Rig rig;
  rig.ready();
  rig.app->calibration().loop_quantity().set("1,000");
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
  rig.app->settings_control().switch_var(settings::PacingSwitch::slow).set(true);
  rig.app->settings_control().entry_var(settings::PacingEntry::slow_rate).set("50");  // break speed out of range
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
  rig.app->store_name_page().auto_enabled.set(false);
  rig.app->clicker_page().until_success.set(true);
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
      {"Enter mode needs the message only", [&] { app.calibration().name_dialog().calibration = message_only; }, name,
       std::nullopt},
      {"mouse mode needs the field and OK too",
       [&] {
         app.calibration().name_dialog().calibration = message_only;
         app.clicker_page().confirm_enter.set(false);
       },
       name, std::string(kNameIncomplete)},
      {"recognising only needs no field nor OK",
       [&] {
         app.calibration().name_dialog().calibration = message_only;
         app.clicker_page().confirm_enter.set(false);
       },
       recognise, std::nullopt},
      {"another rectangle", [&] { app.calibration().name_dialog().binding->second = elsewhere; }, name,
       std::string(kNameOtherWindow)},
      {"another window", [&] { app.calibration().name_dialog().binding->first.pid = 1; }, name,
       std::string(kNameOtherWindow)},
      {"the window before the keys",
       [&] {
         app.calibration().name_dialog().calibration = {};
         app.calibration().name_dialog().binding->second = elsewhere;
       },
       name, std::string(kNameOtherWindow)},
      {"a name of blanks after the window tests", [&] { app.store_name_page().store_name.set("   "); }, name,
       settings::kStoreNameInvalid},
      {"no permit for the popup", [&] { app.target().reset(); }, retry, std::string(kRetryIncomplete)},
      {"popup of another rectangle", [&] { app.calibration().failure_popup().binding->second = elsewhere; }, retry,
       std::string(kRetryIncomplete)},
      {"popup in Enter mode", [&] { app.calibration().failure_popup().calibration = popup_message; }, retry,
       std::nullopt},
      {"popup in mouse mode needs its OK",
       [&] {
         app.calibration().failure_popup().calibration = popup_message;
         app.clicker_page().confirm_enter.set(false);
       },
       retry, std::string(kRetryIncomplete)},
  };
  for (const Case& c : cases) {
    rig.calibrate();
    app.calibration().name_dialog().calibration = full_name;
    app.calibration().failure_popup().calibration = full_retry;
    app.clicker_page().confirm_enter.set(true);
    app.store_name_page().store_name.set("My Shop");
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
  app.clicker_page().confirm_enter.set(false);
  app.clicker_page().until_success.set(true);
  auto handler = run.auto_retry_handler();
  app.clicker_page().confirm_enter.set(true);
  app.clicker_page().until_success.set(false);
  EXPECT_EQ(handler->confirm(), settings::Confirm::mouse);
  EXPECT_TRUE(handler->unlimited());
  auto named = run.auto_name_handler();
  EXPECT_EQ(named->confirm(), settings::Confirm::enter);
  EXPECT_EQ(named->name(), "My Shop");
  EXPECT_EQ(named->calibration(), app.calibration().name_dialog().calibration);
}

// --- capture indicators -------------------------------------------------------------------

TEST(IndicatorTexts, DetailLabels) {
  using settings::CaptureItem;
  using settings::Confirm;
  settings::CaptureIndicators some;
  for (CaptureItem item : {CaptureItem::permit, CaptureItem::name_header, CaptureItem::name_field}) {
    some.set(item, true);
  }
  struct Case {
    CaptureItem item;
    Confirm confirm;
    IndicatorLabel label;
  };
  const Case cases[] = {
      {CaptureItem::permit, Confirm::mouse, {"Permit: Captured", kCapturedStyle}},
      {CaptureItem::name_header, Confirm::enter, {"Message: Captured", kCapturedStyle}},
      {CaptureItem::name_field, Confirm::enter, {"Name field: Not needed", kOptionalStyle}},
      {CaptureItem::name_field, Confirm::mouse, {"Name field: Captured", kCapturedStyle}},
      {CaptureItem::name_ok, Confirm::mouse, {"OK button: Not captured", kMissingStyle}},
      {CaptureItem::name_ok, Confirm::enter, {"OK button: Not needed", kOptionalStyle}},
      {CaptureItem::retry_header, Confirm::enter, {"Message: Not captured", kMissingStyle}},
      {CaptureItem::retry_ok, Confirm::enter, {"OK button: Not needed", kOptionalStyle}},
      {CaptureItem::retry_ok, Confirm::mouse, {"OK button: Not captured", kMissingStyle}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detail_label(c.item, some, c.confirm), c.label)
        << settings::capture_item_name(c.item) << (c.confirm == Confirm::enter ? " with Enter" : " with the mouse");
  }
}

TEST(IndicatorTexts, Badges) {
  using settings::CaptureItem;
  using settings::Confirm;
  settings::CaptureIndicators none;
  settings::CaptureIndicators name_two;
  for (CaptureItem item :
       {CaptureItem::permit, CaptureItem::name_header, CaptureItem::name_field, CaptureItem::retry_header}) {
    name_two.set(item, true);
  }
  struct Case {
    const char* what;
    const settings::CaptureIndicators& flags;
    Confirm confirm;
    bool capture_again;
    CaptureBadge badge;
    IndicatorLabel label;
  };
  const CaptureBadge permit = CaptureBadge::permit, name = CaptureBadge::name, retry = CaptureBadge::retry;
  const Case cases[] = {
      {"no permit", none, Confirm::mouse, false, permit, {"Permit: Not captured", kMissingStyle}},
      {"no permit, Enter", none, Confirm::enter, false, name, {"Store name: Not captured (0/1)", kMissingStyle}},
      {"no permit, mouse", none, Confirm::mouse, false, name, {"Store name: Not captured (0/3)", kMissingStyle}},
      {"window changed", none, Confirm::enter, true, permit, {std::string(kPermitCaptureAgain), kMissingStyle}},
      {"retry, window changed", none, Confirm::mouse, true, retry, {"Retry popup: Not captured (0/2)", kMissingStyle}},
      {"message only, Enter", name_two, Confirm::enter, false, name, {"Store name: Captured (1/1)", kCapturedStyle}},
      {"two of three, mouse", name_two, Confirm::mouse, false, name, {"Store name: Not captured (2/3)", kMissingStyle}},
      {"popup, Enter", name_two, Confirm::enter, false, retry, {"Retry popup: Captured (1/1)", kCapturedStyle}},
      {"popup, mouse", name_two, Confirm::mouse, false, retry, {"Retry popup: Not captured (1/2)", kMissingStyle}},
      {"permit", name_two, Confirm::mouse, false, permit, {"Permit: Captured", kCapturedStyle}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(badge_label(c.badge, c.flags, c.confirm, c.capture_again), c.label) << c.what;
  }
}

TEST(ConfirmationModeTest, StopsFirstThenShowsTheMode) {
  Rig rig;
  CorvApp& app = *rig.app;
  app.session().start_pickup(rig.game.target(), Json(8.0));
  app.clicker_page().confirm_enter.set(false);
  app.run().change_confirmation_mode();
  EXPECT_FALSE(app.session().active());
  EXPECT_EQ(app.hint().get(), kMouseModeHint);
  EXPECT_EQ(rig.records("stop").size(), 1u);
  app.clicker_page().confirm_enter.set(true);
  app.run().change_confirmation_mode();
  EXPECT_EQ(app.hint().get(), kEnterModeHint);
}

}  // namespace
}  // namespace corv::app

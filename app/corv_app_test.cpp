// The application object without a window: construction, its first values,
// the settings traces, the run gate and close.
#include "app/corv_app.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/app_probe.h"
#include "app/app_testing.h"
#include "core/errors.h"
#include "desktop/macos/mac_desktop.h"
#include "desktop/sim/mac_sim.h"
#include "sessions/practice/game.h"
#include "testkit/temp_folder.h"

namespace corv::app {
namespace {

namespace fs = std::filesystem;
using testing::Harness;

std::vector<std::string> files_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

TEST(CorvAppTest, EmptyFolderGivesEveryDefault) {
  Harness h;
  CorvApp app(tk::Interp::tcl(), h.deps());
  struct Row {
    const char* what;
    std::string actual;
    std::string expected;
  };
  auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
  using settings::PacingEntry;
  using settings::PacingSwitch;
  SettingsControl& pacing = app.settings_control();
  const Row rows[] = {
      {"rate", app.clicker_page().rate.get(), "3"},
      {"seconds", app.clicker_page().seconds.get(), "20"},
      {"confirm_enter", flag(app.clicker_page().confirm_enter.get()), "true"},
      {"until_success", flag(app.clicker_page().until_success.get()), "false"},
      {"auto_enabled", flag(app.store_name_page().auto_enabled.get()), "false"},
      {"retry_enabled", flag(app.retry_popup_page().retry_enabled.get()), "false"},
      {"close_escape", flag(AppProbe::close_escape(app).get()), "false"},
      {"store_name", app.store_name_page().store_name.get(), "S"},
      {"start/stop", app.shortcut_editing().hotkeys().toggle.label, "Ctrl+Alt+S"},
      {"emergency stop", app.shortcut_editing().hotkeys().stop.label, "Ctrl+Alt+X"},
      {"close & reopen", app.shortcut_editing().hotkeys().reopen.label, "Ctrl+Alt+R"},
      {"loop_hotkey", app.shortcut_editing().loop_hotkey().label, "Ctrl+Alt+L"},
      {"pickup_hotkey", app.shortcut_editing().pickup_hotkey() ? app.shortcut_editing().pickup_hotkey()->label : "none",
       "Alt+B"},
      {"pickup_shortcut", app.shortcut_editing().page().pickup_shortcut.get(), "Alt+B"},
      {"pickup_rate", app.shortcut_editing().page().pickup_rate.get(), "6.0"},
      {"loop_quantity", app.calibration().loop_quantity().get(), "1"},
      {"loop_price", app.calibration().loop_price().get(), ""},
      {"loop_confirm", flag(app.calibration().loop_confirm().get()), "true"},
      {"loop_hint", app.calibration().loop_hint().get(),
       "Loop is off. Configure captures before using Start with relisting loop."},
      {"hint", app.hint().get(), "Stopped"},
      {"target_hint", app.target_hint().get(), "No permit position captured"},
      {"metric", app.metric().get(), "0 clicks sent"},
      {"last_stop_hint", app.last_stop_hint().get(), "Last stop: no recorded stop yet."},
      {"dialog_hint", app.calibration().name_dialog().hint.get(),
       "Not configured. Capture or auto-detect the store-name message."},
      {"retry_hint", app.calibration().failure_popup().hint.get(),
       "Not configured. Capture or auto-detect the failure message."},
      {"shortcut 0", app.shortcut_editing().page().shortcut_vars.at(0).get(), "Ctrl+Alt+S"},
      {"shortcut 1", app.shortcut_editing().page().shortcut_vars.at(1).get(), "Ctrl+Alt+X"},
      {"shortcut 2", app.shortcut_editing().page().shortcut_vars.at(2).get(), "Ctrl+Alt+R"},
      {"loop_shortcut", app.shortcut_editing().page().loop_shortcut.get(), "Ctrl+Alt+L"},
      {"break_enabled", flag(pacing.switch_var(PacingSwitch::breaks).get()), "false"},
      {"slow_enabled", flag(pacing.switch_var(PacingSwitch::slow).get()), "false"},
      {"vary_enabled", flag(pacing.switch_var(PacingSwitch::vary).get()), "false"},
      {"slow_rate", pacing.entry_var(PacingEntry::slow_rate).get(), "1"},
      {"rate_min", pacing.entry_var(PacingEntry::rate_min).get(), "3"},
      {"rate_max", pacing.entry_var(PacingEntry::rate_max).get(), "10"},
      {"rate_interval", pacing.entry_var(PacingEntry::rate_interval).get(), "3"},
      {"click_min", pacing.entry_var(PacingEntry::click_min).get(), "3000"},
      {"click_max", pacing.entry_var(PacingEntry::click_max).get(), "5000"},
      {"seconds_min", pacing.entry_var(PacingEntry::seconds_min).get(), "60"},
      {"seconds_max", pacing.entry_var(PacingEntry::seconds_max).get(), "180"},
      {"break_hint", app.settings_control().break_hint().get(),
       "Changes save automatically and apply at the next Start."},
      {"break_progress", app.break_progress().get(), "Not running."},
      {"permission_hint", app.permission_hint().get(), ""},
      {"update_hint", app.update_control().hint().get(), "Checks automatically. Settings stay saved."},
      {"settings_hint", app.settings_control().settings_hint().get(),
       "Settings restore after updates. Changes save automatically."},
      {"target", app.calibration().target() ? "set" : "none", "none"},
      {"pending", app.run().counting_down() ? "set" : "none", "none"},
      {"dialog_target", app.calibration().name_dialog().binding ? "set" : "none", "none"},
      {"retry_target", app.calibration().failure_popup().binding ? "set" : "none", "none"},
      {"capture_window_valid", flag(app.calibration().capture_window_valid()), "true"},
      {"hotkeys_ready", flag(AppProbe::hotkeys_ready(app)), "false"},
      {"recording_shortcut", flag(AppProbe::recording_shortcut(app)), "false"},
      {"previous shortcut states",
       flag(AppProbe::previous_toggle(app) || AppProbe::previous_reopen(app) || AppProbe::previous_pickup(app) ||
            AppProbe::previous_loop(app)),
       "false"},
      {"update flags",
       flag(AppProbe::update_busy(app) || AppProbe::restart_required(app) || AppProbe::checking_update(app) ||
            AppProbe::update_required(app)),
       "false"},
      {"update_manifest", AppProbe::update_manifest(app) ? "set" : "none", "none"},
      {"diagnostic_identity", app.records().diagnostic_identity(), ""},
      {"diagnostic_state", AppProbe::diagnostic_state(app) ? "set" : "none", "none"},
      {"stop keys", flag(app.session().stop_keys() == app.shortcut_editing().hotkeys().stop.keys), "true"},
  };
  for (const Row& row : rows) EXPECT_EQ(row.actual, row.expected) << row.what;
  EXPECT_DOUBLE_EQ(AppProbe::update_next(app), testing::kStartTime + 1.5);
  std::vector<std::string> order;
  for (const auto& [name, var] : app.settings_control().preference_vars()) order.push_back(name);
  EXPECT_THAT(order, ::testing::ElementsAre("rate", "seconds", "confirm_enter", "until_success", "auto_enabled",
                                            "retry_enabled", "store_name", "close_escape"));
  EXPECT_EQ(app.window(), nullptr);
}

TEST(CorvAppTest, GivenSettingsPathKeepsItsNameAndItsSiblings) {
  Harness h;
  const fs::path mine = h.folder.file("mine.json");
  testkit::put(h.folder.file("Corvelle Preferences.json"),
               R"({"version": 1, "settings": {"rate": "7", "close_escape": true}})");
  testkit::put(mine, R"({"toggle": "F6", "stop": "F7"})");
  AppDeps deps = h.deps();
  deps.settings_path = mine;
  CorvApp app(tk::Interp::tcl(), deps);
  EXPECT_EQ(app.settings_path(), mine);
  EXPECT_EQ(app.settings_control().preferences_file(), h.folder.file("Corvelle Preferences.json"));
  EXPECT_EQ(app.records().journal().path(), h.folder.file("Corvelle Run Log.jsonl"));
  EXPECT_EQ(app.calibration().dialog_file(), h.folder.file("Corvelle Dialogs.json"));
  EXPECT_EQ(app.settings_control().break_file(), h.folder.file("Corvelle Breaks.json"));
  EXPECT_EQ(app.shortcut_editing().pickup_file(), h.folder.file("Corvelle Pickup.json"));
  EXPECT_EQ(app.calibration().loop_file(), h.folder.file("Corvelle Loop.json"));
  EXPECT_EQ(app.clicker_page().rate.get(), "7");
  EXPECT_EQ(app.shortcut_editing().hotkeys().toggle.label, "F6");
  // A stored close_escape never survives reading.
  EXPECT_FALSE(AppProbe::close_escape(app).get());
}

TEST(CorvAppTest, SettingsLocation) {
  Harness h;
  const fs::path beside = h.folder.file("program");
  const fs::path data = h.folder.file("data") / "Corvelle Settings.json";
  struct Case {
    const char* what;
    std::optional<fs::path> given;
    std::string target;
    fs::path expected;
  };
  const Case cases[] = {
      {"given wins", h.folder.file("x.json"), "macos-x64", h.folder.file("x.json")},
      {"a build target uses the data folder", std::nullopt, "macos-x64", data},
      {"no build identity: beside the program", std::nullopt, "", beside / "Corvelle Settings.json"},
  };
  for (const Case& c : cases) {
    AppDeps deps = h.deps();
    deps.settings_path = c.given;
    deps.native_target = c.target;
    deps.program_folder = beside;
    int migrations = 0;
    deps.compiled_settings = [&] {
      ++migrations;
      return data;
    };
    EXPECT_EQ(resolve_settings_path(deps), c.expected) << c.what;
    EXPECT_EQ(migrations, c.target.empty() || c.given ? 0 : 1) << c.what;
  }
}

TEST(CorvAppTest, FailedMigrationLeavesTheConstructor) {
  Harness h;
  AppDeps deps = h.deps();
  deps.settings_path.reset();
  deps.native_target = "macos-x64";
  deps.compiled_settings = []() -> fs::path { throw OsError("Settings file exceeds migration limit: x"); };
  EXPECT_THROW(CorvApp(tk::Interp::tcl(), deps), OsError);
}

TEST(CorvAppTest, ConstructionWritesNothingAndLeavesThreeTimers) {
  Harness h;
  testkit::put(h.folder.file("Corvelle Run Log.jsonl"),
               R"({"time": "2024-05-01 10:00:00+0000", "event": "stop", "reason": "Time limit reached."})"
               "\n");
  CorvApp app(tk::Interp::tcl(), h.deps());
  EXPECT_THAT(files_in(h.folder.path()), ::testing::ElementsAre("Corvelle Run Log.jsonl"));
  EXPECT_EQ(app.last_stop_hint().get(), "Last stop (2024-05-01 10:00:00+0000): Time limit reached.");
  EXPECT_EQ(h.scheduler->pending(), 3u);
  EXPECT_FALSE(app.settings_control().save_timer());
  ASSERT_TRUE(app.poll_loop().timer() && AppProbe::update_timer(app) && app.update_control().check_timer());
  // The reporter's sender was handed to the application's threads.
  EXPECT_EQ(h.threads->size(), 1u);
}

TEST(CorvAppTest, FirstTimersFallDueAt15And200And1500Ms) {
  Harness h;
  CorvApp app(tk::Interp::tcl(), h.deps());
  const TimerId poll = *app.poll_loop().timer(), pump = *AppProbe::update_timer(app);
  h.scheduler->advance(14);
  EXPECT_EQ(app.poll_loop().timer(), poll);
  h.scheduler->advance(1);
  EXPECT_NE(app.poll_loop().timer(), poll);  // the first tick re-armed itself
  h.scheduler->advance(184);
  EXPECT_EQ(AppProbe::update_timer(app), pump);
  h.scheduler->advance(1);
  EXPECT_NE(AppProbe::update_timer(app), pump);
  EXPECT_TRUE(h.reports.empty()) << h.reports.front();
}

TEST(CorvAppTest, EachWatchedVariableSchedulesOneSaveAndOneRefresh) {
  Harness h;
  CorvApp app(tk::Interp::tcl(), h.deps());
  int saves = 0, refreshes = 0;
  app.ops().schedule_settings_save = [&] { ++saves; };
  app.ops().refresh_setup_summary = [&] { ++refreshes; };
  std::vector<const tk::Var*> watched = app.settings_control().watched();
  ASSERT_EQ(watched.size(), 19u);
  std::vector<const tk::Var*> expected{&app.clicker_page().rate,
                                       &app.clicker_page().seconds,
                                       &app.clicker_page().confirm_enter,
                                       &app.clicker_page().until_success,
                                       &app.store_name_page().auto_enabled,
                                       &app.retry_popup_page().retry_enabled,
                                       &app.store_name_page().store_name,
                                       &AppProbe::close_escape(app),
                                       &app.settings_control().switch_var(settings::PacingSwitch::breaks),
                                       &app.settings_control().switch_var(settings::PacingSwitch::slow),
                                       &app.settings_control().switch_var(settings::PacingSwitch::vary)};
  for (settings::PacingEntry field : settings::kPacingEntryFields) {
    expected.push_back(&app.settings_control().entry_var(field));
  }
  EXPECT_EQ(watched, expected);
  for (const tk::Var* var : watched) {
    EXPECT_EQ(var->write_traces(), 2u) << var->name();
    saves = refreshes = 0;
    // Written as Tcl writes it, from a control.
    app.root().call({"set", var->name(), "1"});
    EXPECT_EQ(saves, 1) << var->name();
    EXPECT_EQ(refreshes, 1) << var->name();
  }
  saves = refreshes = 0;
  std::vector<const tk::Var*> untraced{&app.calibration().loop_quantity(),
                                       &app.calibration().loop_price(),
                                       &app.calibration().loop_confirm(),
                                       &app.shortcut_editing().page().pickup_shortcut,
                                       &app.shortcut_editing().page().pickup_rate,
                                       &app.shortcut_editing().page().loop_shortcut,
                                       &app.calibration().loop_hint(),
                                       &app.shortcut_editing().page().shortcut_vars[0],
                                       &app.shortcut_editing().page().shortcut_vars[2],
                                       &app.settings_control().settings_hint()};
  for (const tk::Var* var : untraced) {
    EXPECT_EQ(var->write_traces(), 0u) << var->name();
    app.root().call({"set", var->name(), "1"});
  }
  // The status line is watched only by the poll loop, for how long a text
  // has stood there.
  EXPECT_EQ(app.hint().write_traces(), 1u);
  app.root().call({"set", app.hint().name(), "1"});
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(refreshes, 0);
}

TEST(CorvAppTest, AWriteSavesHalfASecondAfterTheLastChange) {
  Harness h;
  CorvApp app(tk::Interp::tcl(), h.deps());
  AppProbe::clicker_page(app).rate.set("5");
  h.scheduler->advance(300);
  AppProbe::store_name_page(app).store_name.set("Shop");
  EXPECT_EQ(app.settings_control().settings_hint().get(), "Settings changed; saving...");
  h.scheduler->advance(499);
  EXPECT_FALSE(fs::exists(app.settings_control().preferences_file()));
  h.scheduler->advance(1);
  EXPECT_THAT(testkit::slurp(app.settings_control().preferences_file()), ::testing::HasSubstr(R"("rate": "5")"));
  EXPECT_THAT(testkit::slurp(app.settings_control().preferences_file()),
              ::testing::HasSubstr(R"("store_name": "Shop")"));
  EXPECT_EQ(app.settings_control().settings_hint().get(), "Settings saved - restored after reopening or updating.");
  EXPECT_FALSE(app.settings_control().save_timer());
}

TEST(CorvAppTest, RunGateTexts) {
  Harness h;
  CorvApp app(tk::Interp::tcl(), h.deps());
  struct Case {
    bool required, busy, restart;
    const char* text;
  };
  const Case cases[] = {
      {false, false, false, ""},
      {true, true, false, "Update required. Open Account, install and restart before running."},
      {true, false, false, "Update required. Open Account, install and restart before running."},
      {false, true, false, "Finish updating and restart before running."},
      {false, false, true, "Finish updating and restart before running."},
  };
  for (const Case& c : cases) {
    AppProbe::update_required(app) = c.required;
    AppProbe::update_busy(app) = c.busy;
    AppProbe::restart_required(app) = c.restart;
    EXPECT_EQ(app.update_control().run_block_reason(), c.text);
  }
}

TEST(CorvAppTest, MacPermissionsHint) {
  desktop::sim::World world;
  world.accessibility = false;
  desktop::macos::MacDesktop mac(desktop::macos::make_screen_frame, std::make_shared<desktop::sim::MacSim>(world));
  struct Case {
    const char* what;
    std::shared_ptr<desktop::DesktopAdapter> desktop;
    bool granted;
    const char* text;
  };
  const Case cases[] = {
      {"granted", testing::borrowed(mac), true, "Mac permissions ready."},
      {"missing", testing::borrowed(mac), false,
       "Allow Corvelle / Terminal in System Settings > Privacy & Security > Accessibility and Screen Recording, "
       "then reopen Corvelle."},
      {"no such request", std::make_shared<desktop::NullDesktop>(), false,
       "Open System Settings > Privacy & Security and allow Accessibility and Screen Recording for Corvelle / "
       "Terminal."},
  };
  for (const Case& c : cases) {
    Harness h;
    world.accessibility = world.screen_recording = c.granted;
    CorvApp app(tk::Interp::tcl(), h.deps(c.desktop));
    app.ops().request_mac_permissions();
    EXPECT_EQ(app.permission_hint().get(), c.text) << c.what;
  }
}

// --- close ------------------------------------------------------------------

class CloseTest : public ::testing::Test {
 protected:
  CloseTest() {
    h.token = "identity";
    app = std::make_unique<CorvApp>(tk::Interp::tcl(), h.deps(testing::borrowed(game.desktop())));
  }
  std::vector<std::string> stops() {
    std::vector<std::string> out;
    for (const auto& r : app->records().journal().recent()) {
      if (r["event"] == "stop") out.push_back(r["reason"].get<std::string>());
    }
    return out;
  }

  Harness h;
  sessions::practice::Game game;
  std::unique_ptr<CorvApp> app;
};

TEST_F(CloseTest, RefusedWhileAnUpdateInstalls) {
  AppProbe::update_busy(*app) = true;
  app->close();
  EXPECT_EQ(app->hint().get(), "Update in progress. Wait before closing.");
  EXPECT_FALSE(app->closed());
  EXPECT_EQ(h.scheduler->pending(), 3u);
  EXPECT_FALSE(app->records().reporter().closed());
  EXPECT_FALSE(fs::exists(app->settings_control().preferences_file()));
  // Once the install is over, closing works.
  AppProbe::update_busy(*app) = false;
  app->close();
  EXPECT_TRUE(app->closed());
}

TEST_F(CloseTest, DuringARunInOrder) {
  app->session().start_pickup(game.target(), Json(8.0));
  h.scheduler->advance(1000);
  const std::string count = std::to_string(app->session().count());
  app->close();
  // Saved, the run stopped with the closing reason, the reporter shut, then
  // the window's stop, then no timer left.
  EXPECT_TRUE(fs::exists(app->settings_control().preferences_file()));
  EXPECT_TRUE(fs::exists(app->settings_control().break_file()));
  EXPECT_EQ(app->settings_control().settings_hint().get(), "Settings saved - restored after reopening or updating.");
  EXPECT_FALSE(app->session().active());
  EXPECT_THAT(stops(), ::testing::ElementsAre("App closed by user."));
  EXPECT_EQ(app->last_stop_hint().get().rfind("Last stop (", 0), 0u);
  EXPECT_TRUE(app->records().reporter().closed());
  EXPECT_TRUE(app->records().reporter().queued().empty());
  EXPECT_EQ(app->hint().get(), "Stopped by user. Clicks sent: " + count + ".");
  EXPECT_EQ(app->metric().get(), count + " clicks sent | STOPPED");
  EXPECT_EQ(h.scheduler->pending(), 0u);
  EXPECT_FALSE(app->poll_loop().timer() || AppProbe::update_timer(*app) || app->update_control().check_timer());
  EXPECT_TRUE(app->closed());
}

// The person asked to close: a save that keeps the window open must not
// keep the run sending input, nor give the status card back to it.
TEST_F(CloseTest, ACloseKeptOpenByAFailedSaveStillEndsTheRun) {
  const std::string failure = "Not saved: Clicker: Use a rate of 1\u201320 double-click attempts per second.";
  AppProbe::clicker_page(*app).rate.set("25");
  app->session().start_pickup(game.target(), Json(8.0));
  h.scheduler->advance(1000);
  ASSERT_GT(app->session().count(), 0);
  app->close();
  ASSERT_FALSE(app->closed());
  EXPECT_FALSE(app->session().active());
  EXPECT_THAT(stops(), ::testing::ElementsAre("App closed by user."));
  EXPECT_EQ(app->hint().get(), failure);
  const std::size_t inputs = game.world().events.size();
  const long long presses = app->session().count();
  h.scheduler->advance(2000);
  EXPECT_EQ(game.world().events.size(), inputs);
  EXPECT_EQ(app->session().count(), presses);
  EXPECT_EQ(app->hint().get(), failure);
  EXPECT_FALSE(app->records().reporter().closed());
  // The next close leaves, with no second stop.
  app->close();
  EXPECT_TRUE(app->closed());
  EXPECT_THAT(stops(), ::testing::ElementsAre("App closed by user."));
}

TEST_F(CloseTest, NothingRunsAfterIt) {
  bool ran = false;
  app->after(100, [&] { ran = true; });
  app->close();
  h.scheduler->advance(10000);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(stops().empty());
  // Whatever still calls in finds nothing to do.
  app->poll_loop().poll();
  app->close();
  EXPECT_EQ(h.scheduler->pending(), 0u);
}

TEST_F(CloseTest, DuringACountdownCancelsItWithoutARecord) {
  bool acted = false;
  AppProbe::countdown(*app) = app->after(1000, [&] { acted = true; });
  app->close();
  EXPECT_FALSE(app->run().counting_down());
  h.scheduler->advance(2000);
  EXPECT_FALSE(acted);
  EXPECT_TRUE(app->records().journal().recent().empty());
}

TEST_F(CloseTest, AllowedWhileARestartIsPendingAndAfterTheFirstCheck) {
  AppProbe::restart_required(*app) = true;
  h.scheduler->advance(1600);  // the first update check has fired
  app->close();
  EXPECT_TRUE(app->closed());
  EXPECT_EQ(h.scheduler->pending(), 0u);
}

// --- run records and events ------------------------------------------------------

TEST_F(CloseTest, StopRecordsAndTheLastStopLine) {
  // Stopping an idle session writes nothing.
  app->session().stop("Stopped by user.");
  EXPECT_TRUE(app->records().journal().recent().empty());
  EXPECT_EQ(app->last_stop_hint().get(), "Last stop: no recorded stop yet.");

  app->session().start_pickup(game.target(), Json(8.0));
  app->session().stop("Focus the captured game window.");
  auto records = app->records().journal().recent();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["reason"], "Focus the captured game window.");
  EXPECT_EQ(records[0]["restock_ms"], Json::object());
  EXPECT_EQ(app->last_stop_hint().get(),
            "Last stop (" + records[0]["time"].get<std::string>() + "): Focus the captured game window.");

  // A log that cannot be written shows why on the same line.
  fs::remove(app->records().journal().path());
  fs::create_directory(app->records().journal().path());
  app->session().start_pickup(game.target(), Json(8.0));
  app->session().stop("Stopped by user.");
  EXPECT_THAT(app->last_stop_hint().get(), ::testing::StartsWith("Diagnostics could not be saved: "));
}

TEST_F(CloseTest, DiagnosticEventsOfTheApplication) {
  h.token = "";
  app->records().remote_diagnostic(journal::DiagnosticKind::ready);
  EXPECT_TRUE(app->records().reporter().queued().empty());

  h.token = "identity";
  AppProbe::clicker_page(*app).confirm_enter.set(false);
  AppProbe::clicker_page(*app).until_success.set(true);
  app->records().remote_diagnostic(journal::DiagnosticKind::capture_error, "header", "Hover inside the game dialog.");
  auto queued = app->records().reporter().queued();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].token, "identity");
  const Json& e = queued[0].event;
  EXPECT_EQ(e["event"], "capture_error");
  EXPECT_EQ(e["action"], "header");
  EXPECT_EQ(e["screen"], Json::array({0, 0}));
  EXPECT_EQ(e["game"], Json::array());
  EXPECT_EQ(e["captured_game"], Json::array());
  EXPECT_EQ(e["focused"], false);
  EXPECT_EQ(e["permit"], false);
  EXPECT_EQ(e["confirm_enter"], false);
  EXPECT_EQ(e["until_success"], true);
  EXPECT_EQ(e["name_stage"], "none");
  EXPECT_EQ(e["elapsed"], 0);
  EXPECT_EQ(e["rate"], 0);

  // With a captured window its sizes and focus come from the desktop.
  AppProbe::target(*app) = game.target();
  app->records().remote_diagnostic(journal::DiagnosticKind::heartbeat);
  const Json f = app->records().reporter().queued().back().event;
  EXPECT_EQ(f["captured_game"], Json::array({1366, 768}));
  EXPECT_EQ(f["game"], Json::array({1366, 768}));
  EXPECT_EQ(f["focused"], true);
  EXPECT_EQ(f["permit"], true);
}

}  // namespace
}  // namespace corv::app

// What the tests of run control, calibration and shortcut polling share: the
// application over the simulated game, with every capture a run needs at
// hand, and the keys the simulated keyboard holds.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app_probe.h"
#include "app/app_testing.h"
#include "app/corv_app.h"
#include "desktop/macos/mac_desktop.h"
#include "sessions/practice/game.h"

namespace corv::app::testing {

using sessions::practice::Game;

// Windows virtual-key codes held down, as the simulated Mac keyboard holds them.
inline std::set<int> mac_keys(std::initializer_list<int> vks) {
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

inline constexpr int kCtrl = 17, kAlt = 18, kShift = 16;

// Both dialogs captured in the game window as it stands.
inline void calibrate_dialogs(CorvApp& app, Game& game) {
  const settings::BoundWindow bound{game.identity(), game.target().rect};
  AppProbe::name_dialog(app).calibration = game.name_calibration();
  AppProbe::name_dialog(app).binding = bound;
  AppProbe::failure_popup(app).calibration = game.popup_calibration();
  AppProbe::failure_popup(app).binding = bound;
}

// The options and the relisting record that every kind of run needs: both
// handlers on, a relisting record of the game's and its page's values.
inline void enable_every_run(CorvApp& app, Game& game) {
  AppProbe::store_name_page(app).auto_enabled.set(true);
  AppProbe::retry_popup_page(app).retry_enabled.set(true);
  AppProbe::loop_config(app) = game.loop_settings("5", "1000");
  AppProbe::loop_quantity(app).set("5");
  AppProbe::loop_price(app).set("1000");
  AppProbe::loop_confirm(app).set(app.calibration().loop_config().confirm);
}

// The application on a bare Tcl interpreter over the simulated game, driven
// by the manual scheduler that is also its clock, so countdowns, polls and
// runs move only when a test says so.
struct Rig {
  Harness h;
  Game game;
  std::unique_ptr<CorvApp> app;

  explicit Rig(sessions::practice::GameOptions options = {}) : game(options) {
    h.token = "identity";
    app = std::make_unique<CorvApp>(tk::Interp::tcl(), h.deps(borrowed(game.desktop())));
  }

  desktop::sim::World& world() { return game.world(); }
  desktop::sim::Window& window() { return *world().find(Game::kWindowId); }
  desktop::WindowRect rect() const { return game.target().rect; }
  settings::BoundWindow bound() const { return {game.identity(), game.target().rect}; }

  // The permit and both dialogs captured in the game window as it stands.
  void calibrate() {
    AppProbe::target(*app) = game.target();
    calibrate_dialogs(*app, game);
  }
  // Everything that any action checks is in order.
  void ready() {
    calibrate();
    enable_every_run(*app, game);
    world().cursor_x = game.permit().x;
    world().cursor_y = game.permit().y;
  }

  // Kind and action of the events run control sent, oldest first.
  std::vector<std::pair<std::string, std::string>> events() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& entry : app->records().reporter().queued()) {
      const std::string kind = entry.event["event"];
      if (kind == "ready" || kind == "heartbeat" || kind == "transition") continue;
      out.emplace_back(kind, entry.event["action"]);
    }
    return out;
  }
  std::vector<Json> records(std::string_view event) {
    std::vector<Json> out;
    for (const auto& r : app->records().journal().recent()) {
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
  void cover(desktop::Point at, std::int64_t id = 9) {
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

}  // namespace corv::app::testing

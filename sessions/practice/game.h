// A scripted game on the simulated desktop. One game window answers input as
// the game does: the permit double-click opens the store-name dialog (or not,
// for a number of tries), typed text lands in the focused field, OK yields
// the failure popup or the own store, Close Store asks for confirmation, the
// Etc and Cash tabs switch the inventory, the item opens TO SELL, Open Store
// may ask for confirmation, and a sale empties the store. Every screen is
// drawn with the scene kit, so the real detectors see it; input arrives
// through the real MacDesktop over the simulated macOS system.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "desktop/macos/mac_desktop.h"
#include "desktop/sim/mac_sim.h"
#include "desktop/sim/world.h"
#include "sessions/click_session.h"
#include "sessions/close_reopen.h"
#include "sessions/practice/manual_clock.h"
#include "sessions/practice/scene.h"
#include "settings/dialogs.h"
#include "settings/loop_settings.h"

namespace corv::sessions::practice {

struct GameOptions {
  int left = 100;  // window position on the screen
  int top = 50;
  int width = 1366;
  int height = 768;
  int permit_misses = 0;     // permit double-clicks that open nothing
  int failures = 0;          // submitted names answered with the failure popup
  bool confirm_open = true;  // Open Store asks for a confirmation
};

enum class Overlay { none, name, popup, close_confirm, sale, open_confirm };

class Game {
 public:
  explicit Game(GameOptions options = {});
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  desktop::sim::World& world() { return world_; }
  desktop::DesktopAdapter& desktop() { return *desktop_; }
  ManualClock& clock() { return clock_; }
  const GameOptions& options() const { return options_; }

  // The captured game window with the permit as its point.
  sessions::Target target() const;
  desktop::WindowIdentity identity() const { return {kWindowId, kPid}; }

  // Screen points of the controls (valid whatever is shown).
  desktop::Point permit() const;
  desktop::Point etc_tab() const;
  desktop::Point cash_tab() const;
  desktop::Point item() const;
  desktop::Point open_store() const;
  desktop::Point open_confirm_header() const;
  desktop::Point open_confirm_ok() const;
  // Close Store and Sold Items as screen points.
  sessions::OwnerPoints owner_points() const;

  // State, for scripting and for asserting.
  Overlay overlay() const { return overlay_; }
  bool store() const { return store_; }
  bool store_open() const { return store_open_; }
  bool cash_selected() const { return cash_; }
  const std::string& typed_name() const { return name_; }
  const std::string& quantity() const { return quantity_; }
  const std::string& price() const { return price_; }
  int listings() const { return listings_; }
  int stores_opened() const { return stores_opened_; }
  int popups_shown() const { return popups_shown_; }

  // Scripting: put the game in a state directly.
  void show_store(bool open = false);
  void select_cash(bool cash);
  void show_overlay(Overlay overlay);
  void set_failures(int failures) { failures_ = failures; }
  // The item leaves the Etc inventory.
  void remove_item();
  // Every item sold: the store window closes.
  void sell_out();

  // Calibrations and loop settings taken the way run control takes them:
  // by showing each screen and sampling it through the desktop.
  settings::DialogCalibration name_calibration();
  settings::DialogCalibration popup_calibration();
  settings::LoopSettings loop_settings(const std::string& quantity, const std::string& price);

  // Inputs that reached the game, as readable lines ("click x,y 2",
  // "key 5", "enter", "ctrl+a").
  const std::vector<std::string>& inputs() const { return inputs_; }

  static constexpr std::int64_t kWindowId = 7;
  static constexpr std::int64_t kPid = 70;

 private:
  void react(const desktop::sim::Event& e);
  void on_click(desktop::Point p, int count);
  void on_text(const std::string& text);
  void on_enter();
  void submit_name();
  void render();
  desktop::Point screen(desktop::Point window_point) const;

  GameOptions options_;
  desktop::sim::World world_;
  ManualClock clock_{1000.0};
  std::unique_ptr<desktop::macos::MacDesktop> desktop_;

  Overlay overlay_ = Overlay::none;
  bool store_ = false;
  bool store_open_ = false;
  bool cash_ = true;
  bool listed_ = false;
  bool item_ = true;
  std::string name_;
  std::string quantity_;
  std::string price_;
  int focus_ = 0;  // 1 quantity, 2 price
  bool select_all_ = false;
  int misses_;
  int failures_;
  int listings_ = 0;
  int stores_opened_ = 0;
  int popups_shown_ = 0;
  std::vector<std::string> inputs_;

  // Where the scene kit last drew things, in window pixels.
  DrawnShopDialog shop_{};
  DrawnOwnerStore owner_{};
  DrawnSaleDialog sale_{};
};

}  // namespace corv::sessions::practice

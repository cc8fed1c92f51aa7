// A scripted game on the simulated desktop. One game window answers input as
// the game does: the permit double-click opens the store-name dialog (or not,
// for a number of tries), typed text lands in the field clicked, OK yields
// the failure popup or the own store, Close Store asks for confirmation, the
// Etc and Cash tabs switch the inventory, the item opens TO SELL, Open Store
// may ask for confirmation, Cancel closes TO SELL and that confirmation
// unchanged, a sale empties the store, and presses of the pickup key Z are
// counted under the inventory. Two behaviours make it a market with other
// people in it, each off unless asked for: the place can be taken (the first
// names after every store close are refused with the failure popup), and
// buyers empty an open store with a listing after a varied wait. Every
// screen is drawn with the scene kit, so the real detectors see it; input
// arrives through the real MacDesktop over the simulated macOS system.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/macos/mac_desktop.h"
#include "desktop/sim/mac_sim.h"
#include "desktop/sim/manual_clock.h"
#include "desktop/sim/world.h"
#include "recognition/scene/scene.h"
#include "sessions/click_session.h"
#include "sessions/close_reopen.h"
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
  // Names refused with the failure popup after each store close: someone
  // else takes the place the moment it is free. 0 never.
  int place_taken = 0;
  // Buyers: an open store with a listing sells out after a wait drawn
  // evenly from [buyers_min, buyers_max] seconds. Off while buyers_max is 0.
  double buyers_min = 0;
  double buyers_max = 0;
  std::uint32_t seed = 1;  // of the buyers' waits
  // The game's time; by default the manual clock of the game's own desktop.
  std::function<double()> clock = {};
};

// How the program's own practice game plays unless the person says
// otherwise: the first name after each close is refused, and buyers come
// within 5 to 15 seconds.
inline constexpr int kPracticePlaceTaken = 1;
inline constexpr double kPracticeBuyersMin = 5;
inline constexpr double kPracticeBuyersMax = 15;

// The practice screen's controls of the game.
inline constexpr std::string_view kPlaceTakenText = "Place taken";
inline constexpr std::string_view kBuyersText = "Buyers";
inline constexpr std::string_view kResetGameText = "Reset game";

enum class Overlay { none, name, popup, close_confirm, sale, open_confirm };

class Game {
 public:
  explicit Game(GameOptions options = {});
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  desktop::sim::World& world() { return world_; }
  desktop::DesktopAdapter& desktop() { return *desktop_; }
  desktop::sim::ManualClock& clock() { return clock_; }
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
  desktop::Point open_confirm_cancel() const;
  // The TO SELL dialog's input fields and its Cancel.
  recognition::PanelBox quantity_field() const;
  recognition::PanelBox price_field() const;
  desktop::Point sale_cancel() const;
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
  // Presses of Z, the pickup key, which the game shows under its inventory.
  int pickups() const { return pickups_; }
  // Whether the place is taken and buyers come, as set now.
  bool place_taken() const { return taken_on_; }
  bool buyers() const { return buyers_on_; }
  // When the open store sells out, on the game's clock; nothing while no
  // sale is coming.
  std::optional<double> sale_due() const { return sale_due_; }

  // Scripting: put the game in a state directly.
  void show_store(bool open = false);
  void select_cash(bool cash);
  void show_overlay(Overlay overlay);
  void set_failures(int failures) { failures_ = failures; }
  // The item leaves the Etc inventory.
  void remove_item();
  // Every item sold: the store window closes.
  void sell_out();
  // Switches a behaviour on (as the options set it; a behaviour whose
  // options give nothing takes the practice defaults) or off. The place
  // switched on is taken from the next name on.
  void set_place_taken(bool on);
  void set_buyers(bool on);
  // Back to how the game started: no store, no dialog, the Cash tab, the
  // item in the inventory, no name refused until the next close, no Z
  // pressed; the behaviours stay switched as they are.
  void reset();
  // Lets the game's time pass: buyers whose wait is over empty the store.
  // Every input and capture does this too, so only a watcher that wants the
  // game to move while nothing else happens needs to call it.
  void pass_time();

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
  void close_sale();
  void render();
  void store_closed();
  void schedule_sale();
  double now() const;
  desktop::Point screen(desktop::Point window_point) const;
  recognition::PanelBox screen_box(const recognition::PanelBox& window_box) const;
  // The TO SELL dialog's Cancel in the window, beside where its OK was drawn.
  desktop::Point sale_cancel_at() const;

  GameOptions options_;
  desktop::sim::World world_;
  desktop::sim::ManualClock clock_{1000.0};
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
  int pickups_ = 0;
  bool taken_on_ = false;
  int taken_left_ = 0;  // names still refused since the last close
  bool buyers_on_ = false;
  std::optional<double> sale_due_;
  std::mt19937 random_;
  std::vector<std::string> inputs_;

  // Where the scene kit last drew things, in window pixels.
  DrawnShopDialog shop_{};
  DrawnOwnerStore owner_{};
  DrawnSaleDialog sale_{};
};

}  // namespace corv::sessions::practice

// The relisting loop of a run: lists one saved inventory item at the saved
// quantity and price, opens the store, watches it until it sells out and
// hands back to the session, which takes a place again and calls `begin`.
// Every input comes right after `safe`; every screen that does not look
// exactly as captured stops the run with a plain reason.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/adapter.h"
#include "recognition/owner_store.h"
#include "recognition/sale_dialog.h"
#include "sessions/clock.h"
#include "sessions/stages.h"
#include "sessions/target.h"
#include "settings/loop_settings.h"

namespace corv::testkit {
struct SessionProbe;
}  // namespace corv::testkit

namespace corv::sessions {

class ClickSession;

inline constexpr std::string_view kLoopSelectCash = "Select the captured Cash tab before starting the loop.";
inline constexpr std::string_view kLoopStoppedByUser = "Relisting stopped by user.";
inline constexpr std::string_view kLoopAreaCovered = "Owner-store area is covered by another window.";
inline constexpr std::string_view kLoopModifiers = "Release shortcut modifiers before relisting.";
inline constexpr std::string_view kLoopControlCovered = "Relisting control is covered by another window.";
inline constexpr std::string_view kLoopOwnerMoved = "Owner store moved. Recapture Open Store before using the loop.";
inline constexpr std::string_view kLoopNotSetup =
    "Open Store is not in the captured setup state. Inspect the store before looping.";
inline constexpr std::string_view kLoopTimedOutPrefix = "Relisting step timed out: ";
inline constexpr std::string_view kLoopTimedOutSuffix = ". Inspect the game before restarting.";
inline constexpr std::string_view kLoopStatusPrefix = "Relisting loop: ";
inline constexpr std::string_view kLoopStatusMiddle = " | verified openings: ";
inline constexpr std::string_view kLoopItemMissing =
    "Selected item is missing or changed. Loop stopped without listing another item.";
inline constexpr std::string_view kLoopItemChanged = "Item changed before its double-click completed.";
inline constexpr std::string_view kLoopLateClick =
    "Double-click timing was delayed. Relisting stopped before sending a late click.";
inline constexpr std::string_view kLoopDialogChangedEntry =
    "TO SELL dialog changed before entering the saved quantity or price.";
inline constexpr std::string_view kLoopSaleChanged = "TO SELL changed. Loop stopped without confirming the listing.";
inline constexpr std::string_view kLoopDialogMoved = "TO SELL dialog changed before confirmation.";
inline constexpr std::string_view kLoopReadback =
    "Quantity or price readback does not match the captured reference. Loop stopped before confirming.";
inline constexpr std::string_view kLoopUnknownAfterListing = "Unknown dialog after listing. Loop stopped.";
inline constexpr std::string_view kLoopOpenChanged = "Open Store button changed before opening.";
inline constexpr std::string_view kLoopUnknownWatching =
    "Unknown dialog while watching the shop. Loop stopped without clicking.";
inline constexpr std::string_view kLoopControlsRemain =
    "Owner-store controls remain visible but are not uniquely recognized. Loop stopped.";
inline constexpr std::string_view kLoopNotVerified =
    "Shop disappeared but Cash inventory or the permit is not verified. Loop stopped.";
inline constexpr std::string_view kLoopSetupVisible =
    "Store is no longer open but its setup remains visible. Inspect it manually.";

// The TO SELL dialog's points, in frame or screen coordinates.
using SalePoints = recognition::SaleDialogMatch;

class RelistLoop {
 public:
  // Validates `config` as complete for the session's target, keeps its own
  // copy, samples the permit and requires the captured Cash tab on screen.
  // The session must have a target (a started run); value errors pass out.
  // Run control builds it through ClickSession::attach_loop.
  RelistLoop(ClickSession& session, const settings::LoopSettings& config);

  // False through the cycle; true once, when the sold-out store has gone
  // and a new place is to be taken (`stage` is then capture). On every tick
  // that it works it writes the run's status text into `status`.
  bool tick(std::string& status);
  // Starts a cycle from the own store's setup state, once the session has
  // verified the new store.
  void begin();

  // The screen probes and guarded input of the stages.
  bool safe();
  std::vector<desktop::Rgb> pixels(settings::LoopKey key);
  bool matches(settings::LoopKey key);
  void click(settings::LoopKey key);
  recognition::OwnerStoreMatch owner(const desktop::ScreenFrame& frame);
  bool disabled_open(const desktop::ScreenFrame& frame);
  SalePoints sale();
  bool sale_guard();
  bool open_guard();
  // Whether a saved patch of the open store still shows in the frame.
  bool watch_visible(const desktop::ScreenFrame& frame);
  // Whether both typed fields read back as the captured reference.
  bool read_back(const desktop::ScreenFrame& frame, const SalePoints& points);

  RelistStage stage() const { return stage_; }
  // Store openings verified in this run.
  int cycles() const { return cycles_; }
  // The loop's own validated copy of its settings.
  const settings::LoopSettings& config() const { return config_; }
  const Target& target() const { return target_; }

 private:
  friend struct testkit::SessionProbe;

  const settings::LoopCapture& capture(settings::LoopKey key) const;
  void advance(RelistStage stage, double delay = 0.04, double timeout = 3);
  void store_check();
  bool step();

  // The stages at work, in the order of a cycle.
  void select_etc();
  void click_item();
  void second_item_click();
  void await_sale();
  void enter_field(RelistStage field);
  void confirm_listing();
  void select_cash();
  void open_store();
  void confirm_opening();
  void verify_opened();
  bool watch_store();

  ClickSession& session_;
  desktop::DesktopAdapter& desktop_;
  Target target_;
  Clock clock_;

  // The settings and how the captured controls and the permit looked.
  settings::LoopSettings config_;
  desktop::PatchSample permit_sample_{};

  // The stage machine.
  RelistStage stage_ = RelistStage::capture;
  double next_ = 0;
  double deadline_ = 0;
  int hits_ = 0;
  int cycles_ = 0;

  // The listing in progress.
  bool selecting_ = false;
  std::optional<SalePoints> sale_points_;
  std::optional<double> item_click_at_;

  // The open store as verified, for the watch.
  std::vector<std::pair<desktop::Point, desktop::PatchSample>> watch_samples_;
};

}  // namespace corv::sessions

// Closes the user's own store exactly once and reports the moment its window
// has visibly gone, so that the run can take a place again at once: click
// Close Store, recognise the close confirmation and click its OK once its
// message has held still for 30 ms, then wait for two empty checks in a row.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/adapter.h"
#include "recognition/shop_dialog.h"
#include "sessions/clock.h"
#include "sessions/stages.h"
#include "sessions/target.h"

namespace corv::testkit {
struct SessionProbe;
}  // namespace corv::testkit

namespace corv::sessions {

// Screen points of the own store's Close Store button and Sold Items label.
struct OwnerPoints {
  desktop::Point button;
  desktop::Point sold;
};

inline constexpr std::string_view kReopenPreparing = "Preparing one close and reopen.";
inline constexpr std::string_view kReopenWaitConfirm = "Waiting for the known close-store confirmation.";
inline constexpr std::string_view kReopenConfirmed = "Close confirmed once. Waiting for the store window to disappear.";
inline constexpr std::string_view kReopenClosed =
    "Store window closed. Reopening immediately with the captured permit.";
inline constexpr std::string_view kReopenEmergency = "Close & reopen stopped by emergency shortcut.";
inline constexpr std::string_view kReopenFocus = "Close & reopen stopped: game focus or window changed.";
inline constexpr std::string_view kReopenPermitCovered = "Close & reopen stopped: permit is covered.";
inline constexpr std::string_view kReopenControlsChanged =
    "Own-store controls changed. Nothing was closed; try again with your store visible.";
inline constexpr std::string_view kReopenNotRecognized =
    "Close confirmation not recognized. Stopped without confirming; inspect the game.";
inline constexpr std::string_view kReopenUnclear = "Close message sample is unclear. Stopped without confirming.";
inline constexpr std::string_view kReopenChanged = "Close confirmation changed. Stopped without clicking OK.";
inline constexpr std::string_view kReopenNotClosed = "Store did not visibly close. Stopped; inspect the game.";
inline constexpr std::string_view kReopenTooLong = "Store close verification took too long. Stopped; inspect the game.";
inline constexpr std::string_view kReopenBadState = "Unexpected close/reopen state.";

class CloseReopen {
 public:
  // Samples both owner points before anything is clicked; a capture error
  // passes out. `use_escape` is accepted and changes nothing: the store is
  // always closed through its buttons.
  CloseReopen(desktop::DesktopAdapter& desktop, Target target, OwnerPoints owner, std::vector<int> stop_keys,
              Clock clock = monotonic_seconds, bool use_escape = false);

  // False while the close is under way; true once, when the store has gone.
  // Every failure is a value error with one of the texts above, or an
  // adapter error passed on.
  bool tick();
  // The safety check of every tick and before every input.
  void safe();
  bool matches(desktop::Point point, const desktop::PatchSample& saved);
  // The close confirmation, its points relative to the window's corner.
  recognition::ShopDialogMatch find_confirmation();
  bool closing_ui_visible();

  ReopenStage stage() const { return stage_; }
  // The status text the session shows while the close is under way.
  const std::string& reason() const { return reason_; }
  // Clock time of the OK click, once sent.
  std::optional<double> confirmed_at() const { return confirmed_at_; }
  // The recognised confirmation's message and OK button (screen points),
  // once recognised.
  const std::optional<desktop::Point>& confirm_header() const { return confirm_header_; }
  const std::optional<desktop::Point>& confirm_ok() const { return confirm_ok_; }
  const OwnerPoints& owner() const { return owner_; }
  const Target& target() const { return target_; }

 private:
  friend struct testkit::SessionProbe;

  // The stages of a tick that is due.
  void press_close_store();
  void confirm(double now);
  void recognise_confirmation(double now);
  bool await_closed(double now);

  desktop::DesktopAdapter& desktop_;

  // What the handler works with, fixed for its run.
  Target target_;
  OwnerPoints owner_;
  std::vector<int> stop_keys_;
  Clock clock_;
  std::vector<std::pair<desktop::Point, desktop::PatchSample>> open_samples_;

  // Progress through the stages.
  ReopenStage stage_ = ReopenStage::begin;
  double next_ = 0;
  double deadline_ = 0;
  std::string reason_{kReopenPreparing};

  // The confirmation as first recognised, and its OK click.
  std::optional<desktop::PatchSample> confirm_sample_;
  std::optional<desktop::Point> confirm_header_;
  std::optional<desktop::Point> confirm_ok_;
  std::optional<double> confirmed_at_;

  // Empty checks in a row after the OK click.
  int closed_hits_ = 0;
};

}  // namespace corv::sessions

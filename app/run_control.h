// Run control: everything that arms, counts down, starts and stops a run or a
// capture, and the dialog handlers a run is given.
//
// Every run and every calibration that the user starts from the window
// passes through `arm`; every stop of the window goes through `stop`.
// Everything here runs on the Tk main thread.
//
// Uses: calibration (the captures a countdown ends in, the target and the
// dialog calibrations a run is built from), the settings save and the
// pacing form, the run records, the click session and the status card;
// reads the update flow's gate and the shortcuts in force.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/types.h"
#include "sessions/auto_name.h"
#include "settings/dialogs.h"
#include "settings/loop_settings.h"

namespace corv::sessions {
class AutoRetry;
enum class RetryLimit;
}  // namespace corv::sessions

namespace corv::app {

class CorvApp;

// What `arm` can be asked for: the permit capture, the dialog detection, a
// store-name or failure-popup capture, a relisting capture (with its key),
// the sale reference, or one of the four runs.
enum class ArmKind {
  capture,
  detect,
  header,
  field,
  ok,
  retry_header,
  retry_ok,
  loop_capture,
  loop_sale,
  loop_start,
  test,
  start,
  reopen,
};

// The names the run log and the diagnostics carry for each kind; a
// relisting capture's name is this prefix and its key ("loop_etc"). A
// capture of a dialog's part is named after what it captures.
inline constexpr std::array<std::string_view, 13> kArmKindNames{
    "capture",
    "detect",
    settings::dialog_part_name(settings::DialogPart::header),
    settings::dialog_part_name(settings::DialogPart::field),
    settings::dialog_part_name(settings::DialogPart::ok),
    settings::capture_item_name(settings::CaptureItem::retry_header),
    settings::capture_item_name(settings::CaptureItem::retry_ok),
    "loop_",
    "loop_sale",
    "loop_start",
    "test",
    "start",
    "reopen"};
static_assert(kArmKindNames.size() == static_cast<std::size_t>(ArmKind::reopen) + 1);

struct ArmAction {
  ArmKind kind;
  // Only for `loop_capture`: which control.
  settings::LoopKey loop = settings::LoopKey::etc;

  // Implicit: every kind but the relisting capture is an action by itself.
  ArmAction(ArmKind k) : kind(k) {}
  explicit ArmAction(settings::LoopKey key) : kind(ArmKind::loop_capture), loop(key) {}
  friend bool operator==(const ArmAction& a, const ArmAction& b) {
    return a.kind == b.kind && (a.kind != ArmKind::loop_capture || a.loop == b.loop);
  }
};

// "capture", "loop_etc", "reopen" and the like.
std::string action_name(ArmAction action);
// The action a name names, or nothing.
std::optional<ArmAction> parse_action(std::string_view name);

// What a run start begins: the clicks with the Pacing page, the two-click
// test, or the clicks with the relisting loop.
enum class RunKind { clicks, test, loop };
// The action name each reports its start errors under; the relisting loop
// reports as a start.
inline constexpr std::array<std::string_view, 3> kRunKindNames{"start", "test", "start"};
static_assert(kRunKindNames.size() == static_cast<std::size_t>(RunKind::loop) + 1);
constexpr std::string_view run_kind_name(RunKind kind) { return kRunKindNames[static_cast<std::size_t>(kind)]; }

inline constexpr int kCountdownSeconds = 5;
inline constexpr int kCountdownTickMs = 1000;
// A close & reopen run looks for the store-name dialog twice as often.
inline constexpr double kReopenNamePollSeconds = 0.01;
inline constexpr long long kTestClickLimit = 2;

// The four runs; every other action captures.
bool is_run_action(ArmAction action);

// --- texts of arming and the countdown ----------------------------------------
inline constexpr std::string_view kFastReopenFocus = "Focus the captured game before using fast Close & reopen.";
inline constexpr std::string_view kFinishUpdatingArm = "Finish updating and restart before starting.";
inline constexpr std::string_view kNoPermitArmed = "Capture the permit slot first. Start has not been armed.";
inline constexpr std::string_view kKeepTryingNeedsRetry = "Enable calibrated Retry popup before Keep trying.";
inline constexpr std::string_view kDetectTick =
    "s: keep the shop dialog visible and focus MapleStory. No hovering needed.";
inline constexpr std::string_view kFocusTick = "s: focus MapleStory";
inline constexpr std::string_view kHoverOver = " and hover over the ";

// The status text of one countdown second: "5s: focus MapleStory and hover
// over the shop permit." and the like.
std::string countdown_text(ArmAction action, int remaining);

// --- stopping and pickup ---------------------------------------------------------
inline constexpr std::string_view kClicksSent = " Clicks sent: ";
inline constexpr std::string_view kStoppedMetric = " clicks sent | STOPPED";
inline constexpr std::string_view kFocusForPickup = "Focus MapleStory before starting pickup.";
inline constexpr std::string_view kStopBeforePickup = "Stop the current run before starting pickup.";

// The centre a pickup run aims at: each coordinate the floor of the half sum.
desktop::Point window_centre(const desktop::WindowRect& rect);

// --- confirmation mode ---------------------------------------------------------------------
inline constexpr std::string_view kEnterModeHint = "Fast Enter mode selected. Only message captures are required.";
inline constexpr std::string_view kMouseModeHint =
    "Mouse confirmation selected. Capture the name field and OK buttons too.";

// --- starting runs and their handlers ----------------------------------------------------
inline constexpr std::string_view kReopenNoPermit = "Capture the visible Cash permit before Close & reopen.";
inline constexpr std::string_view kReopenStarted =
    "Closing your store once, then reopening with your saved name. Stop remains available.";
inline constexpr std::string_view kRelistSetupFailed = "Relisting setup failed. No listing confirmed.";

class RunControl {
 public:
  explicit RunControl(CorvApp& app) : app_(app) {}

  // Stops whatever runs, checks what can be checked, brings the game to the
  // front and counts down; raises nothing the user caused.
  void arm(ArmAction action, int countdown_seconds = kCountdownSeconds);
  // One second of a countdown; at zero the armed action.
  void countdown(ArmAction action, int seconds);
  // Ends the run and any countdown and shows the stop summary; never fails.
  void stop();
  // For callers that end a run with a reason of their own (the run gate,
  // the poll loop's error guard, close, the update code): the session stops
  // with `reason`, then everything `stop` does. Returns the session's note
  // on the pickup key when either stop had to add it, else "". Whoever then
  // writes its own text into the status line must follow it with the note,
  // or the user never learns that Z may still be held in the game.
  std::string stop_with_reason(std::string_view reason);
  // The pickup shortcut's start on the game window in front.
  void start_pickup();

  // The "Use Enter to confirm dialogs" check box.
  void change_confirmation_mode();

  // A countdown runs exactly while its next tick is pending.
  bool counting_down() const { return countdown_.has_value(); }

  // The last step of every run start; they show their own errors.
  void start(RunKind kind = RunKind::clicks);
  void start_reopen();

  // The run's dialog handlers from the calibrations; ValueError with the
  // user's message when one cannot be built. The retry limit is the Keep
  // trying option's unless `limit` says otherwise.
  std::unique_ptr<sessions::AutoName> auto_name_handler(sessions::NameInput input = sessions::NameInput::submit);
  std::unique_ptr<sessions::AutoRetry> auto_retry_handler(std::optional<sessions::RetryLimit> limit = std::nullopt);

 private:
  // The steps of `arm` that validate and focus; value and OS errors out.
  void arm_checks(ArmAction action);
  // What the countdown does at zero; any error out.
  void act(ArmAction action);

  friend struct AppProbe;
  CorvApp& app_;
  std::optional<std::uint64_t> countdown_;
};

}  // namespace corv::app

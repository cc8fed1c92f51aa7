// The run engine. One session lives as long as the application and serves
// every run: permit double-clicks at a paced rate, a one-pair test, close &
// reopen, the relisting loop and the pickup key. It owns no thread and no
// timer: run control calls `start` and then `tick` on every poll tick, and
// every wait is a due time compared with the injected clock on a later tick.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/adapter.h"
#include "sessions/clock.h"
#include "sessions/target.h"
#include "settings/break_config.h"
#include "settings/limits.h"

namespace corv::sessions {

// What `limits` accepts for a rate or a time limit: a text or a number.
using LimitValue = settings::LimitValue;

class AutoName;
class AutoRetry;
class CloseReopen;
class RelistLoop;

// Two whole bounds in, a uniform whole number between them (both included).
using PickBreak = std::function<long long(long long, long long)>;
// Two real bounds in, a uniform real number between them.
using PickRate = std::function<double(double, double)>;
using StopHook = std::function<void(const std::string&)>;

enum class SpeedPhase { restock, slow, normal };

// Restock milestones in the order each name was first recorded.
using RestockEvents = std::vector<std::pair<std::string, double>>;
// Milliseconds from the close confirmation to each later milestone.
using RestockTimings = std::vector<std::pair<std::string, double>>;

inline constexpr std::string_view kReady = "Ready.";
inline constexpr std::string_view kClicking = "Clicking. Stop when shop setup opens.";
inline constexpr std::string_view kSending = "Sending double-clicks. Stop when shop setup opens.";
inline constexpr std::string_view kPickupRunning =
    "Pickup running: Z held 30ms per press. Toggle pickup or emergency stop to stop.";
inline constexpr std::string_view kStoppedByUser = "Stopped by user.";
inline constexpr std::string_view kReleaseZ = " Could not release Z; press and release Z manually.";
inline constexpr std::string_view kBreakTooFast = "Break speed must not exceed the normal minimum speed.";
inline constexpr std::string_view kNoTarget = "Capture the shop permit position first.";
inline constexpr std::string_view kFocusGame = "Focus the captured game window.";
inline constexpr std::string_view kWindowMoved = "Game window moved/resized. Capture again.";
inline constexpr std::string_view kPermitCovered = "Permit position is covered or outside the game.";
inline constexpr std::string_view kTimeLimit = "Time limit reached.";
inline constexpr std::string_view kLateSecond =
    "Double-click timing was delayed. Stopped rather than sending a late single click.";
inline constexpr std::string_view kOwnStoreSeen = "Own-store window detected after submitting the name.";
inline constexpr std::string_view kNotConfirmed =
    "Store opening was not confirmed. Inspect the game before restarting.";
inline constexpr std::string_view kSetupDetected =
    "Shop setup dialog detected. Stopped; finish the store setup manually.";
inline constexpr std::string_view kTestFinished =
    "Test finished: the operating system accepted the double-click. Check the game for its result.";
inline constexpr std::string_view kWaitModifiers = "Waiting: release Ctrl, Alt and Shift to begin clicking.";
inline constexpr std::string_view kSpotUnavailable =
    "Spot unavailable after naming. Dismissing the message and retrying.";
inline constexpr std::string_view kNameSubmitted =
    "Name submitted. Waiting for the store or the known failure message.";
inline constexpr std::string_view kNameDialog =
    "Store-name dialog detected. Completing the calibrated name step.";
inline constexpr std::string_view kPopupPrefix = "Known failure popup: dismissing and waiting. Retries: ";
inline constexpr std::string_view kBreakPrefix = "Scheduled break: ";
inline constexpr std::string_view kUnexpectedError = "Stopped after an unexpected error.";
// A relisting run takes a new place after every sell-out; without both
// dialog handlers it could neither name the store nor get past a refusal.
inline constexpr std::string_view kLoopNeedsHandlers =
    "Relisting loop needs the store-name and Retry popup handlers. Stopped before taking a new place.";

class ClickSession {
 public:
  explicit ClickSession(desktop::DesktopAdapter& desktop, Clock clock = monotonic_seconds);
  ~ClickSession();
  ClickSession(const ClickSession&) = delete;
  ClickSession& operator=(const ClickSession&) = delete;

  // Begins a run; rate and seconds go through `limits`. Fails with a value
  // error or an adapter error and then starts nothing.
  void start(std::optional<Target> target, const LimitValue& rate, const LimitValue& seconds,
             std::optional<long long> click_limit = std::nullopt,
             const std::optional<settings::BreakConfig>& break_config = std::nullopt);
  void start_pickup(std::optional<Target> target, const LimitValue& rate);
  void check_target();
  bool pickup_guard();
  void release_pickup();
  // Never fails.
  void stop(std::string_view reason = kStoppedByUser);
  // Never raises: any error of the step becomes the stop reason.
  void tick();

  void choose_speed();
  void permit_click();
  void begin_permit_pair();
  RestockTimings restock_timings() const;

  // Fields, in the order the constructor sets them. Run control and the
  // handlers read and set them directly.
  desktop::DesktopAdapter& desktop;
  Clock clock;
  bool active = false;
  long long count = 0;
  std::string reason{kReady};
  std::vector<int> stop_keys;
  std::optional<long long> click_limit;
  // The run's handlers; set by run control after a successful start and
  // dropped by the next start.
  std::unique_ptr<AutoName> auto_name;
  std::unique_ptr<AutoRetry> auto_retry;
  double name_result_deadline = 0;
  double name_result_next = 0;
  int owner_hits = 0;
  bool until_success = false;
  std::unique_ptr<CloseReopen> reopen;
  bool pickup_mode = false;
  bool pickup_down = false;
  double pickup_release_at = 0;
  settings::BreakConfig break_config{};
  double break_until = 0;
  long long next_break = 0;
  PickBreak pick_break;
  PickRate pick_rate;
  StopHook on_stop;
  double started = 0;
  bool restock_mode = false;
  double restock_fast_until = 0;
  bool first_reopen_pair = false;
  RestockEvents restock_events;
  std::unique_ptr<RelistLoop> loop;
  std::optional<Target> target;
  double base_rate = 0;
  double current_rate = 0;
  double speed_next = 0;
  std::optional<SpeedPhase> speed_phase;
  double period = 0;
  double pair_gap = 0;
  double until = 0;
  double next = 0;
  bool second = false;
  double burst = 0;

 private:
  void step();
  bool modifier_down();
  void record(std::string_view name, double time);
  void record_first(std::string_view name, double time);
  void begin_restock();
};

}  // namespace corv::sessions

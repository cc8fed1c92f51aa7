// The run engine. One session lives as long as the application and serves
// every run: permit double-clicks at a paced rate, a one-pair test, close &
// reopen, the relisting loop and the pickup key. It owns no thread and no
// timer: run control starts a run, attaches its handlers and then calls
// `tick` on every poll tick; every wait is a due time compared with the
// injected clock on a later tick.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/adapter.h"
// The run's handlers, whose state run control reads through the session.
#include "sessions/auto_name.h"
#include "sessions/auto_retry.h"
#include "sessions/clock.h"
#include "sessions/close_reopen.h"
#include "sessions/relist_loop.h"
#include "sessions/stages.h"
#include "sessions/target.h"
#include "settings/break_config.h"
#include "settings/limits.h"
#include "settings/loop_settings.h"

namespace corv::testkit {
struct SessionProbe;
}  // namespace corv::testkit

namespace corv::sessions {

// What `limits` accepts for a rate or a time limit: a text or a number.
using LimitValue = settings::LimitValue;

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

// Seconds between the ticks the app polls an active run at; a late or
// stalled tick shortens the gap after an input by no more than this.
inline constexpr double kPollInterval = 0.005;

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
inline constexpr std::string_view kNameDialog = "Store-name dialog detected. Completing the calibrated name step.";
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

  // --- What the session is given; each may be replaced at any time and is
  // read when a run needs it.

  // The emergency-stop keys (Ctrl+Alt+X at construction): while all are
  // held, a tick stops the run and every input guard refuses.
  void set_stop_keys(std::vector<int> keys) { stop_keys_ = std::move(keys); }
  // Called once with the reason when an active run stops; may be empty.
  void set_stop_hook(StopHook hook) { on_stop_ = std::move(hook); }
  // The random picks of break lengths and varied rates (uniform draws of
  // the system generator at construction).
  void set_pick_break(PickBreak pick) { pick_break_ = std::move(pick); }
  void set_pick_rate(PickRate pick) { pick_rate_ = std::move(pick); }
  // The window the session checks, ahead of a check of run control's own;
  // every start sets it too.
  void set_target(Target target) { target_ = std::move(target); }

  // Value errors: kNoTarget without a target; else, tested in this order,
  // kFocusGame, kWindowMoved, kPermitCovered. The adapter's error when the
  // window is gone passes out.
  void check_target();

  // --- Starting runs. Rate and seconds go through `limits`. Each start
  // releases a held pickup key, validates everything, sets the target and
  // checks it, and only then resets the run: it drops the handlers of the
  // last run. A failed start raises a value error or an adapter error and
  // leaves the session inactive.

  // A permit run (also the run under close & reopen and the relisting
  // loop); no break config means the defaults, breaks off.
  void start(std::optional<Target> target, const LimitValue& rate, const LimitValue& seconds,
             const std::optional<settings::BreakConfig>& break_config = std::nullopt);
  // A test run: it ends with kTestFinished once `click_limit` clicks were
  // sent (2: one double-click). No breaks.
  void start_test(std::optional<Target> target, const LimitValue& rate, const LimitValue& seconds,
                  long long click_limit);
  // A pickup run: Z pressed at `rate`, with no time limit.
  void start_pickup(std::optional<Target> target, const LimitValue& rate);

  // --- Attaching the run's handlers, after a successful start, in this
  // order: name, retry, until-success, then close & reopen or the loop.
  // A null handler means the run has none. The next start drops them.
  void attach_name(std::unique_ptr<AutoName> handler);
  void attach_retry(std::unique_ptr<AutoRetry> handler);
  // While on, the run has no time limit.
  void set_until_success(bool on) { run_.until_success = on; }
  void attach_reopen(std::unique_ptr<CloseReopen> handler);
  // Builds the relisting loop of this run from `config` and attaches it;
  // its value errors pass out and then nothing is attached.
  RelistLoop& attach_loop(const settings::LoopSettings& config);

  // --- Driving a run.

  // Never fails. Sets the reason even when no run is active; the stop hook
  // is called only for an active run.
  void stop(std::string_view reason = kStoppedByUser);
  // One step of an active run; nothing when inactive. Never raises: any
  // error of the step becomes the stop reason.
  void tick();
  // The InputGuard of a pickup press: target unchanged, no stop key and no
  // Ctrl, Alt or Shift held. Raises what check_target raises.
  bool pickup_guard();

  // --- What run control, the journal and the diagnostics read.

  desktop::DesktopAdapter& desktop() const { return desktop_; }
  const Clock& clock() const { return clock_; }
  const std::vector<int>& stop_keys() const { return stop_keys_; }
  const std::optional<Target>& target() const { return target_; }

  bool active() const { return run_.active; }
  // The run's status text; the stop reason after a stop.
  const std::string& reason() const { return run_.reason; }
  // Permit clicks (each click of a pair) or Z presses of the current or
  // last run.
  long long count() const { return run_.count; }
  // Clock reading at the last start; 0 before the first.
  double started() const { return run_.started; }
  bool until_success() const { return run_.until_success; }
  const std::optional<long long>& click_limit() const { return run_.click_limit; }
  bool pickup_mode() const { return pickup_.mode; }
  bool pickup_down() const { return pickup_.down; }

  // Attempts (or presses) per second: the start's rate, and the rate in
  // force now. 0 before the first start.
  double base_rate() const { return pacing_.base_rate; }
  double current_rate() const { return pacing_.current_rate; }
  std::optional<SpeedPhase> speed_phase() const { return pacing_.phase; }
  double period() const { return pacing_.period; }
  double pair_gap() const { return pacing_.pair_gap; }
  // The first click of a pair went out and the second is due.
  bool awaiting_second_click() const { return pacing_.second; }

  // The run's own validated copy of its pacing.
  const settings::BreakConfig& break_config() const { return breaks_.config; }
  // Clock time at which the current break ends; 0 outside breaks.
  double break_until() const { return breaks_.until; }
  // The click count at which the next break begins.
  long long next_break() const { return breaks_.next; }

  // The run's handlers; null when it has none.
  const AutoName* auto_name() const { return auto_name_.get(); }
  const AutoRetry* auto_retry() const { return auto_retry_.get(); }
  const CloseReopen* reopen() const { return reopen_.get(); }
  const RelistLoop* loop() const { return loop_.get(); }

  // Taking places again after a close or a sell-out.
  bool restock_mode() const { return restock_.mode; }
  const RestockEvents& restock_events() const { return restock_.events; }
  // Milliseconds from the close confirmation to each later milestone; empty
  // unless a close was confirmed in this run. Never fails.
  RestockTimings restock_timings() const;

 private:
  friend struct testkit::SessionProbe;

  void start_run(std::optional<Target> target, const LimitValue& rate, const LimitValue& seconds,
                 std::optional<long long> click_limit, const std::optional<settings::BreakConfig>& break_config);
  bool modifier_down();
  void release_pickup();

  // The phases of one step, in the tick's order of precedence. Each returns
  // true when it has ended the step.
  void step();
  bool stop_on_emergency_keys();
  bool tick_loop();
  bool time_limit_reached(double now);
  bool running_break(double now);
  bool wait_for_modifiers(double now);
  bool pickup_press(double now);
  bool close_and_reopen();
  bool second_click(double now);
  bool watch_name_result();
  bool store_name_dialog();
  bool failure_popup();
  bool start_break(double now);

  // Pairs and pacing.
  void choose_speed();
  void permit_click();
  void begin_permit_pair();

  // Restock milestones.
  void begin_restock();
  void record(std::string_view name, double time);
  void record_first(std::string_view name, double time);

  desktop::DesktopAdapter& desktop_;
  Clock clock_;
  std::vector<int> stop_keys_;
  StopHook on_stop_;
  PickBreak pick_break_;
  PickRate pick_rate_;
  std::optional<Target> target_;

  // The run as a whole.
  struct Run {
    bool active = false;
    long long count = 0;
    std::string reason{kReady};
    double started = 0;
    double until = 0;  // the time limit
    std::optional<long long> click_limit;
    bool until_success = false;
  } run_;

  // The pairs of permit clicks and the rate in force.
  struct Pacing {
    double base_rate = 0;
    double current_rate = 0;
    double speed_next = 0;  // when a varied rate is drawn again
    std::optional<SpeedPhase> phase;
    double period = 0;
    double pair_gap = 0;
    double next = 0;  // when the next input is due
    bool second = false;
    double burst = 0;     // when the pair's first click went out
    double pair_due = 0;  // when the pair's first click was due
  } pacing_;

  // Scheduled breaks.
  struct Breaks {
    settings::BreakConfig config{};
    double until = 0;
    long long next = 0;
  } breaks_;

  // The pickup key.
  struct Pickup {
    bool mode = false;
    bool down = false;
    double release_at = 0;
  } pickup_;

  // The run's handlers.
  std::unique_ptr<AutoName> auto_name_;
  std::unique_ptr<AutoRetry> auto_retry_;
  std::unique_ptr<CloseReopen> reopen_;
  std::unique_ptr<RelistLoop> loop_;

  // The watch for the outcome of a submitted store name.
  struct NameResult {
    double deadline = 0;  // 0: no watch
    double next = 0;
    int owner_hits = 0;
  } name_result_;

  // Taking a place again after a close or a sell-out.
  struct Restock {
    bool mode = false;
    double fast_until = 0;
    bool first_pair = false;
    RestockEvents events;
  } restock_;
};

}  // namespace corv::sessions

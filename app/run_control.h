// Run control: everything that arms, counts down, starts and stops a run or a
// capture, follows the captured game window, draws the capture indicators
// and turns the global shortcuts into actions.
//
// Every run and every calibration that the user starts from the window
// passes through `arm`; every stop of the window goes through `stop`.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace corv::sessions {
class AutoName;
class AutoRetry;
}  // namespace corv::sessions

namespace corv::app {

class CorvApp;

// The texts that `arm` takes: "capture", "detect", "header", "field", "ok",
// "retry_header", "retry_ok", "loop_" + a relisting capture name,
// "loop_sale", "loop_start", "test", "start" or "reopen".
using ArmAction = std::string_view;

inline constexpr int kCountdownSeconds = 5;

class RunControl {
 public:
  explicit RunControl(CorvApp& app) : app_(app) {}

  // Stops whatever runs, checks what can be checked, brings the game to the
  // front and counts down; raises nothing the user caused.
  void arm(ArmAction action, int countdown_seconds = kCountdownSeconds);
  // One second of a countdown; at zero the armed action.
  void countdown(std::string action, int seconds);
  // Ends the run and any countdown and shows the stop summary; never fails.
  void stop();
  // The pickup shortcut's start on the game window in front.
  void start_pickup();

  // Carries the calibrations along when the idle game window moved.
  void follow_idle_window();
  // Every 0.5 s of polling: whether the captured window is still there.
  void check_capture_window();
  // Badges, detail labels, mouse-only capture buttons and dependent inputs.
  void refresh_capture_indicators();
  // The "Use Enter to confirm dialogs" check box.
  void change_confirmation_mode();

  // The global shortcuts, once per poll tick.
  void poll_hotkeys();

  // The last step of every run start; they show their own errors.
  void start(bool test = false, bool loop = false);
  void start_reopen();

  // The run's dialog handlers from the calibrations; ValueError with the
  // user's message when one cannot be built.
  std::unique_ptr<sessions::AutoName> auto_name_handler(bool submit = true);
  std::unique_ptr<sessions::AutoRetry> auto_retry_handler();

 private:
  CorvApp& app_;
};

}  // namespace corv::app

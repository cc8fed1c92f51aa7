// Update control: the window's update checks, required updates, install and
// restart.
//
// Checks and installs run on worker threads that touch nothing of the
// window: each posts exactly one UpdateEvent on this group's queue,
// and only `poll_updates`, every 200 ms on the Tk thread, applies them. The
// workers are ordinary threads of the application's ThreadStarter, joined
// before the application goes; a check still waiting on the network when the
// window closes is abandoned, so closing never waits out its time-outs. An
// install is never cut short, which is why the window refuses to close while
// one runs.
//
// Uses: run control (stops), the settings save, the run records (the
// diagnostics identity) and the application's close for a restart; it
// owns the gate that keeps runs from starting while an update is pending.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tk/interp.h"
#include "tk/var.h"
#include "updates/native/release.h"

namespace corv::app {

class CorvApp;

// What one worker posts; a worker posts nothing else.
// A check that ended, with the newer release's manifest or none.
struct UpdateChecked {
  std::optional<updates::ReleaseManifest> manifest;
};
// A check that failed, with the text the Updates page shows.
struct UpdateCheckFailed {
  std::string text;
};
// An install that ended, with the installed entry's path.
struct UpdateInstalled {
  std::string entry;
};
// An install that failed, with the error's text.
struct UpdateInstallFailed {
  std::string text;
};
using UpdateEvent = std::variant<UpdateChecked, UpdateCheckFailed, UpdateInstalled, UpdateInstallFailed>;

// The events' names for diagnostics, in the variant's order.
inline constexpr std::array<std::string_view, 4> kUpdateEventNames{"checked", "error", "installed", "install_error"};
static_assert(kUpdateEventNames.size() == std::variant_size_v<UpdateEvent>);
inline std::string_view update_event_name(const UpdateEvent& event) { return kUpdateEventNames[event.index()]; }

// First in, first out, without a size limit; any thread may push.
class UpdateEventQueue {
 public:
  void push(UpdateEvent event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(event));
  }
  // The oldest event, without waiting.
  std::optional<UpdateEvent> try_pop() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (events_.empty()) return std::nullopt;
    UpdateEvent event = std::move(events_.front());
    events_.pop_front();
    return event;
  }
  bool empty() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_.empty();
  }

 private:
  mutable std::mutex mutex_;
  std::deque<UpdateEvent> events_;
};

inline constexpr int kUpdatePumpMs = 200;
inline constexpr double kUpdateCheckSeconds = 300.0;
inline constexpr int kFirstUpdatePumpMs = 200;
inline constexpr int kFirstUpdateCheckMs = 1500;
inline constexpr double kFirstUpdateCheckSeconds = 1.5;

inline constexpr std::string_view kUpdateRequiredGate =
    "Update required. Open Account, install and restart before running.";
inline constexpr std::string_view kFinishUpdatingGate = "Finish updating and restart before running.";

// Texts of the "App updates" section (`hint()`) and the status line.
inline constexpr std::string_view kUpdateHintInitial = "Checks automatically. Settings stay saved.";
inline constexpr std::string_view kCheckingText = "Checking for updates...";
inline constexpr std::string_view kLatestText = "You have the latest release.";
inline constexpr std::string_view kCheckUnavailablePrefix = "Update check unavailable: ";
inline constexpr std::string_view kRequiredPrefix = "Update required: Corvelle ";
inline constexpr std::string_view kRequiredSuffix = ". Install and restart to continue.";
inline constexpr std::string_view kDownloadingText = "Downloading and verifying. Keep Corvelle open until finished.";
inline constexpr std::string_view kInstallingHint = "Installing update. Clicking is stopped.";
inline constexpr std::string_view kInstalledText =
    "Update installed. Click Restart Corvelle. Saved settings were preserved.";
inline constexpr std::string_view kInstalledHint = "Update installed. Restart before clicking again.";
inline constexpr std::string_view kInstallFailedPrefix = "Update failed: ";
inline constexpr std::string_view kInstallFailedSuffix = " Check Corvelle Update Backups if a backup was created.";
inline constexpr std::string_view kInstallFailedHint = "Update failed. Clicking stopped; see Updates for details.";
inline constexpr std::string_view kAppNotFound = "Updated compiled app not found. Keep using the current version.";
inline constexpr std::string_view kRestartFailedPrefix = "Restart failed: ";
inline constexpr std::string_view kRestartFailedSuffix = ". Close and relaunch manually.";
// The text of an error that carries none of its own.
inline constexpr std::string_view kUnknownError = "unexpected error.";

// "Update required: Corvelle <version>. Install and restart to continue."
std::string required_message(std::string_view version);

// Where updates come from and go to.
struct UpdateSetup {
  std::string native_target;   // the build target; "" has no updates
  std::string base;            // the HTTPS folder of the release feeds
  std::filesystem::path root;  // the data folder installs go into
  // Starts a program from its argument vector without waiting.
  std::function<void(const std::vector<std::string>& argv)> launch;
};

class UpdateControl {
 public:
  UpdateControl(CorvApp& app, tk::Interp root, UpdateSetup setup)
      : app_(app), setup_(std::move(setup)), hint_(std::move(root), kUpdateHintInitial) {}

  // The "App updates" section's controls, made by the Updates page; empty
  // without a window.
  struct Widgets {
    std::string install_button;
    std::string restart_button;
    std::string panel;
  };
  void attach(Widgets widgets) { widgets_ = std::move(widgets); }
  const Widgets& widgets() const { return widgets_; }
  // The section's text; it exists with or without the window.
  const tk::StringVar& hint() const { return hint_; }

  // Every 200 ms: the diagnostics identity, the worker events, the run
  // buttons' state and the next automatic check; then it re-arms itself,
  // also after a step failed (the failure is raised to the timer).
  void poll_updates();
  // "Check for updates", the first timer and every 300 s. Refuses silently
  // while an install runs, a restart is pending or a check runs.
  void check_for_updates();
  // A newer release must be installed before any run. Refused while an
  // install runs or a restart is pending, and for a release older than the
  // one already pending.
  void require_update(const updates::ReleaseManifest& manifest);
  // "Install update": saves, stops and installs the pending release on a
  // worker. Refused silently while an install runs, a restart is pending or
  // no release is pending.
  void install_update();
  // "Restart Corvelle": saves, starts the installed build and closes the
  // window. Only while a restart is pending and no install runs. As with a
  // close, the first failed save starts nothing and shows the failure, and
  // the press after it goes ahead; an OS error leaves the window open with
  // its text.
  void restart();

  // A check still running is abandoned: its request gives up at once and
  // its event is never applied. The application calls this when it closes
  // and before it joins its threads.
  void abandon_checks();

  // The pump's first pass and the first check, due soon after the window
  // is built; and no more passes or checks once it closes.
  void start();
  void stop();
  // The first check's timer, until it runs.
  const std::optional<std::uint64_t>& check_timer() const { return check_timer_; }

  // Why no run may start now, or "".
  std::string run_block_reason() const;

  // Where the flow stands.
  bool busy() const { return flow_.busy; }
  bool restart_required() const { return flow_.restart_required; }
  bool required() const { return flow_.required; }
  bool checking() const { return flow_.checking; }
  double next_check() const { return flow_.next; }
  const std::optional<updates::ReleaseManifest>& manifest() const { return flow_.manifest; }

 private:
  void apply(const UpdateEvent& event);
  void apply_one(const UpdateChecked& event);
  void apply_one(const UpdateCheckFailed& event);
  void apply_one(const UpdateInstalled& event);
  void apply_one(const UpdateInstallFailed& event);
  void pass();

  friend struct AppProbe;

  CorvApp& app_;
  UpdateSetup setup_;
  struct Flow {
    // The newest release found that must be installed.
    std::optional<updates::ReleaseManifest> manifest;
    // An install runs on a worker.
    bool busy = false;
    // An install finished; nothing runs until the restart.
    bool restart_required = false;
    // A check runs on a worker.
    bool checking = false;
    // A newer release was found; runs are refused until it is installed.
    bool required = false;
    // When the next automatic check is due.
    double next = 0;
  } flow_;
  // Filled by the workers, emptied by the pump.
  UpdateEventQueue events_;
  std::optional<std::uint64_t> timer_;
  std::optional<std::uint64_t> check_timer_;
  // Shared with the check workers, which may still be running when this
  // object has no more use for them.
  std::shared_ptr<std::atomic<bool>> abandoned_ = std::make_shared<std::atomic<bool>>(false);
  tk::StringVar hint_;
  Widgets widgets_;
};

}  // namespace corv::app

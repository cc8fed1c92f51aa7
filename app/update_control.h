// Update control: the window's update checks, required updates, install and
// restart. Workers run off the main thread and touch nothing of the window:
// each posts one event on `CorvApp::update_events`, which `poll_updates`
// drains every 200 ms.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "updates/native/release.h"

namespace corv::app {

class CorvApp;

// What one worker posts: "checked" with the newer release's manifest or
// none, "error" and "install_error" with the error's text, "installed" with
// the installed entry's path as text.
struct UpdateEvent {
  std::string kind;
  std::optional<updates::ReleaseManifest> manifest;
  std::string text;
};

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

class UpdateControl {
 public:
  explicit UpdateControl(CorvApp& app) : app_(app) {}

  // Every 200 ms: the diagnostics identity, the worker events, the run
  // buttons' state and the next automatic check.
  void poll_updates();
  // "Check for updates", the first timer and every 300 s.
  void check_for_updates();
  // A newer release must be installed before any run.
  void require_update(const updates::ReleaseManifest& manifest);
  // "Install update".
  void install_update();
  // "Restart Corvelle".
  void restart();

 private:
  CorvApp& app_;
};

}  // namespace corv::app

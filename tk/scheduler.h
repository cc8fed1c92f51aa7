// One-shot timers. Code that waits asks a Scheduler, so tests can drive time
// by hand with ManualScheduler while the program runs on Tcl's timers.
//
// The contract both keep: `after` returns a new non-zero id and runs the
// function once, no earlier than `ms` milliseconds later (a negative delay
// counts as 0); timers fall due in order of due time, equal due times in the
// order they were made; `cancel` stops a pending timer, and is a no-op for an
// id that already fired, was cancelled or was never issued; a function may
// schedule or cancel timers itself; an exception from a function is reported
// and the remaining timers still run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>

#include "tk/interp.h"

namespace corv::tk {

class Scheduler {
 public:
  virtual ~Scheduler() = default;
  virtual std::uint64_t after(int ms, std::function<void()> fn) = 0;
  virtual void cancel(std::uint64_t id) = 0;
};

// Timers of the Tcl event loop; errors go to the interpreter's reporter.
// Destroying it cancels whatever is still pending.
class TclScheduler final : public Scheduler {
 public:
  explicit TclScheduler(Interp interp);
  TclScheduler(const TclScheduler&) = delete;
  TclScheduler& operator=(const TclScheduler&) = delete;
  ~TclScheduler() override;

  std::uint64_t after(int ms, std::function<void()> fn) override;
  void cancel(std::uint64_t id) override;

  struct Pending;

 private:
  static void fire(ClientData data);
  Interp interp_;
  std::unordered_map<std::uint64_t, std::unique_ptr<Pending>> pending_;
  std::uint64_t next_id_ = 1;
};

// A clock that moves only when told. Errors go to the reporter given; without
// one they propagate out of `advance`.
class ManualScheduler final : public Scheduler {
 public:
  explicit ManualScheduler(ErrorReporter reporter = {});

  std::uint64_t after(int ms, std::function<void()> fn) override;
  void cancel(std::uint64_t id) override;

  // Moves the clock forward by `ms`, running every timer that falls due on
  // the way (timers made meanwhile included) at its own due time.
  void advance(int ms);
  std::int64_t now_ms() const { return now_; }
  std::size_t pending() const { return queue_.size(); }

 private:
  ErrorReporter reporter_;
  std::int64_t now_ = 0;
  std::uint64_t next_id_ = 1;
  // (due time, id) -> function; ids grow, so equal due times keep their order.
  std::map<std::pair<std::int64_t, std::uint64_t>, std::function<void()>> queue_;
  std::unordered_map<std::uint64_t, std::int64_t> due_of_;
};

}  // namespace corv::tk

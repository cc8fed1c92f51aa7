// One contract, two schedulers: what the program runs on and what tests drive.
#include "tk/scheduler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace corv::tk {
namespace {

// Runs Tcl's event loop until `ms` of real time have passed and every timer
// due by then has run.
class TclDriver {
 public:
  TclDriver() : interp_(Interp::tcl()), scheduler_(interp_) {
    interp_.on_error([this](const std::string& text) { reports.push_back(text); });
  }
  Scheduler& scheduler() { return scheduler_; }
  void advance(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
      Tcl_DoOneEvent(TCL_TIMER_EVENTS | TCL_DONT_WAIT);
    } while (std::chrono::steady_clock::now() < end);
    interp_.process_events();
  }
  // Long enough that it cannot fall due while a test runs.
  static constexpr int kFar = 60'000;
  std::vector<std::string> reports;

 private:
  Interp interp_;
  TclScheduler scheduler_;
};

class ManualDriver {
 public:
  ManualDriver() : scheduler_([this](const std::string& text) { reports.push_back(text); }) {}
  Scheduler& scheduler() { return scheduler_; }
  void advance(int ms) { scheduler_.advance(ms); }
  static constexpr int kFar = 60'000;
  std::vector<std::string> reports;

 private:
  ManualScheduler scheduler_;
};

template <typename Driver>
class SchedulerContract : public ::testing::Test {
 protected:
  Driver driver;
  Scheduler& s() { return driver.scheduler(); }
};

using Drivers = ::testing::Types<TclDriver, ManualDriver>;
TYPED_TEST_SUITE(SchedulerContract, Drivers);

TYPED_TEST(SchedulerContract, RunsOnceInDueOrderWithTiesInCreationOrder) {
  std::string order;
  std::uint64_t a = this->s().after(30, [&] { order += "a"; });
  std::uint64_t b = this->s().after(5, [&] { order += "b"; });
  std::uint64_t c = this->s().after(-4, [&] { order += "c"; });
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  EXPECT_NE(b, c);
  this->driver.advance(60);
  EXPECT_EQ(order, "cba");
  this->driver.advance(60);
  EXPECT_EQ(order, "cba");
}

TYPED_TEST(SchedulerContract, NothingRunsBeforeItsTime) {
  int runs = 0;
  this->s().after(TypeParam::kFar, [&] { ++runs; });
  this->driver.advance(0);
  EXPECT_EQ(runs, 0);
}

TYPED_TEST(SchedulerContract, CancelStopsAPendingTimerAndIsANoOpOtherwise) {
  std::string order;
  std::uint64_t fired = this->s().after(0, [&] { order += "f"; });
  std::uint64_t stopped = this->s().after(5, [&] { order += "s"; });
  this->s().cancel(stopped);
  this->driver.advance(20);
  EXPECT_EQ(order, "f");
  // A fired id, a cancelled one and one never issued: all no-ops.
  this->s().cancel(fired);
  this->s().cancel(stopped);
  this->s().cancel(987654);
  std::uint64_t next = this->s().after(0, [&] { order += "n"; });
  EXPECT_NE(next, fired);
  this->driver.advance(20);
  EXPECT_EQ(order, "fn");
}

TYPED_TEST(SchedulerContract, TimersCanScheduleAndCancelFromInside) {
  std::string order;
  std::uint64_t victim = 0;
  std::uint64_t self = 0;
  self = this->s().after(0, [&] {
    order += "1";
    this->s().cancel(self);  // its own id: already fired
    this->s().cancel(victim);
    this->s().after(0, [&] { order += "2"; });
  });
  victim = this->s().after(10, [&] { order += "x"; });
  this->driver.advance(40);
  EXPECT_EQ(order, "12");
}

TYPED_TEST(SchedulerContract, AThrowingTimerIsReportedAndTheOthersRun) {
  std::string order;
  this->s().after(0, [] { throw std::runtime_error("timer broke"); });
  this->s().after(1, [&] { order += "after"; });
  this->driver.advance(20);
  EXPECT_EQ(order, "after");
  EXPECT_EQ(this->driver.reports, (std::vector<std::string>{std::string(kHandlerFailed) + "timer broke"}));
}

TEST(ManualScheduler, AdvanceRunsEachTimerAtItsOwnTime) {
  ManualScheduler s;
  std::vector<std::int64_t> at;
  s.after(10, [&] {
    at.push_back(s.now_ms());
    s.after(5, [&] { at.push_back(s.now_ms()); });
  });
  s.advance(100);
  EXPECT_EQ(at, (std::vector<std::int64_t>{10, 15}));
  EXPECT_EQ(s.now_ms(), 100);
  EXPECT_EQ(s.pending(), 0u);
}

TEST(ManualScheduler, WithoutAReporterErrorsReachTheTest) {
  ManualScheduler s;
  s.after(0, [] { throw std::runtime_error("loud"); });
  EXPECT_THROW(s.advance(0), std::runtime_error);
}

TEST(TclScheduler, DestroyingItCancelsPendingTimers) {
  Interp tcl = Interp::tcl();
  int runs = 0;
  {
    TclScheduler s(tcl);
    s.after(0, [&] { ++runs; });
  }
  tcl.process_events();
  EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace corv::tk

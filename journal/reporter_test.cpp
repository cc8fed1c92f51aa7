#include "journal/reporter.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/errors.h"

namespace corv::journal {
namespace {

// Appending rather than `"e" + std::to_string(n)`: GCC 12 at -O3 reports a
// false -Wrestrict overlap for the latter, which breaks the Release build.
Json event(int n) { return Json{{"id", std::string("e").append(std::to_string(n))}}; }

// Records every call; `fail` decides per call whether and how it raises.
class FakeTransport {
 public:
  struct Call {
    std::string action;
    Json body;
    std::string token;
  };

  std::function<void(const Call&)> fail;

  Transport fn() {
    return [this](const std::string& action, const Json& body, const std::string& token, const OneShotEvent&) {
      Call call{action, body, token};
      {
        std::lock_guard<std::mutex> guard(mutex_);
        calls_.push_back(call);
      }
      changed_.notify_all();
      if (fail) fail(call);
    };
  }

  void wait_for_calls(std::size_t n) {
    std::unique_lock<std::mutex> guard(mutex_);
    changed_.wait(guard, [&] { return calls_.size() >= n; });
  }

  std::vector<Call> calls() {
    std::lock_guard<std::mutex> guard(mutex_);
    return calls_;
  }

  // The event ids in call order.
  std::vector<std::string> ids() {
    std::vector<std::string> out;
    for (const auto& c : calls()) out.push_back(c.body["events"][0]["id"].get<std::string>());
    return out;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Call> calls_;
};

// A retry pause that only records what was asked and returns at once.
struct RecordedWaits {
  std::mutex mutex;
  std::vector<double> seconds;
  RetryWait fn() {
    return [this](double s, const OneShotEvent& closed) {
      std::lock_guard<std::mutex> guard(mutex);
      seconds.push_back(s);
      return closed.is_set();
    };
  }
};

// Runs the worker on a thread the test owns, closing and joining at the end.
class WorkerThread {
 public:
  explicit WorkerThread(DiagnosticReporter& r) : reporter_(r), thread_([&r] { r.worker(); }) {}
  ~WorkerThread() { stop(); }
  void stop() {
    reporter_.close();
    if (thread_.joinable()) thread_.join();
  }

 private:
  DiagnosticReporter& reporter_;
  std::thread thread_;
};

TEST(DiagnosticReporter, AcceptsEventsOnlyUnderAnIdentity) {
  FakeTransport transport;
  DiagnosticReporter reporter("inst", transport.fn(), "1.19.1", false);

  EXPECT_FALSE(reporter.submit(event(1)));
  EXPECT_TRUE(reporter.queued().empty());
  EXPECT_EQ(reporter.dropped(), 0u);

  reporter.identify("alpha");
  EXPECT_TRUE(reporter.submit(event(2)));
  ASSERT_EQ(reporter.queued().size(), 1u);
  EXPECT_EQ(reporter.queued()[0].token, "alpha");
  EXPECT_EQ(reporter.queued()[0].event, event(2));

  reporter.identify("alpha");  // the same identity keeps what waits
  EXPECT_EQ(reporter.queued().size(), 1u);
  reporter.identify("beta");  // another one discards it
  EXPECT_TRUE(reporter.queued().empty());

  EXPECT_TRUE(reporter.submit(event(3)));
  reporter.close();
  EXPECT_TRUE(reporter.queued().empty());
  reporter.identify("gamma");
  EXPECT_FALSE(reporter.submit(event(4)));
  EXPECT_TRUE(reporter.queued().empty());
  EXPECT_TRUE(transport.calls().empty());
}

TEST(DiagnosticReporter, FullQueueRefusesAndCountsTheDrop) {
  FakeTransport transport;
  DiagnosticReporter reporter("inst", transport.fn(), "1.19.1", false);
  reporter.identify("alpha");
  for (int i = 0; i < 128; ++i) ASSERT_TRUE(reporter.submit(event(i))) << i;
  EXPECT_FALSE(reporter.submit(event(128)));
  EXPECT_EQ(reporter.dropped(), 1u);
  EXPECT_EQ(reporter.queued().size(), 128u);
  EXPECT_EQ(reporter.queued().back().event, event(127));
}

TEST(DiagnosticReporter, SendsEachEventAloneWithTheTokenItWasQueuedUnder) {
  FakeTransport transport;
  DiagnosticReporter reporter("inst-7", transport.fn(), "1.19.1", false);
  reporter.identify("alpha");
  ASSERT_TRUE(reporter.submit(event(1)));
  ASSERT_TRUE(reporter.submit(event(2)));
  WorkerThread worker(reporter);
  transport.wait_for_calls(2);
  worker.stop();

  const auto calls = transport.calls();
  ASSERT_EQ(calls.size(), 2u);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].action, "diagnostics");
    EXPECT_EQ(calls[i].token, "alpha");
    EXPECT_EQ(calls[i].body.dump(), Json({{"installation", "inst-7"},
                                          {"version", "1.19.1"},
                                          {"events", Json::array({event(static_cast<int>(i) + 1)})}})
                                        .dump());
  }
}

TEST(DiagnosticReporter, RetriesOnlyPassingFailures) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    std::size_t calls;
    std::size_t waits;
  };
  const std::vector<Case> cases = {
      {"permission", [] { throw PermissionError("refused"); }, 1, 0},
      {"value", [] { throw ValueError("bad reply"); }, 1, 0},
      {"os", [] { throw OsError("connection reset"); }, 3, 2},
      {"other", [] { throw std::runtime_error("timeout"); }, 3, 2},
      {"non-standard", [] { throw 42; }, 3, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTransport transport;
    transport.fail = [&](const FakeTransport::Call& call) {
      if (call.body["events"][0]["id"] == "e1") c.raise();
    };
    RecordedWaits waits;
    DiagnosticReporter reporter("inst", transport.fn(), "1.19.1", false, waits.fn());
    reporter.identify("alpha");
    reporter.submit(event(1));
    reporter.submit(event(2));  // the worker goes on with the next entry
    WorkerThread worker(reporter);
    transport.wait_for_calls(c.calls + 1);
    worker.stop();

    std::vector<std::string> expected(c.calls, "e1");
    expected.push_back("e2");
    EXPECT_EQ(transport.ids(), expected);
    EXPECT_EQ(waits.seconds, std::vector<double>(c.waits, 10.0));
  }
}

// A gate the test opens; lets the worker be held inside its retry pause.
class Gate {
 public:
  void arrive() {
    std::unique_lock<std::mutex> guard(mutex_);
    arrived_ = true;
    changed_.notify_all();
    changed_.wait(guard, [&] { return open_; });
  }
  void wait_arrived() {
    std::unique_lock<std::mutex> guard(mutex_);
    changed_.wait(guard, [&] { return arrived_; });
  }
  void open() {
    std::lock_guard<std::mutex> guard(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool arrived_ = false;
  bool open_ = false;
};

TEST(DiagnosticReporter, ReplacedIdentityNeverSendsTheOldTokensEvents) {
  FakeTransport transport;
  transport.fail = [](const FakeTransport::Call& call) {
    if (call.token == "alpha") throw std::runtime_error("unavailable");
  };
  Gate gate;
  DiagnosticReporter reporter("inst", transport.fn(), "1.19.1", false, [&](double, const OneShotEvent&) {
    gate.arrive();
    return false;
  });
  reporter.identify("alpha");
  reporter.submit(event(1));  // held by the worker when the identity changes
  reporter.submit(event(2));  // still queued when the identity changes
  WorkerThread worker(reporter);
  gate.wait_arrived();
  reporter.identify("beta");
  reporter.submit(event(3));
  gate.open();
  transport.wait_for_calls(2);
  worker.stop();

  const auto calls = transport.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(transport.ids(), (std::vector<std::string>{"e1", "e3"}));
  EXPECT_EQ(calls[0].token, "alpha");
  EXPECT_EQ(calls[1].token, "beta");
}

TEST(DiagnosticReporter, CloseDuringARetryPauseEndsTheThreadWithoutAnotherAttempt) {
  FakeTransport transport;
  transport.fail = [](const FakeTransport::Call&) { throw std::runtime_error("unavailable"); };
  std::mutex mutex;
  std::condition_variable changed;
  bool pausing = false;
  // Waits on the closed flag far longer than any test may run: only the
  // wake-up that close() gives can end it.
  auto reporter = std::make_unique<DiagnosticReporter>("inst", transport.fn(), "1.19.1", true,
                                                       [&](double, const OneShotEvent& closed) {
                                                         {
                                                           std::lock_guard<std::mutex> guard(mutex);
                                                           pausing = true;
                                                         }
                                                         changed.notify_all();
                                                         return closed.wait_for(1e6);
                                                       });
  reporter->identify("alpha");
  reporter->submit(event(1));
  {
    std::unique_lock<std::mutex> guard(mutex);
    changed.wait(guard, [&] { return pausing; });
  }
  reporter->close();
  EXPECT_FALSE(reporter->submit(event(2)));
  reporter.reset();  // joins the reporter's own thread
  EXPECT_EQ(transport.calls().size(), 1u);
}

TEST(DiagnosticReporter, CloseReturnsAtOnceWhileATransportCallIsUnderWayAndStopsIt) {
  std::mutex mutex;
  std::condition_variable changed;
  bool sending = false, saw_stop = false;
  // A service that never answers: the call ends only when it is told to.
  Transport stalled = [&](const std::string&, const Json&, const std::string&, const OneShotEvent& stop) {
    {
      std::lock_guard<std::mutex> guard(mutex);
      sending = true;
    }
    changed.notify_all();
    saw_stop = stop.wait_for(30.0);
    throw OsError("Diagnostics service unavailable.");
  };
  std::atomic<int> attempts{0};
  auto reporter = std::make_unique<DiagnosticReporter>(
      "inst",
      [&](const std::string& a, const Json& b, const std::string& t, const OneShotEvent& s) {
        ++attempts;
        stalled(a, b, t, s);
      },
      "1.19.1");
  reporter->identify("alpha");
  reporter->submit(event(1));
  {
    std::unique_lock<std::mutex> guard(mutex);
    changed.wait(guard, [&] { return sending; });
  }

  const auto before = std::chrono::steady_clock::now();
  reporter->close();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(100));

  reporter.reset();  // joins the sender, which ends with the aborted call
  EXPECT_TRUE(saw_stop);
  EXPECT_EQ(attempts.load(), 1);
}

}  // namespace
}  // namespace corv::journal

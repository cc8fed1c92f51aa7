// Where the application starts its background threads: the diagnostics
// sender and the update workers. The program runs them on real threads that
// are joined before it ends; the hidden render check and most tests start
// none, so building the window can never reach the network.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace corv::app {

class ThreadStarter {
 public:
  virtual ~ThreadStarter() = default;
  // Runs `fn` on a thread of its own, or, where no thread may start, never.
  virtual void start(std::function<void()> fn) = 0;
  // Waits for every thread started here. Whoever started a thread must make
  // it return first (closing the reporter ends its sender).
  virtual void join() = 0;
};

// Real threads, joined by `join` and at the latest when this object goes.
class SystemThreads final : public ThreadStarter {
 public:
  SystemThreads() = default;
  SystemThreads(const SystemThreads&) = delete;
  SystemThreads& operator=(const SystemThreads&) = delete;
  ~SystemThreads() override;
  void start(std::function<void()> fn) override;
  void join() override;

 private:
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

// Swallows every start: nothing runs in the background.
class NoThreads final : public ThreadStarter {
 public:
  void start(std::function<void()>) override { ++refused_; }
  void join() override {}
  std::size_t refused() const { return refused_; }

 private:
  std::size_t refused_ = 0;
};

// Keeps what would have started, so a test can run it on its own thread of
// control when it wants to.
class HeldThreads final : public ThreadStarter {
 public:
  void start(std::function<void()> fn) override { held_.push_back(std::move(fn)); }
  void join() override {}
  std::size_t size() const { return held_.size(); }
  // Runs the oldest held function on the calling thread.
  void run_next() {
    auto fn = std::move(held_.front());
    held_.pop_front();
    fn();
  }

 private:
  std::deque<std::function<void()>> held_;
};

}  // namespace corv::app

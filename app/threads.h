// Where the application starts its background threads: the diagnostics
// sender and the update workers. The program runs them on real threads that
// are joined before it ends; the hidden render check and most tests start
// none, so building the window can never reach the network.
#pragma once

#include <cstddef>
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

}  // namespace corv::app

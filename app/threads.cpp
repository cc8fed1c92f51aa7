#include "app/threads.h"

namespace corv::app {

SystemThreads::~SystemThreads() { join(); }

void SystemThreads::start(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(mutex_);
  threads_.emplace_back(std::move(fn));
}

void SystemThreads::join() {
  std::vector<std::thread> running;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running.swap(threads_);
  }
  for (std::thread& t : running) {
    if (t.joinable()) t.join();
  }
}

}  // namespace corv::app

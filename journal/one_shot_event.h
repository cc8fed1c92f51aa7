// A flag that is set once, never cleared, and can be waited on: the
// reporter's closed state, which its sender and a transport call under way
// both watch.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace corv::journal {

class OneShotEvent {
 public:
  void set() {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      set_ = true;
    }
    changed_.notify_all();
  }

  bool is_set() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return set_;
  }

  // Waits up to `seconds` for the flag; true when it is set.
  bool wait_for(double seconds) const {
    std::unique_lock<std::mutex> guard(mutex_);
    return changed_.wait_for(guard, std::chrono::duration<double>(seconds), [this] { return set_; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool set_ = false;
};

}  // namespace corv::journal

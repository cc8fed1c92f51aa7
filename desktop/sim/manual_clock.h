// A monotonic clock that moves only when a test moves it.
#pragma once

#include <functional>

namespace corv::desktop::sim {

class ManualClock {
 public:
  explicit ManualClock(double start = 1000.0) : now_(start) {}
  double now() const { return now_; }
  void advance(double seconds) { now_ += seconds; }
  void set(double t) { now_ = t; }
  std::function<double()> fn() {
    return [this] { return now_; };
  }

 private:
  double now_;
};

}  // namespace corv::desktop::sim

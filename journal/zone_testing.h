// Shared by the journal's tests: a fixed local zone.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace corv::journal::testing {

// Sets TZ for the scope so local times are predictable.
class ScopedZone {
 public:
  explicit ScopedZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ScopedZone() {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

}  // namespace corv::journal::testing

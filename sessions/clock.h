// Time inside a run: an injected monotonic clock in seconds. Nothing in a
// run sleeps; a wait is a due time compared with this clock on a later tick.
#pragma once

#include <functional>

namespace corv::sessions {

using Clock = std::function<double()>;

// The system's monotonic clock in seconds.
double monotonic_seconds();

}  // namespace corv::sessions

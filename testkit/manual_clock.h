// The manual clock lives with the simulated game; tests reach it under the
// test kit.
#pragma once

#include "sessions/practice/manual_clock.h"

namespace corv::testkit {
using namespace ::corv::sessions::practice;
}  // namespace corv::testkit

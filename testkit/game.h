// The simulated game lives in its own module, which the program itself shows
// on a host without the game; tests reach it under the test kit.
#pragma once

#include "sessions/practice/game.h"

namespace corv::testkit {
using namespace ::corv::sessions::practice;
}  // namespace corv::testkit

// The scene kit lives with the simulated game, which the program itself
// shows on a host without the game; tests reach it under the test kit.
#pragma once

#include "sessions/practice/scene.h"

namespace corv::testkit {
using namespace ::corv::sessions::practice;
}  // namespace corv::testkit

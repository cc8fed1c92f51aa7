// The captured game window a run works on. Only run control makes one; it is
// never changed in place, and the session and its handlers only read it.
#pragma once

#include "desktop/types.h"

namespace corv::sessions {

struct Target {
  desktop::WindowIdentity identity;
  desktop::Point point;  // the shop permit, or the window centre for pickup
  desktop::WindowRect rect;
  friend bool operator==(const Target&, const Target&) = default;
};

}  // namespace corv::sessions

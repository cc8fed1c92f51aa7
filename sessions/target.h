// The captured game window a run works on. Only run control makes one; it is
// never changed in place, and the session and its handlers only read it.
#pragma once

#include <cstddef>
#include <functional>

#include "desktop/types.h"

namespace corv::sessions {

struct Target {
  desktop::WindowIdentity identity;
  desktop::Point point;  // the shop permit, or the window centre for pickup
  desktop::WindowRect rect;
  friend bool operator==(const Target&, const Target&) = default;
};

}  // namespace corv::sessions

// Targets with equal fields hash alike, so a target can key a map.
template <>
struct std::hash<corv::sessions::Target> {
  std::size_t operator()(const corv::sessions::Target& t) const noexcept {
    std::size_t h = 0;
    for (long long v : {static_cast<long long>(t.identity.window), static_cast<long long>(t.identity.pid),
                        static_cast<long long>(t.point.x), static_cast<long long>(t.point.y),
                        static_cast<long long>(t.rect.left), static_cast<long long>(t.rect.top),
                        static_cast<long long>(t.rect.right), static_cast<long long>(t.rect.bottom)}) {
      h = h * 1000003u ^ std::hash<long long>{}(v);
    }
    return h;
  }
};

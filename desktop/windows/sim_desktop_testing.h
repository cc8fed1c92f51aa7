// The simulated desktop the Windows adapter's tests run on: a game window in
// front of another application's window, the adapter bound to both.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "desktop/sim/win32_system.h"
#include "desktop/sim/world.h"
#include "desktop/windows/desktop.h"
#include "testkit/errors.h"

namespace corv::desktop::windows::testing {

inline constexpr std::int64_t kGame = 0x1A2B;
inline constexpr std::int64_t kGamePid = 4100;
inline constexpr std::int64_t kOther = 0x0C00;
inline constexpr std::int64_t kOtherPid = 900;

class SimDesktop : public ::testing::Test {
 protected:
  SimDesktop() {
    sim::Window notes;
    notes.id = kOther;
    notes.pid = kOtherPid;
    notes.title = "Notes";
    notes.x = 0, notes.y = 0, notes.width = 300, notes.height = 200;
    world.add_window(notes);
    sim::Window maple;
    maple.id = kGame;
    maple.pid = kGamePid;
    maple.title = "MapleStory";
    maple.x = 100, maple.y = 50, maple.width = 400, maple.height = 300;
    world.add_window(maple);
    world.foreground_window = kGame;
    world.front_pid = kGamePid;
  }

  void bring_other_forward() { world.foreground_window = kOther; }

  std::vector<std::string> event_kinds() const {
    std::vector<std::string> out;
    for (const auto& e : world.events) out.push_back(e.kind);
    return out;
  }

  sim::World world;
  std::shared_ptr<sim::SimWin32System> sys = std::make_shared<sim::SimWin32System>(world);
  Desktop desk{sys};
  const WindowIdentity game{kGame, kGamePid};
  const WindowIdentity other{kOther, kOtherPid};
};

// The text of the exception `f` raises, which must be exactly of kind E (an
// OsError where a ValueError is due fails the test).
template <class E, class F>
std::string error_of(F&& f) {
  return testkit::exact_error_text<E>(std::forward<F>(f), "no error");
}

}  // namespace corv::desktop::windows::testing

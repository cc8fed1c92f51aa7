// Captures reuse the memory of released frames. Run against both adapters
// over the simulated world: whatever a recycled block held before, a frame
// shows only what the screen shows at its own capture. On macOS a window
// shown alone becomes the frame without a copy, holding the window's own
// pixels; a small window over the game makes the copy happen again.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "core/errors.h"
#include "desktop/adapter.h"
#include "desktop/macos/mac_desktop.h"
#include "desktop/sim/mac_sim.h"
#include "desktop/sim/win32_system.h"
#include "desktop/sim/world.h"
#include "desktop/windows/desktop.h"

namespace corv::desktop {
namespace {

using sim::World;

constexpr std::int64_t kGame = 10;
constexpr std::int64_t kGamePid = 100;

struct Platform {
  const char* name;
  std::function<std::unique_ptr<DesktopAdapter>(World&)> make;
  unsigned char fourth;  // the byte each adapter leaves after blue, green, red
  bool holds_window;     // frames are the game window's own pixels, not a copy
  // Breaks the next capture after the system has written part of a frame
  // into the frame's memory, or after the whole frame was read.
  std::function<void(World&)> break_capture;
};

std::unique_ptr<DesktopAdapter> mac_desktop(World& world) {
  return std::make_unique<macos::MacDesktop>(macos::make_screen_frame, std::make_shared<sim::MacSim>(world),
                                             [] { return 0.0; });
}

// The game loses the focus while the screen is read: the frame, already
// made, is dropped.
void focus_lost_during_grab(World& world) {
  world.reactions.push_back([](World& w, const sim::Event& e) {
    if (e.kind == "grab") w.front_pid = 999;
  });
}

const Platform kPlatforms[] = {
    {"macOS", mac_desktop, 0xff, true, focus_lost_during_grab},
    {"macOSOverlapped",
     [](World& world) {
       // A floating panel of another program over the game, inside every
       // size the tests give the game window.
       sim::Window panel;
       panel.id = 20;
       panel.pid = 200;
       panel.layer = 25;
       panel.x = 150, panel.y = 100, panel.width = 30, panel.height = 20;
       panel.fill = Rgb{9, 99, 199};
       world.add_window(panel);
       return mac_desktop(world);
     },
     0xff, false, focus_lost_during_grab},
    {"Windows",
     [](World& world) -> std::unique_ptr<DesktopAdapter> {
       return std::make_unique<windows::Desktop>(std::make_shared<sim::SimWin32System>(world));
     },
     0x00, false,
     // The bitmap read stops one line short, after writing the others.
     [](World& world) { world.failing.insert("GetDIBits"); }},
};

class CaptureMemory : public ::testing::TestWithParam<int> {
 protected:
  CaptureMemory() {
    sim::Window window;
    window.id = kGame;
    window.pid = kGamePid;
    window.title = "MapleStory";
    window.x = 100, window.y = 50, window.width = 400, window.height = 300;
    world.add_window(window);
    world.bring_to_front(kGame);
    adapter = platform().make(world);
  }

  const Platform& platform() const { return kPlatforms[GetParam()]; }

  // Paints the game window: a colour of its own for every row, from `seed`.
  void paint(int seed, int width = 400, int height = 300) {
    sim::Window& w = *world.find(kGame);
    w.width = width;
    w.height = height;
    w.image = sim::Image(width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) w.image.set(x, y, Rgb{seed, y % 256, (x + seed) % 256});
  }

  // The frame's bytes, exactly as the screen shows the window now.
  void expect_shows_screen(const ScreenFrame& f, int left, int top) {
    std::string want;
    for (int y = 0; y < f.height(); ++y) {
      for (int x = 0; x < f.width(); ++x) {
        const Rgb c = world.screen_pixel(left + x, top + y);
        want += {static_cast<char>(c.b), static_cast<char>(c.g), static_cast<char>(c.r),
                 static_cast<char>(platform().fourth)};
      }
    }
    EXPECT_TRUE(f.bgra() == want) << platform().name << " frame differs from the screen";
  }

  World world;
  const WindowIdentity game{kGame, kGamePid};
  std::unique_ptr<DesktopAdapter> adapter;
};

TEST_P(CaptureMemory, AFrameAfterAFailedCaptureOfTheSameSizeShowsOnlyItsOwnScreen) {
  paint(1);
  const void* memory = nullptr;
  {
    ScreenFrame first = adapter->frame(game);
    memory = first.bgra().data();
    expect_shows_screen(first, 100, 50);
  }
  paint(2);
  platform().break_capture(world);
  EXPECT_THROW(adapter->frame(game), Error);
  world.reactions.clear();
  world.failing.clear();
  // The focus back, leaving the order of the windows as it is.
  world.front_pid = kGamePid;
  world.foreground_window = kGame;

  paint(3);
  ScreenFrame third = adapter->frame(game);
  if (platform().holds_window) {
    EXPECT_EQ(static_cast<const void*>(third.bgra().data()), world.find(kGame)->image.data());
  } else {
    // The memory of the first frame, so the test shows what it means to.
    EXPECT_EQ(static_cast<const void*>(third.bgra().data()), memory);
  }
  expect_shows_screen(third, 100, 50);
}

TEST_P(CaptureMemory, ASmallerWindowAfterALargerOneShowsNothingOfIt) {
  paint(4);
  { ScreenFrame large = adapter->frame(game); }
  paint(5, 250, 120);
  ScreenFrame small = adapter->frame(game);
  ASSERT_EQ(small.width(), 250);
  ASSERT_EQ(small.height(), 120);
  EXPECT_EQ(small.bgra().size(), 250u * 120u * 4u);
  expect_shows_screen(small, 100, 50);
  // And back to the larger size.
  paint(6);
  expect_shows_screen(adapter->frame(game), 100, 50);
}

TEST_P(CaptureMemory, TwoFramesAliveAtOnceKeepTheirOwnPixels) {
  paint(7);
  ScreenFrame before = adapter->frame(game);
  // Drawn over in place, then replaced: neither reaches a frame already made.
  world.find(kGame)->image.set(0, 0, Rgb{1, 1, 1});
  world.find(kGame)->image.set(399, 299, Rgb{2, 2, 2});
  ScreenFrame drawn = adapter->frame(game);
  expect_shows_screen(drawn, 100, 50);
  paint(8);
  ScreenFrame after = adapter->frame(game);
  EXPECT_NE(static_cast<const void*>(before.bgra().data()), static_cast<const void*>(after.bgra().data()));
  expect_shows_screen(after, 100, 50);
  paint(7);
  expect_shows_screen(before, 100, 50);
  // A patch taken meanwhile touches neither.
  adapter->patch({300, 200});
  expect_shows_screen(before, 100, 50);
}

INSTANTIATE_TEST_SUITE_P(Adapters, CaptureMemory, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(kPlatforms[info.param].name);
                         });

}  // namespace
}  // namespace corv::desktop

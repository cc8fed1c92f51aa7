#include "desktop/sim/mac_sim.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <vector>

#include "core/errors.h"

namespace corv::desktop::sim {
namespace {

using namespace macos;

Window win(std::int64_t id, std::int64_t pid, double x, double y, double w, double h) {
  Window out;
  out.id = id;
  out.pid = pid;
  out.x = x;
  out.y = y;
  out.width = w;
  out.height = h;
  return out;
}

// The grab's pixels as packed rows.
std::string bytes(const GrabbedImage& g) {
  std::string out;
  const auto row = static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.channels);
  for (int y = 0; y < g.height; ++y) {
    out.append(reinterpret_cast<const char*>(g.pixels.get()) + static_cast<std::size_t>(y) * g.row_bytes, row);
  }
  return out;
}

// Whether the grab reads straight out of the window's own image.
bool views(const GrabbedImage& g, const Window& w) {
  const unsigned char* begin = w.image.data();
  const unsigned char* end =
      begin + static_cast<std::size_t>(w.image.width) * static_cast<std::size_t>(w.image.height) * 4;
  return begin && g.pixels.get() >= begin && g.pixels.get() < end;
}

TEST(MacSim, WindowListHoldsOnScreenTopLevelWindowsFrontToBack) {
  World world;
  world.add_window(win(1, 10, 0, 0, 10, 10));
  Window child = win(2, 10, 0, 0, 5, 5);
  child.parent = 1;
  world.add_window(child);
  Window mini = win(3, 10, 0, 0, 5, 5);
  mini.minimized = true;
  world.add_window(mini);
  Window layered = win(4, 11, 1.5, 2.5, 3.25, 4);
  layered.layer = 25;
  layered.alpha = 0.5;
  layered.title = "Überlay";
  world.add_window(layered);
  MacSim sim(world);
  auto list = sim.CGWindowListCopyWindowInfo(kCGWindowListOptionOnScreenOnly, kCGNullWindowID);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  const CGWindowInfo& top = (*list)[0];
  EXPECT_EQ(top.kCGWindowNumber, 4);
  EXPECT_EQ(top.kCGWindowOwnerPID, 11);
  EXPECT_EQ(top.kCGWindowLayer, 25);
  EXPECT_EQ(top.kCGWindowAlpha, 0.5);
  EXPECT_EQ(top.kCGWindowName, "Überlay");
  EXPECT_EQ(top.kCGWindowBounds->X, 1.5);
  EXPECT_EQ(top.kCGWindowBounds->Height, 4);
  EXPECT_EQ((*list)[1].kCGWindowNumber, 1);

  world.failing.insert("CGWindowListCopyWindowInfo");
  EXPECT_FALSE(sim.CGWindowListCopyWindowInfo(kCGWindowListOptionOnScreenOnly, kCGNullWindowID));
}

TEST(MacSim, ActivationRaisesTheProcessesFrontWindowUnlessTheWorldRefuses) {
  World world;
  world.add_window(win(1, 10, 0, 0, 10, 10));
  world.add_window(win(2, 20, 0, 0, 10, 10));
  world.front_pid = 20;
  MacSim sim(world);
  auto app = sim.runningApplicationWithProcessIdentifier(10);
  ASSERT_TRUE(app);
  EXPECT_FALSE(sim.runningApplicationWithProcessIdentifier(30));

  world.grant_activation = false;
  EXPECT_FALSE(sim.activateWithOptions(*app, NSApplicationActivateIgnoringOtherApps));
  EXPECT_EQ(world.front_pid, 20);
  world.grant_activation = true;
  EXPECT_TRUE(sim.activateWithOptions(*app, NSApplicationActivateIgnoringOtherApps));
  EXPECT_EQ(world.front_pid, 10);
  EXPECT_EQ(world.windows.front().id, 1);
  ASSERT_EQ(world.events.size(), 2u);
  EXPECT_EQ(world.events[1].kind, "activate");
  EXPECT_EQ(world.events[1].target, 10);
}

TEST(MacSim, PostedKeysAndButtonsChangeTheWorldAndRunItsReactions) {
  World world;
  MacSim sim(world);
  std::vector<std::string> seen;
  world.reactions.push_back([&](World& w, const Event& e) {
    seen.push_back(e.kind);
    // The world answers input: a window appears after the click.
    if (e.kind == "mouse_up") w.add_window(win(9, 90, 0, 0, 1, 1));
  });
  auto down = sim.CGEventCreateKeyboardEvent(59, true);
  sim.CGEventPost(kCGHIDEventTap, *down);
  EXPECT_TRUE(sim.CGEventSourceKeyState(kCGEventSourceStateCombinedSessionState, 59));
  auto up = sim.CGEventCreateKeyboardEvent(59, false);
  sim.CGEventPost(kCGHIDEventTap, *up);
  EXPECT_FALSE(sim.CGEventSourceKeyState(kCGEventSourceStateCombinedSessionState, 59));

  auto click = sim.CGEventCreateMouseEvent(kCGEventLeftMouseUp, {7.5, 8}, kCGMouseButtonLeft);
  sim.CGEventPost(kCGHIDEventTap, *click);
  EXPECT_EQ(world.cursor_x, 7.5);
  EXPECT_NE(world.find(9), nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"key_down", "key_up", "mouse_up"}));

  world.failing.insert("CGEventPost");
  EXPECT_THROW(sim.CGEventPost(kCGHIDEventTap, *click), OsError);
  EXPECT_EQ(world.events.size(), 3u);
}

TEST(MacSim, NewEventsCarryTheModifiersHeldWhenTheyAreMade) {
  // As on a real system, so an adapter that posts without setting the flags
  // itself would hand the user's held keys to the game.
  World world;
  MacSim sim(world);
  world.mac_down = {56, 62, 58};  // left Shift, right Control, left Option
  const std::int64_t held =
      static_cast<std::int64_t>(kCGEventFlagMaskShift | kCGEventFlagMaskControl | kCGEventFlagMaskAlternate);
  auto key = sim.CGEventCreateKeyboardEvent(0, true);
  auto button = sim.CGEventCreateMouseEvent(kCGEventLeftMouseDown, {1, 1}, kCGMouseButtonLeft);
  world.mac_down.clear();
  sim.CGEventPost(kCGHIDEventTap, *key);
  sim.CGEventPost(kCGHIDEventTap, *button);
  auto plain = sim.CGEventCreateKeyboardEvent(0, false);
  sim.CGEventPost(kCGHIDEventTap, *plain);
  ASSERT_EQ(world.events.size(), 3u);
  EXPECT_EQ(world.events[0].flags, held);
  EXPECT_EQ(world.events[1].flags, held);
  EXPECT_EQ(world.events[2].flags, 0);
}

TEST(MacSim, GrabComposesTheScreenAtTheBackingScale) {
  World world;
  Window w = win(1, 10, 1, 0, 2, 1);
  w.fill = Rgb{1, 2, 3};
  world.add_window(w);
  MacSim sim(world);
  GrabbedImage one = sim.grab(0, 0, 3, 1);
  EXPECT_EQ(one.width, 3);
  EXPECT_EQ(bytes(one), std::string("\x10\x10\x10\xff\x03\x02\x01\xff\x03\x02\x01\xff", 12));
  world.backing_scale = 2;
  GrabbedImage two = sim.grab(0, 0, 3, 1);
  EXPECT_EQ(two.width, 6);
  EXPECT_EQ(two.height, 2);
  EXPECT_EQ(bytes(two).substr(8, 4), std::string("\x03\x02\x01\xff", 4));       // subpixel (2, 0)
  EXPECT_EQ(bytes(two).substr(24 + 4, 4), std::string("\x10\x10\x10\xff", 4));  // (1, 1)
  world.failing.insert("grab");
  EXPECT_THROW(sim.grab(0, 0, 3, 1), OsError);
}

// Raw engine output only, so every platform draws the same worlds.
struct Draw {
  std::mt19937 engine;
  int below(int n) { return static_cast<int>(engine() % static_cast<unsigned>(n)); }
  int between(int lo, int hi) { return lo + below(hi - lo + 1); }
  Rgb colour() { return {below(256), below(256), below(256)}; }
  // Whole, half, quarter and odd fractions: the edges a sample can straddle.
  double coordinate(int lo, int hi) {
    static constexpr double kFractions[] = {0, 0, 0.5, 0.25, 0.75, 0.6, 0.125, 0.999};
    return between(lo, hi) + kFractions[below(8)];
  }
};

World random_world(Draw& d) {
  World world;
  world.background = d.colour();
  const int count = d.below(9);
  for (int i = 0; i < count; ++i) {
    Window w =
        win(i + 1, 100 + i, d.coordinate(-30, 50), d.coordinate(-30, 50), d.coordinate(-2, 45), d.coordinate(-2, 45));
    w.fill = d.colour();
    static constexpr double kAlphas[] = {1, 1, 1, 1, 1, 0.5, 0, -0.25};
    w.alpha = kAlphas[d.below(8)];
    w.minimized = d.below(12) == 0;
    w.hidden = d.below(12) == 0;
    if (d.below(12) == 0) w.parent = 1;
    // Images smaller than, like, or larger than the window, or none.
    if (d.below(5) != 0) {
      w.image = Image(d.below(50), d.below(50));
      for (int y = 0; y < w.image.height; ++y)
        for (int x = 0; x < w.image.width; ++x) w.image.set(x, y, d.colour());
    }
    world.add_window(std::move(w));
  }
  return world;
}

TEST(MacSim, GrabShowsWhatEachSamplePointShowsOnRandomWorlds) {
  for (unsigned seed = 1; seed <= 1000; ++seed) {
    Draw d{std::mt19937(seed)};
    World world = random_world(d);
    world.backing_scale = 1 + d.below(3);
    MacSim sim(world);
    // Boxes reach off every edge of the windows and of the main display.
    const int left = d.between(-40, 60);
    const int top = d.between(-40, 60);
    const int right = left + d.between(1, 50);
    const int bottom = top + d.between(1, 50);
    const GrabbedImage got = sim.grab(left, top, right, bottom);
    const int scale = world.backing_scale;
    ASSERT_EQ(got.width, (right - left) * scale);
    ASSERT_EQ(got.height, (bottom - top) * scale);
    ASSERT_EQ(got.channels, 4);
    ASSERT_EQ(got.order, ChannelOrder::bgr);
    std::string want;
    for (int py = 0; py < got.height; ++py) {
      for (int px = 0; px < got.width; ++px) {
        const Rgb c = world.screen_pixel_at(left + (px + 0.5) / scale, top + (py + 0.5) / scale);
        want += {static_cast<char>(c.b), static_cast<char>(c.g), static_cast<char>(c.r), '\xff'};
      }
    }
    ASSERT_EQ(bytes(got), want) << "seed " << seed;
  }
}

// Boxes inside one large window's image, with smaller windows in front of it
// now and then: the grab is a view into the image exactly when nothing else
// shows, and shows the same pixels either way.
TEST(MacSim, GrabOfOneImageAloneIsAViewAndShowsTheSame) {
  int viewed = 0;
  int composed = 0;
  for (unsigned seed = 1; seed <= 400; ++seed) {
    Draw d{std::mt19937(seed)};
    World world = random_world(d);
    Window big = win(50, 500, d.coordinate(-10, 10), d.coordinate(-10, 10), 80, 70);
    big.fill = d.colour();
    big.image = Image(d.between(60, 80), d.between(50, 70));
    for (int y = 0; y < big.image.height; ++y)
      for (int x = 0; x < big.image.width; ++x) big.image.set(x, y, d.colour());
    // In front of everything, or somewhere among the others.
    const auto at =
        static_cast<std::ptrdiff_t>(d.below(2) == 0 ? 0 : d.below(static_cast<int>(world.windows.size()) + 1));
    world.windows.insert(world.windows.begin() + at, big);
    MacSim sim(world);
    const int left = d.between(-12, 40);
    const int top = d.between(-12, 40);
    const int right = left + d.between(1, 40);
    const int bottom = top + d.between(1, 40);
    const GrabbedImage got = sim.grab(left, top, right, bottom);
    std::string want;
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) {
        const Rgb c = world.screen_pixel(x, y);
        want += {static_cast<char>(c.b), static_cast<char>(c.g), static_cast<char>(c.r), '\xff'};
      }
    }
    ASSERT_EQ(bytes(got), want) << "seed " << seed;
    const Window& shown = *world.find(50);
    // Only the composed block is the system's to write again.
    EXPECT_EQ(got.recycled, !views(got, shown)) << "seed " << seed;
    if (views(got, shown)) {
      ++viewed;
      EXPECT_EQ(world.sole_image_over(left, top, right - left, bottom - top), &shown);
    } else {
      ++composed;
    }
  }
  // Both ways were taken often enough to mean something.
  EXPECT_GT(viewed, 60);
  EXPECT_GT(composed, 60);
}

TEST(SimImage, HoldsBlueFirstAndCopiesSharePixelsUntilOneIsWritten) {
  Image a = Image::from_bgra(2, 1, std::vector<unsigned char>{1, 2, 3, 255, 4, 5, 6, 255});
  EXPECT_EQ(a.at(1, 0), (Rgb{6, 5, 4}));
  Image b = a;
  EXPECT_EQ(b.data(), a.data());
  b.set(0, 0, Rgb{7, 8, 9});
  EXPECT_EQ(a.at(0, 0), (Rgb{3, 2, 1}));
  EXPECT_EQ(b.at(0, 0), (Rgb{7, 8, 9}));
  EXPECT_EQ(std::vector<unsigned char>(b.data(), b.data() + 8),
            (std::vector<unsigned char>{9, 8, 7, 255, 4, 5, 6, 255}));
  const Image filled(1, 1, Rgb{1, 2, 3});
  EXPECT_EQ(std::vector<unsigned char>(filled.data(), filled.data() + 4), (std::vector<unsigned char>{3, 2, 1, 255}));
  EXPECT_THROW(Image::from_bgra(2, 2, std::vector<unsigned char>(12)), std::logic_error);
}

TEST(MacSim, AViewStaysAsGrabbedWhileTheWindowIsRedrawn) {
  World world;
  Window w = win(1, 10, 0, 0, 20, 10);
  w.image = Image(20, 10, Rgb{1, 2, 3});
  world.add_window(w);
  MacSim sim(world);
  const GrabbedImage held = sim.grab(2, 2, 6, 4);
  ASSERT_TRUE(views(held, *world.find(1)));
  world.find(1)->image.set(3, 2, Rgb{9, 9, 9});
  world.find(1)->image = Image(20, 10, Rgb{7, 7, 7});
  std::string want;
  for (int i = 0; i < 8; ++i) want += std::string("\x03\x02\x01\xff", 4);
  EXPECT_EQ(bytes(held), want);
  EXPECT_EQ(bytes(sim.grab(2, 2, 4, 3)), std::string("\x07\x07\x07\xff\x07\x07\x07\xff", 8));
}

}  // namespace
}  // namespace corv::desktop::sim

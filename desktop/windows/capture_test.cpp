#include <gtest/gtest.h>

#include "desktop/windows/sim_desktop_testing.h"

namespace corv::desktop::windows {
namespace {

using testing::error_of;
using testing::kGame;
using testing::kOther;
using Capture = testing::SimDesktop;

// Handles count from 2: the first is the stock bitmap of every new context.
const std::vector<std::string> kFullLedger = {"GetDC dc2",
                                              "CreateCompatibleDC dc3",
                                              "CreateCompatibleBitmap bmp4",
                                              "SelectObject dc3 bmp4",
                                              "SelectObject dc3 stock",
                                              "DeleteObject bmp4",
                                              "DeleteDC dc3",
                                              "ReleaseDC dc2"};

TEST_F(Capture, RegionBytesComeTopRowFirst) {
  // Negative origins are screen points like any other.
  sim::Window w;
  w.id = 0x99;
  w.x = -3, w.y = -2, w.width = 3, w.height = 2;
  w.image = sim::Image(3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) w.image.set(x, y, Rgb{10 * x + 1, 100 + y, 200 + x + y});
  world.add_window(w);

  const ScreenFrame f = desk.region(-3, -2, 3, 2);
  ASSERT_EQ(f.width(), 3);
  ASSERT_EQ(f.height(), 2);
  const std::string expected(
      "\xC8\x64\x01\x00\xC9\x64\x0B\x00\xCA\x64\x15\x00"
      "\xC9\x65\x01\x00\xCA\x65\x0B\x00\xCB\x65\x15\x00",
      24);
  EXPECT_EQ(f.bgra(), expected);
  EXPECT_EQ(sys->ledger, kFullLedger);
  EXPECT_TRUE(sys->live_handles().empty());
}

TEST_F(Capture, RegionSizeIsCheckedBeforeAnyCall) {
  for (const auto& size : {std::pair{0, 1}, {4097, 1}, {1, 0}, {1, 2305}, {-5, 10}}) {
    const int w = size.first, h = size.second;  // captured below: no structured binding
    EXPECT_EQ(error_of<ValueError>([&] { desk.region(0, 0, w, h); }), kUnsupportedRegion) << w << "x" << h;
  }
  EXPECT_EQ(sys->calls("GetDC"), 0);
  EXPECT_EQ(desk.region(7, 7, 1, 1).bgra().size(), 4u);
  EXPECT_EQ(desk.region(0, 0, 4096, 2304).bgra().size(), 4096u * 2304u * 4u);
  EXPECT_TRUE(sys->live_handles().empty());
}

TEST_F(Capture, EveryFailureReleasesWhatItTookInOrder) {
  struct Case {
    const char* call;
    const char* text;
    std::vector<std::string> ledger;
  };
  const Case cases[] = {
      {"GetDC", kCaptureUnavailable, {"GetDC failed"}},
      {"CreateCompatibleDC",
       kCaptureAllocation,
       {"GetDC dc2", "CreateCompatibleDC failed", "CreateCompatibleBitmap bmp3", "DeleteObject bmp3", "ReleaseDC dc2"}},
      {"CreateCompatibleBitmap",
       kCaptureAllocation,
       {"GetDC dc2", "CreateCompatibleDC dc3", "CreateCompatibleBitmap failed", "DeleteDC dc3", "ReleaseDC dc2"}},
      {"BitBlt", kScreenUnreadable, kFullLedger},
      {"GetDIBits", kCaptureUndecodable, kFullLedger},  // one scan line short
  };
  for (const Case& c : cases) {
    sim::World w;
    auto s = std::make_shared<sim::SimWin32System>(w);
    Desktop d(s);
    w.failing.insert(c.call);
    EXPECT_EQ(error_of<OsError>([&] { d.region(0, 0, 3, 2); }), c.text) << c.call;
    EXPECT_EQ(s->ledger, c.ledger) << c.call;
    EXPECT_TRUE(s->live_handles().empty()) << c.call;
  }
}

TEST_F(Capture, FrameIsTheWholeWindowWhileItStaysInFront) {
  world.find(kGame)->image = sim::Image(400, 300, Rgb{1, 2, 3});
  world.find(kGame)->image.set(399, 0, Rgb{9, 8, 7});
  const ScreenFrame f = desk.frame(game);
  EXPECT_EQ(f.width(), 400);
  EXPECT_EQ(f.height(), 300);
  EXPECT_EQ(f.pixel(0, 0), (Rgb{1, 2, 3}));
  EXPECT_EQ(f.pixel(399, 0), (Rgb{9, 8, 7}));

  bring_other_forward();
  EXPECT_EQ(error_of<ValueError>([&] { desk.frame(game); }), kFrameNeedsFocus);
  EXPECT_EQ(sys->calls("GetWindowRect"), 1);
}

TEST_F(Capture, FrameFocusLostDuringTheCaptureIsAValueError) {
  struct Thief : sim::SimWin32System {
    using SimWin32System::SimWin32System;
    sim::World* world = nullptr;
    int GetDIBits(HDC dc, HBITMAP b, UINT s, UINT n, void* bits, BitmapHeader* h, UINT u) override {
      world->foreground_window = kOther;
      return SimWin32System::GetDIBits(dc, b, s, n, bits, h, u);
    }
  };
  auto thief = std::make_shared<Thief>(world);
  thief->world = &world;
  Desktop d(thief);
  EXPECT_EQ(error_of<ValueError>([&] { d.frame(game); }), kFrameLostFocus);
  EXPECT_TRUE(thief->live_handles().empty());
}

TEST_F(Capture, FrameWindowSizeBounds) {
  struct Case {
    double width, height;
    bool accepted;
  };
  for (const Case& c : {Case{99, 100, false}, Case{100, 2305, false}, Case{4097, 100, false}, Case{100, 100, true},
                        Case{4096, 2304, true}}) {
    sim::Window& w = *world.find(kGame);
    w.width = c.width;
    w.height = c.height;
    const int captures = sys->calls("GetDC");
    if (c.accepted) {
      EXPECT_EQ(desk.frame(game).width(), static_cast<int>(c.width));
    } else {
      EXPECT_EQ(error_of<ValueError>([&] { desk.frame(game); }), kFrameWindowSize) << c.width;
      EXPECT_EQ(sys->calls("GetDC"), captures) << "nothing captured";
    }
  }
  world.failing.insert("GetWindowRect");
  EXPECT_EQ(error_of<OsError>([&] { desk.frame(game); }), kWindowBoundsUnreadable);
}

TEST_F(Capture, PatchSamplesTheGridAroundThePoint) {
  sim::Window& w = *world.find(kGame);
  w.image = sim::Image(400, 300);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) w.image.set(x, y, Rgb{x % 256, y % 256, (x + y) % 256});

  const Point c{300, 200};
  const PatchSample p = desk.patch(c);
  std::size_t i = 0;
  for (int dy : {-9, -3, 3, 9})
    for (int dx = -55; dx <= 55; dx += 10) EXPECT_EQ(p[i++], world.screen_pixel(c.x + dx, c.y + dy));
  EXPECT_EQ(p.front(), world.screen_pixel(245, 191));
  EXPECT_EQ(p.back(), world.screen_pixel(355, 209));
}

}  // namespace
}  // namespace corv::desktop::windows

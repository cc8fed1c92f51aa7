// The adapter's screen capture on a real gdi32: the pixels the test window
// painted come back exactly, and the real detectors find its dialogs.
#include <gtest/gtest.h>

#include "core/errors.h"
#include "recognition/owner_store.h"
#include "recognition/shop_dialog.h"
#include "testkit/wine/wine_fixture.h"

#include <windows.h>

namespace corv::desktop::windows::wine {
namespace {

// The screen pixels of `shown`, captured at (left, top), that differ from
// what `expected` says the screen point shows.
template <class Expected>
int differing(const ScreenFrame& shown, int left, int top, Expected expected) {
  int n = 0;
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) n += shown.pixel(x, y) != expected(left + x, top + y);
  }
  return n;
}

Rgb game_pixel(const GameScene& scene, int screen_x, int screen_y) {
  return scene.canvas.at(screen_x - kGameRect.left, screen_y - kGameRect.top);
}

using Capture = WineDesktop;

TEST_F(Capture, FrameIsTheWholeWindowAsPaintedAndTheDetectorsFindItsDialogs) {
  const GameScene scene = game_scene();
  const ScreenFrame f = desk.frame(game());
  ASSERT_EQ(f.width(), kGameRect.width());
  ASSERT_EQ(f.height(), kGameRect.height());
  ASSERT_EQ(f.bgra().size(), static_cast<std::size_t>(f.width() * f.height() * 4));
  EXPECT_EQ(differing(f, kGameRect.left, kGameRect.top, [&](int x, int y) { return game_pixel(scene, x, y); }), 0);

  const recognition::ShopDialogMatch dialog = recognition::detect_shop_dialog(f);
  EXPECT_EQ(dialog.kind, recognition::DialogKind::name);
  EXPECT_EQ(dialog.header, scene.dialog.header);
  EXPECT_EQ(dialog.ok, scene.dialog.ok);
  EXPECT_EQ(dialog.field, scene.dialog.field);
  const recognition::OwnerStoreMatch store = recognition::detect_owner_store(f);
  EXPECT_EQ(store.button, scene.store.button_center);
  EXPECT_EQ(store.sold, scene.store.sold);
}

TEST_F(Capture, RegionIsAnyScreenRectangleTopRowFirst) {
  const GameScene scene = game_scene();
  const Point at{kGameRect.left + scene.dialog.ok.x, kGameRect.top + scene.dialog.ok.y};
  const ScreenFrame small = desk.region(at.x, at.y, 3, 2);
  ASSERT_EQ(small.bgra().size(), 24u);
  for (int i = 0; i < 6; ++i) {
    const Rgb want = game_pixel(scene, at.x + i % 3, at.y + i / 3);
    const auto* px = reinterpret_cast<const unsigned char*>(small.bgra().data()) + i * 4;
    EXPECT_EQ((Rgb{px[2], px[1], px[0]}), want) << i;
  }
  const ScreenFrame one = desk.region(at.x, at.y, 1, 1);
  EXPECT_EQ(one.pixel(0, 0), game_pixel(scene, at.x, at.y));

  // The dialog alone, and the game's edge with the desktop beside it.
  const recognition::PanelBox b = scene.dialog.bounds;
  const ScreenFrame part = desk.region(kGameRect.left + b.left, kGameRect.top + b.top, b.width, b.height);
  EXPECT_EQ(differing(part, kGameRect.left + b.left, kGameRect.top + b.top,
                      [&](int x, int y) { return game_pixel(scene, x, y); }),
            0);
  const ScreenFrame edge = desk.region(kGameRect.left - 10, kGameRect.top, 20, 5);
  EXPECT_EQ(edge.pixel(10, 0), game_pixel(scene, kGameRect.left, kGameRect.top));
}

TEST_F(Capture, RegionTakesAnyPositionButOnlySupportedSizes) {
  // Off the screen to the top left, and the largest size: both captured.
  const ScreenFrame largest = desk.region(-100, -50, kMaxCaptureWidth, kMaxCaptureHeight);
  EXPECT_EQ(largest.width(), kMaxCaptureWidth);
  EXPECT_EQ(largest.height(), kMaxCaptureHeight);
  EXPECT_EQ(largest.bgra().size(), std::size_t{kMaxCaptureWidth} * kMaxCaptureHeight * 4);
  // Windows copies the part of such a rectangle that lies on the screen;
  // Wine copies nothing of a rectangle that reaches past the screen's edge,
  // and the capture is black throughout.
  const int differing_from_black = differing(largest, -100, -50, [](int, int) { return Rgb{0, 0, 0}; });
  EXPECT_EQ(differing_from_black, 0);

  struct Size {
    int width, height;
  };
  for (const Size s :
       {Size{0, 10}, Size{10, 0}, Size{kMaxCaptureWidth + 1, 10}, Size{10, kMaxCaptureHeight + 1}, Size{-1, 10}}) {
    EXPECT_EQ(error_of<ValueError>([&] { desk.region(kGameRect.left, kGameRect.top, s.width, s.height); }),
              kUnsupportedRegion)
        << s.width << "x" << s.height;
  }
}

TEST_F(Capture, PatchSamplesTheScreenAroundAPoint) {
  const GameScene scene = game_scene();
  for (const Point p : {scene.dialog.header, scene.dialog.ok, scene.store.sold}) {
    const PatchSample sample = desk.patch({kGameRect.left + p.x, kGameRect.top + p.y});
    EXPECT_EQ(sample, sample_patch(scene.canvas.frame(), p.x, p.y)) << p.x << "," << p.y;
    EXPECT_EQ(sample.front(), scene.canvas.at(p.x - 55, p.y - 9));
    EXPECT_EQ(sample.back(), scene.canvas.at(p.x + 55, p.y + 9));
  }
}

using CoveredCapture = WineCoveredDesktop;

TEST_F(CoveredCapture, ACoveredCornerShowsTheWindowOnTop) {
  const GameScene scene = game_scene();
  const ScreenFrame f = desk.frame(game());
  const auto on_top = [&](int x, int y) {
    const bool covered = kCoverRect.left <= x && x < kCoverRect.right && kCoverRect.top <= y && y < kCoverRect.bottom;
    return covered ? kCoverFill : game_pixel(scene, x, y);
  };
  EXPECT_EQ(differing(f, kGameRect.left, kGameRect.top, on_top), 0);
  EXPECT_EQ(f.pixel(kGameRect.width() - 1, kGameRect.height() - 1), kCoverFill);
  // Both dialogs lie outside the covered corner and are still found.
  EXPECT_EQ(recognition::detect_shop_dialog(f).ok, scene.dialog.ok);
  EXPECT_EQ(recognition::detect_owner_store(f).button, scene.store.button_center);
}

TEST_F(CoveredCapture, FrameNeedsTheTargetInFrontAndASupportedSize) {
  bring_to_front(cover());
  EXPECT_EQ(error_of<ValueError>([&] { desk.frame(game()); }), kFrameNeedsFocus);
  const ScreenFrame f = desk.frame(cover());
  EXPECT_EQ(f.width(), kCoverRect.width());
  EXPECT_EQ(f.height(), kCoverRect.height());
  EXPECT_EQ(f.pixel(0, 0), kCoverFill);

  const auto resize = [&](int width, int height) {
    ASSERT_TRUE(::SetWindowPos(reinterpret_cast<::HWND>(static_cast<std::uintptr_t>(cover().window)), nullptr, 0, 0,
                               width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));
    ASSERT_EQ(desk.rect(cover().window).width(), width);
  };
  resize(99, 150);
  EXPECT_EQ(error_of<ValueError>([&] { desk.frame(cover()); }), kFrameWindowSize);
  resize(100, 100);
  EXPECT_EQ(desk.frame(cover()).width(), 100);
  resize(kCoverRect.width(), kCoverRect.height());
}

}  // namespace
}  // namespace corv::desktop::windows::wine

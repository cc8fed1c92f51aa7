#include "desktop/types.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "desktop/null_desktop.h"

namespace corv::desktop {
namespace {

ScreenFrame numbered_frame(int w, int h) {
  std::string bytes;
  for (int i = 0; i < w * h; ++i) {
    bytes.push_back(static_cast<char>(i * 4));
    bytes.push_back(static_cast<char>(i * 4 + 1));
    bytes.push_back(static_cast<char>(i * 4 + 2));
    bytes.push_back(static_cast<char>(i * 4 + 3));
  }
  return ScreenFrame(w, h, bytes);
}

TEST(ScreenFrame, PixelReadsRedGreenBlueFromBgra) {
  ScreenFrame one(1, 1, std::string("\x01\x02\x03\x04", 4));
  EXPECT_EQ(one.pixel(0, 0), (Rgb{3, 2, 1}));
  for (auto [x, y] : {std::pair{1, 0}, {0, 1}, {-1, 0}, {0, -1}}) {
    EXPECT_EQ(one.pixel(x, y), (Rgb{0, 0, 0}));
  }
}

TEST(ScreenFrame, EdgesReadBlackAndTheLastPixelReadsTheLastBytes) {
  ScreenFrame f = numbered_frame(5, 3);
  EXPECT_EQ(f.pixel(-1, 0), (Rgb{}));
  EXPECT_EQ(f.pixel(0, -1), (Rgb{}));
  EXPECT_EQ(f.pixel(5, 0), (Rgb{}));
  EXPECT_EQ(f.pixel(0, 3), (Rgb{}));
  // Last pixel index 14: bytes 56..59 are blue 56, green 57, red 58.
  EXPECT_EQ(f.pixel(4, 2), (Rgb{58, 57, 56}));
  // Row-major: (1, 1) is pixel 6.
  EXPECT_EQ(f.pixel(1, 1), (Rgb{26, 25, 24}));
}

TEST(PatchSample, GridOrderAndExtents) {
  // Each pixel's red is its column, green its row.
  std::string bytes;
  for (int y = 0; y < kPatchHeight; ++y)
    for (int x = 0; x < kPatchWidth; ++x) bytes += {0, static_cast<char>(y), static_cast<char>(x), 0};
  ScreenFrame f(kPatchWidth, kPatchHeight, bytes);
  PatchSample s = sample_patch(f, 55, 9);
  ASSERT_EQ(s.size(), 48u);
  EXPECT_EQ(s.front(), (Rgb{0, 0, 0}));
  EXPECT_EQ(s[1], (Rgb{10, 0, 0}));
  EXPECT_EQ(s[11], (Rgb{110, 0, 0}));
  EXPECT_EQ(s[12], (Rgb{0, 6, 0}));
  EXPECT_EQ(s[24], (Rgb{0, 12, 0}));
  EXPECT_EQ(s.back(), (Rgb{110, 18, 0}));
}

TEST(NullDesktop, AnswersHarmlesslyAndCountsInput) {
  NullDesktop d;
  EXPECT_FALSE(d.foreground().has_value());
  EXPECT_FALSE(d.identity(1).has_value());
  EXPECT_FALSE(d.owner({1, 1}).has_value());
  EXPECT_EQ(d.input_calls(), 0);
  ScreenFrame f = d.region(5, 5, 3, 2);
  EXPECT_EQ(f.width(), 3);
  EXPECT_EQ(f.bgra().size(), 24u);
  EXPECT_THROW(d.region(0, 0, 0, 1), ValueError);
  EXPECT_THROW(d.region(0, 0, 4097, 1), ValueError);
  EXPECT_THROW(d.request_permissions(), TypeError);
  d.click({1, 1}, {1, 1});
  d.pickup_key(false, {1, 1}, [] { return true; });
  EXPECT_EQ(d.input_calls(), 2);
}

}  // namespace
}  // namespace corv::desktop

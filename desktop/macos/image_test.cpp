#include "desktop/macos/image.h"

#include <gtest/gtest.h>

#include <random>

namespace corv::desktop::macos {
namespace {

// Pixel i of a w x h image holds (i, i, i, i) in every channel but alpha,
// which holds 100 + i, so any mix-up shows.
RgbaImage numbered(int w, int h) {
  RgbaImage img{w, h, {}};
  for (int i = 0; i < w * h; ++i) img.rgba += {char(i), char(i + 1), char(i + 2), char(100 + i)};
  return img;
}

int source_index(const RgbaImage& img, int x, int y) {
  return static_cast<unsigned char>(img.rgba[(static_cast<std::size_t>(y) * img.width + x) * 4]);
}

TEST(ImageResize, NearestTakesTheSourcePixelUnderEachTargetCentre) {
  struct Case {
    int sw, sh, tw, th;
    std::vector<int> cols, rows;  // expected source column per target column, row per row
  };
  const Case cases[] = {
      {4, 2, 2, 1, {1, 3}, {1}},          // 2:1
      {3, 3, 2, 2, {0, 2}, {0, 2}},       // 1.5:1
      {2, 1, 5, 1, {0, 0, 1, 1, 1}, {0}},  // enlarging
      {5, 4, 3, 4, {0, 2, 4}, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    RgbaImage src = numbered(c.sw, c.sh);
    RgbaImage out = resize_nearest(src, c.tw, c.th);
    ASSERT_EQ(out.rgba.size(), static_cast<std::size_t>(c.tw * c.th * 4));
    for (int y = 0; y < c.th; ++y)
      for (int x = 0; x < c.tw; ++x)
        EXPECT_EQ(source_index(out, x, y), c.rows[y] * c.sw + c.cols[x]) << c.sw << "->" << c.tw;
  }
}

TEST(ImageConvert, RgbGainsOpaqueAlphaAndBgraSwapsRedAndBlue) {
  GrabbedImage rgb{2, 1, 3, std::string("\x01\x02\x03\x04\x05\x06", 6)};
  ASSERT_TRUE(well_formed(rgb));
  RgbaImage rgba = to_rgba(rgb);
  EXPECT_EQ(rgba.rgba, std::string("\x01\x02\x03\xff\x04\x05\x06\xff", 8));
  EXPECT_EQ(to_bgra(rgba), std::string("\x03\x02\x01\xff\x06\x05\x04\xff", 8));

  for (GrabbedImage bad : {GrabbedImage{2, 1, 3, "12345"}, GrabbedImage{0, 1, 4, ""},
                           GrabbedImage{1, 1, 2, "12"}, GrabbedImage{-1, -1, 4, "1234"}}) {
    EXPECT_FALSE(well_formed(bad));
  }
}

TEST(ImageFrameBytes, OnePassMatchesTheStepsOnRandomGrabs) {
  for (unsigned seed = 1; seed <= 200; ++seed) {
    std::mt19937 engine(seed);
    auto below = [&](int n) { return static_cast<int>(engine() % static_cast<unsigned>(n)); };
    GrabbedImage grab{1 + below(40), 1 + below(40), below(2) == 0 ? 3 : 4, {}};
    for (int i = 0; i < grab.width * grab.height * grab.channels; ++i) grab.pixels += static_cast<char>(below(256));
    // Same size (kept as it is), 2:1 and other shrinks, and enlargements.
    int width = grab.width;
    int height = grab.height;
    if (below(3) != 0) {
      width = 1 + below(40);
      height = 1 + below(40);
    } else if (below(2) == 0) {
      width = (grab.width + 1) / 2;
      height = (grab.height + 1) / 2;
    }
    RgbaImage steps = to_rgba(grab);
    if (steps.width != width || steps.height != height) steps = resize_nearest(steps, width, height);
    ASSERT_EQ(frame_bytes(grab, width, height), to_bgra(steps)) << "seed " << seed;
  }
}

}  // namespace
}  // namespace corv::desktop::macos

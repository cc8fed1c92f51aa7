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
      {4, 2, 2, 1, {1, 3}, {1}},           // 2:1
      {3, 3, 2, 2, {0, 2}, {0, 2}},        // 1.5:1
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

std::string bytes_of(const FrameBytes& b) { return std::string(b.view()); }

TEST(ImageConvert, RgbGainsOpaqueAlphaAndBgraSwapsRedAndBlue) {
  GrabbedImage rgb = packed_grab(2, 1, 3, std::string("\x01\x02\x03\x04\x05\x06", 6));
  ASSERT_TRUE(well_formed(rgb));
  RgbaImage rgba = to_rgba(rgb);
  EXPECT_EQ(rgba.rgba, std::string("\x01\x02\x03\xff\x04\x05\x06\xff", 8));
  EXPECT_EQ(to_bgra(rgba), std::string("\x03\x02\x01\xff\x06\x05\x04\xff", 8));

  GrabbedImage short_rows = packed_grab(2, 2, 4, std::string(16, 'x'));
  short_rows.row_bytes = 7;  // shorter than a row of pixels
  GrabbedImage no_pixels = packed_grab(1, 1, 4, "1234");
  no_pixels.pixels.reset();
  for (const GrabbedImage& bad : {packed_grab(2, 1, 3, "12345"), packed_grab(0, 1, 4, ""), packed_grab(1, 1, 2, "12"),
                                  packed_grab(-1, -1, 4, "1234"), short_rows, no_pixels}) {
    EXPECT_FALSE(well_formed(bad));
  }
  // Padded rows need a whole stride for every row but the last.
  GrabbedImage padded = packed_grab(2, 2, 4, std::string(12 + 8, 'x'));
  padded.row_bytes = 12;
  EXPECT_TRUE(well_formed(padded));
  padded.size -= 1;
  EXPECT_FALSE(well_formed(padded));
}

// Random grabs of every shape the system may hand out: RGB or RGBA, padded
// rows or a box inside a larger image, at the requested size (copied
// straight across, including widths that end mid-block of the wide copy) or
// at another (resampled).
TEST(ImageFrameBytes, OnePassMatchesTheStepsOnRandomGrabs) {
  for (unsigned seed = 1; seed <= 400; ++seed) {
    std::mt19937 engine(seed);
    auto below = [&](int n) { return static_cast<int>(engine() % static_cast<unsigned>(n)); };
    const int width = 1 + below(40);
    const int height = 1 + below(40);
    const int channels = below(2) == 0 ? 3 : 4;
    const int pad = below(3) == 0 ? below(24) : 0;
    const std::size_t stride = static_cast<std::size_t>(width * channels + pad);
    std::string buffer;
    for (std::size_t i = 0; i < stride * static_cast<std::size_t>(height); ++i) buffer += static_cast<char>(below(256));
    GrabbedImage grab = packed_grab(width, height, channels, buffer);
    grab.row_bytes = stride;
    // The packed copy the reference steps read.
    std::string packed;
    for (int y = 0; y < height; ++y) packed += buffer.substr(y * stride, static_cast<std::size_t>(width * channels));
    const GrabbedImage reference = packed_grab(width, height, channels, packed);
    ASSERT_TRUE(well_formed(grab));

    int tw = width;
    int th = height;
    if (below(3) != 0) {
      tw = 1 + below(40);
      th = 1 + below(40);
    } else if (below(2) == 0) {
      tw = (width + 1) / 2;
      th = (height + 1) / 2;
    }
    RgbaImage steps = to_rgba(reference);
    if (steps.width != tw || steps.height != th) steps = resize_nearest(steps, tw, th);
    ASSERT_EQ(bytes_of(frame_bytes(grab, tw, th)), to_bgra(steps)) << "seed " << seed;
  }
}

// A full-size frame is copied in wide blocks; every byte of a recycled block
// is written again, whatever the previous frame left there.
TEST(ImageFrameBytes, RecycledFrameMemoryIsOverwrittenWhole) {
  const int w = 301, h = 101;  // above the pool's smallest block, odd width
  std::string first(static_cast<std::size_t>(w) * h * 4, '\x11');
  const char* reused = nullptr;
  {
    FrameBytes a = frame_bytes(packed_grab(w, h, 4, first), w, h);
    reused = a.data();
  }
  std::string second(static_cast<std::size_t>(w) * h * 4, '\0');
  for (std::size_t i = 0; i < second.size(); ++i) second[i] = static_cast<char>(i % 251);
  FrameBytes b = frame_bytes(packed_grab(w, h, 4, second), w, h);
  EXPECT_EQ(b.data(), reused);
  EXPECT_EQ(bytes_of(b), to_bgra(to_rgba(packed_grab(w, h, 4, second))));
}

}  // namespace
}  // namespace corv::desktop::macos

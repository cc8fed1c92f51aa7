#include "desktop/macos/image.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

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
  // Blue first keeps its fourth byte and turns red first.
  GrabbedImage bgra = packed_grab(2, 1, 4, std::string("\x03\x02\x01\x09\x06\x05\x04\x08", 8), ChannelOrder::bgr);
  ASSERT_TRUE(well_formed(bgra));
  EXPECT_EQ(to_rgba(bgra).rgba, std::string("\x01\x02\x03\x09\x04\x05\x06\x08", 8));

  GrabbedImage short_rows = packed_grab(2, 2, 4, std::string(16, 'x'));
  short_rows.row_bytes = 7;  // shorter than a row of pixels
  GrabbedImage no_pixels = packed_grab(1, 1, 4, "1234");
  no_pixels.pixels.reset();
  for (const GrabbedImage& bad :
       {packed_grab(2, 1, 3, "12345"), packed_grab(0, 1, 4, ""), packed_grab(1, 1, 2, "12"),
        packed_grab(-1, -1, 4, "1234"), short_rows, no_pixels, packed_grab(1, 1, 3, "123", ChannelOrder::bgr)}) {
    EXPECT_FALSE(well_formed(bad));
  }
  // Padded rows need a whole stride for every row but the last.
  GrabbedImage padded = packed_grab(2, 2, 4, std::string(12 + 8, 'x'));
  padded.row_bytes = 12;
  EXPECT_TRUE(well_formed(padded));
  padded.size -= 1;
  EXPECT_FALSE(well_formed(padded));
}

// The pixel layouts a system hands out.
struct Layout {
  int channels;
  ChannelOrder order;
};
constexpr Layout kLayouts[] = {{3, ChannelOrder::rgb}, {4, ChannelOrder::rgb}, {4, ChannelOrder::bgr}};

// Random grabs of every shape the system may hand out: each layout, padded
// rows or a box inside a larger image, the system's recycled memory or not,
// at the requested size (copied straight across, including widths that end
// mid-block of the wide copy, or held when it has the frame's layout) or at
// another (resampled).
TEST(ImageFrameBytes, OnePassMatchesTheStepsOnRandomGrabs) {
  for (unsigned seed = 1; seed <= 600; ++seed) {
    std::mt19937 engine(seed);
    auto below = [&](int n) { return static_cast<int>(engine() % static_cast<unsigned>(n)); };
    const int width = 1 + below(40);
    const int height = 1 + below(40);
    const Layout layout = kLayouts[below(3)];
    const int channels = layout.channels;
    const int pad = below(3) == 0 ? below(24) : 0;
    const std::size_t stride = static_cast<std::size_t>(width * channels + pad);
    std::string buffer;
    for (std::size_t i = 0; i < stride * static_cast<std::size_t>(height); ++i) buffer += static_cast<char>(below(256));
    GrabbedImage grab = packed_grab(width, height, channels, buffer, layout.order);
    grab.row_bytes = stride;
    grab.recycled = below(4) == 0;
    // The packed copy the reference steps read.
    std::string packed;
    for (int y = 0; y < height; ++y) packed += buffer.substr(y * stride, static_cast<std::size_t>(width * channels));
    const GrabbedImage reference = packed_grab(width, height, channels, packed, layout.order);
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
    const FrameBytes out = frame_bytes(grab, tw, th);
    ASSERT_EQ(bytes_of(out), to_bgra(steps)) << "seed " << seed;
    const bool frame_layout =
        layout.order == ChannelOrder::bgr && tw == width && th == height && pad == 0 && !grab.recycled;
    EXPECT_EQ(out.data() == reinterpret_cast<const char*>(grab.pixels.get()), frame_layout) << "seed " << seed;
  }
}

// The frame holds a grab in its own layout, not a copy: the grab's buffer
// lives as long as the frame, and no frame memory is taken for it.
TEST(ImageFrameBytes, AGrabInTheFramesLayoutIsHeldNotCopied) {
  const int w = 301, h = 101;
  std::string pixels(static_cast<std::size_t>(w) * h * 4, '\0');
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<char>(i % 253);
  GrabbedImage grab = packed_grab(w, h, 4, pixels, ChannelOrder::bgr);
  const std::weak_ptr<const unsigned char> buffer = grab.pixels;
  const std::size_t pooled = pooled_frame_bytes();
  {
    const FrameBytes frame = frame_bytes(grab, w, h);
    grab = GrabbedImage{};
    ASSERT_FALSE(buffer.expired());
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(frame.data()), buffer.lock().get());
    EXPECT_EQ(bytes_of(frame), pixels);
  }
  EXPECT_TRUE(buffer.expired());
  EXPECT_EQ(pooled_frame_bytes(), pooled);
}

// A full-size frame is copied in wide blocks; every byte of a recycled block
// is written again, whatever the previous frame left there.
TEST(ImageFrameBytes, RecycledFrameMemoryIsOverwrittenWhole) {
  const int w = 301, h = 101;  // above the pool's smallest block, odd width
  // A grab in the system's recycled memory is copied even in frame layout.
  auto grab = [&](std::string bytes, ChannelOrder order) {
    GrabbedImage out = packed_grab(w, h, 4, std::move(bytes), order);
    out.recycled = true;
    return out;
  };
  for (ChannelOrder order : {ChannelOrder::rgb, ChannelOrder::bgr}) {
    std::string first(static_cast<std::size_t>(w) * h * 4, '\x11');
    const char* reused = nullptr;
    {
      const FrameBytes a = frame_bytes(grab(first, order), w, h);
      reused = a.data();
    }
    std::string second(static_cast<std::size_t>(w) * h * 4, '\0');
    for (std::size_t i = 0; i < second.size(); ++i) second[i] = static_cast<char>(i % 251);
    const FrameBytes b = frame_bytes(grab(second, order), w, h);
    EXPECT_EQ(b.data(), reused);
    EXPECT_EQ(bytes_of(b), to_bgra(to_rgba(grab(second, order))));
  }
}

}  // namespace
}  // namespace corv::desktop::macos

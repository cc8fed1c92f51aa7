// The little image work a screen grab needs before it becomes a frame: four
// channels, nearest-neighbour scaling back to point size, and blue-green-red
// byte order. `frame_bytes` does all of it in the one copy out of the grab;
// the separate steps are the plain reference it must agree with.
#pragma once

#include <string>

#include "desktop/frame_memory.h"
#include "desktop/macos/mac_system.h"

namespace corv::desktop::macos {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::string rgba;  // 4 bytes a pixel, rows top to bottom
};

// Whether the grab's sizes, channel count, row length and byte count agree.
bool well_formed(const GrabbedImage& image);

// Adds an opaque alpha byte to RGB pixels; RGBA pixels are taken as they
// are, BGRA pixels with red and blue swapped. `image` must be well formed.
RgbaImage to_rgba(const GrabbedImage& image);

// Each target pixel takes the source pixel under its centre: column
// floor((x + 0.5) * source width / width), likewise for rows. Exact integer
// arithmetic, so a 2:1 grab maps (x, y) to (2x + 1, 2y + 1).
RgbaImage resize_nearest(const RgbaImage& image, int width, int height);

// The pixels as blue, green, red, alpha.
std::string to_bgra(const RgbaImage& image);

// What a capture of width x height needs from a grab: exactly
// to_bgra(resize_nearest(to_rgba(image), width, height)), the resize left out
// when the grab already has the size, written once into frame memory as it
// is read out of the grab. A grab that already has the frame's layout (BGRA,
// the size, rows width x 4 bytes apart) and is not `recycled` is not copied
// at all: the frame's bytes are the grab's own, held alive by the frame.
// `image` must be well formed.
FrameBytes frame_bytes(const GrabbedImage& image, int width, int height);

}  // namespace corv::desktop::macos

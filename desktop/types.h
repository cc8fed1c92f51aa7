// The value types that cross the desktop interface. Frames are read by every
// recogniser many thousands of times per detection, so `pixel` stays inline:
// a bounds test and three byte reads, nothing more.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "desktop/frame_memory.h"

namespace corv::desktop {

// A colour; files store it as [r, g, b].
struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Global screen coordinates, origin at the main display's top-left, y down.
// One frame pixel is one unit on every platform.
struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Right and bottom are exclusive.
struct WindowRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// (window id, process id): one top-level window. A reused id in another
// process is a different window, so comparisons take the whole pair.
struct WindowIdentity {
  std::int64_t window = 0;
  std::int64_t pid = 0;
  friend bool operator==(const WindowIdentity&, const WindowIdentity&) = default;
};

// One captured rectangle: rows top to bottom, 4 bytes a pixel (blue, green,
// red, unused). Move-only so a multi-megabyte capture is never copied by
// accident; frames are never changed after they are made. The bytes live in
// recycled frame memory (frame_memory.h).
class ScreenFrame {
 public:
  // std::logic_error unless `bgra` holds exactly width x height x 4 bytes:
  // `pixel` trusts that length.
  ScreenFrame(int width, int height, FrameBytes bgra);
  // Copies the bytes.
  ScreenFrame(int width, int height, std::string_view bgra);
  ScreenFrame(ScreenFrame&&) noexcept = default;
  ScreenFrame& operator=(ScreenFrame&&) noexcept = default;
  ScreenFrame(const ScreenFrame&) = delete;
  ScreenFrame& operator=(const ScreenFrame&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  std::string_view bgra() const { return bgra_.view(); }

  // Outside the frame reads black, which no colour class contains, so a
  // probe that runs past an edge simply fails there.
  Rgb pixel(int x, int y) const {
    if (static_cast<unsigned>(x) >= static_cast<unsigned>(width_) ||
        static_cast<unsigned>(y) >= static_cast<unsigned>(height_)) {
      return {0, 0, 0};
    }
    const auto* p = reinterpret_cast<const unsigned char*>(bgra_.data()) +
                    (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 4;
    return {p[2], p[1], p[0]};
  }

 private:
  int width_;
  int height_;
  FrameBytes bgra_;
};

// 48 colours around a centre: rows at -9, -3, 3, 9; columns -55..55 every 10;
// row by row from the top.
using PatchSample = std::array<Rgb, 48>;

inline constexpr int kPatchWidth = 111;
inline constexpr int kPatchHeight = 19;
inline constexpr std::array<int, 4> kPatchRows = {-9, -3, 3, 9};

// Reads the patch grid around (cx, cy) of any frame (the frame's own
// coordinates); outside the frame reads black like `pixel`.
inline PatchSample sample_patch(const ScreenFrame& frame, int cx, int cy) {
  PatchSample out{};
  std::size_t i = 0;
  for (int dy : kPatchRows) {
    for (int dx = -55; dx <= 55; dx += 10) out[i++] = frame.pixel(cx + dx, cy + dy);
  }
  return out;
}

// Asked before each key action of a guarded input operation; false stops the
// operation with the adapter's stop error. Its own exceptions pass through.
using InputGuard = std::function<bool()>;

}  // namespace corv::desktop

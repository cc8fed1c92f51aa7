// Direct reads of a frame's bytes for the hot loops of the recognisers.
// Callers prove their reads lie inside the frame first; `pixel` stays the
// reference, and a loop over these reads gives what the same loop over
// `pixel` would.
#pragma once

#include <cstddef>

#include "desktop/types.h"

namespace corv::recognition::detail {

inline const unsigned char* frame_bytes(const desktop::ScreenFrame& f) {
  return reinterpret_cast<const unsigned char*>(f.bgra().data());
}
inline std::size_t row_bytes(const desktop::ScreenFrame& f) { return static_cast<std::size_t>(f.width()) * 4; }
inline const unsigned char* row_at(const desktop::ScreenFrame& f, int y) {
  return frame_bytes(f) + static_cast<std::size_t>(y) * row_bytes(f);
}
inline const unsigned char* pixel_at(const desktop::ScreenFrame& f, int x, int y) {
  return row_at(f, y) + static_cast<std::size_t>(x) * 4;
}
inline desktop::Rgb rgb_at(const unsigned char* p) { return {p[2], p[1], p[0]}; }

}  // namespace corv::recognition::detail

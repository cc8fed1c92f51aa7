// Building real template tables from captures of the game: sample on points
// (text colour) and off points (clear of the text) inside a template box.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "recognition/colors.h"
#include "recognition/features.h"
#include "recognition/finders.h"

namespace corv::tables {

using recognition::PanelBox;
using recognition::Rgb;

struct Image {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;  // row by row
  Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x]; }
};

// A binary PPM (P6, maxval 255) or a PNG (8-bit RGB or RGBA, not
// interlaced). std::runtime_error on anything else or on damaged data.
Image read_image(std::string_view bytes);

struct BuildRequest {
  PanelBox box;  // the template box in the capture
  recognition::PixelClass text_class = recognition::white_pixel;
  int on_count = 0;
  int off_count = 0;
  recognition::Point offset;  // the box relative to the panel or button, at scale 1
  int panel_width = 0;
  std::optional<recognition::Point> ok_offset;
  std::optional<recognition::Point> field_offset;
  std::optional<std::pair<int, int>> height_range;
};

// On points are text-colour pixels, off points pixels at least 3 (Chebyshev)
// from every text pixel of the box. Both lists keep the extreme points of
// their candidates and are otherwise spread evenly in row order.
// std::runtime_error when the box holds too few candidates.
recognition::TextFeature build_feature(const Image& capture, const BuildRequest& request);

}  // namespace corv::tables

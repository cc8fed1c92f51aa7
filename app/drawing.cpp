#include "app/drawing.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "app/pages.h"
#include "core/numeric.h"

namespace corv::app {

std::vector<Point> segment_points(Point from, Point to) {
  const int dx = to.x - from.x;
  const int dy = to.y - from.y;
  const int steps = std::max({std::abs(dx), std::abs(dy), 1});
  std::vector<Point> points;
  points.reserve(static_cast<std::size_t>(steps) + 1);
  for (int step = 0; step <= steps; ++step) {
    double x = from.x + static_cast<double>(dx * step) / steps;
    double y = from.y + static_cast<double>(dy * step) / steps;
    points.push_back({static_cast<int>(round_half_even_int(x)), static_cast<int>(round_half_even_int(y))});
  }
  return points;
}

std::vector<Paint> indicator_paints(IndicatorLook look) {
  const bool selected = look.selected;
  const bool disabled = look.disabled;
  std::string_view border = disabled ? kIndicatorBorderDisabled : kIndicatorBorder;
  std::string_view fill = !selected ? kIndicatorFill : disabled ? kIndicatorFillOnDisabled : kIndicatorFillOn;
  std::vector<Paint> paints{{1, 1, 25, 25, border}, {3, 3, 23, 23, fill}};
  if (selected) {
    const Point mark[][2] = {{{6, 12}, {10, 17}}, {{10, 17}, {20, 7}}};
    for (const auto& segment : mark) {
      for (Point p : segment_points(segment[0], segment[1])) {
        paints.push_back({p.x - 1, p.y - 1, p.x + 2, p.y + 2, kIndicatorMark});
      }
    }
  }
  return paints;
}

namespace {

using Polyline = std::vector<Point>;

struct IconPaths {
  PageId page;
  std::vector<Polyline> lines;
};

const std::vector<IconPaths>& icon_table() {
  static const std::vector<IconPaths> table = {
      {PageId::clicker,
       {{{3, 10}, {12, 3}, {20, 10}},
        {{5, 10}, {5, 21}, {19, 21}, {19, 10}},
        {{10, 21}, {10, 14}, {14, 14}, {14, 21}}}},
      {PageId::store_name,
       {{{4, 3}, {16, 3}, {20, 7}, {20, 21}, {4, 21}, {4, 3}},
        {{16, 3}, {16, 7}, {20, 7}},
        {{8, 11}, {16, 11}},
        {{8, 15}, {16, 15}}}},
      {PageId::retry_popup,
       {{{19, 7}, {15, 3}, {7, 3}, {3, 8}, {3, 15}, {7, 20}, {15, 20}, {20, 16}}, {{19, 2}, {19, 8}, {13, 8}}}},
      {PageId::pacing,
       {{{12, 2}, {18, 5}, {21, 11}, {19, 18}, {12, 21}, {5, 18}, {2, 11}, {5, 5}, {12, 2}},
        {{12, 6}, {12, 12}, {16, 15}}}},
      {PageId::shortcuts,
       {{{2, 5}, {21, 5}, {21, 19}, {2, 19}, {2, 5}},
        {{6, 9}, {7, 9}},
        {{11, 9}, {12, 9}},
        {{16, 9}, {17, 9}},
        {{6, 14}, {17, 14}}}},
      // A head above a pair of shoulders.
      {PageId::updates,
       {{{9, 3}, {15, 3}, {17, 7}, {15, 11}, {9, 11}, {7, 7}, {9, 3}},
        {{3, 21}, {4, 16}, {8, 14}, {16, 14}, {20, 16}, {21, 21}, {3, 21}}}},
  };
  return table;
}

}  // namespace

std::vector<Paint> icon_paints(PageId page) {
  const auto& table = icon_table();
  auto found = std::find_if(table.begin(), table.end(), [&](const IconPaths& entry) { return entry.page == page; });
  if (found == table.end()) throw std::logic_error("No navigation icon for a page");
  std::vector<Paint> paints;
  for (const Polyline& line : found->lines) {
    for (std::size_t i = 1; i < line.size(); ++i) {
      for (Point p : segment_points(line[i - 1], line[i])) {
        paints.push_back({p.x, p.y, std::min(kIconSize, p.x + 2), std::min(kIconSize, p.y + 2), kIconColour});
      }
    }
  }
  return paints;
}

Raster::Raster(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width * height)) {}

void Raster::paint(const Paint& p) {
  for (int y = std::max(0, p.top); y < std::min(height_, p.bottom); ++y) {
    for (int x = std::max(0, p.left); x < std::min(width_, p.right); ++x) {
      pixels_[static_cast<std::size_t>(y * width_ + x)] = p.colour;
    }
  }
}

void Raster::paint(const std::vector<Paint>& paints) {
  for (const Paint& p : paints) paint(p);
}

std::optional<std::string_view> Raster::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return std::nullopt;
  return pixels_[static_cast<std::size_t>(y * width_ + x)];
}

}  // namespace corv::app

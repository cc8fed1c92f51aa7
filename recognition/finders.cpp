#include "recognition/finders.h"

#include <cstdlib>
#include <tuple>
#include <utility>
#include <vector>

#include "recognition/colors.h"

namespace corv::recognition {

namespace {

using detail::grow_down;
using detail::grow_left;
using detail::grow_right;
using detail::grow_up;

bool near_duplicate(const std::vector<PanelBox>& boxes, int left, int top, int distance) {
  for (const PanelBox& b : boxes) {
    if (std::abs(left - b.left) < distance && std::abs(top - b.top) < distance) return true;
  }
  return false;
}

// Vertical growth through a column of one class, remembered: every scan row
// that crosses the same orange block grows from the same probe column, and a
// block taller than a button would be walked again, row by row, from each.
// A walk from a member pixel ends at the ends of the member stretch holding
// it, whichever of its pixels it starts from, so that stretch answers every
// later walk from inside it.
template <auto Class>
class ColumnGrowth {
 public:
  explicit ColumnGrowth(const ScreenFrame& frame) : frame_(frame) {}

  // grow_up and grow_down from (x, y).
  std::pair<int, int> operator()(int x, int y) {
    for (const Stretch& s : known_) {
      if (s.x == x && s.top <= y && y <= s.bottom) return {s.top, s.bottom};
    }
    const int top = grow_up<Class>(frame_, x, y);
    const int bottom = grow_down<Class>(frame_, x, y);
    if (Class(frame_.pixel(x, y))) known_.push_back({x, top, bottom});
    return {top, bottom};
  }

 private:
  struct Stretch {
    int x, top, bottom;
  };
  const ScreenFrame& frame_;
  std::vector<Stretch> known_;
};

}  // namespace

std::vector<PanelBox> dialog_panels(const ScreenFrame& frame) {
  std::vector<PanelBox> panels;
  // Every scan row across a panel probes the same column.
  ColumnGrowth<blue_pixel> column(frame);
  scan_color_runs<blue_pixel>(frame, 8, 40, 5, 240, 1100, [&](const ColorRun& run) {
    int left = grow_left<blue_pixel>(frame, run.start, run.y);
    int right = grow_right<blue_pixel>(frame, run.last, run.y);
    int probe = left + 15;
    auto [top, bottom] = column(probe, run.y);
    // The panel's title band can interrupt the scan row; a row just inside
    // the top edge gives the true width.
    const int inner_y = top + 12;
    const int middle = (left + right) / 2;
    if (blue_pixel(frame.pixel(middle, inner_y))) {
      left = grow_left<blue_pixel>(frame, middle, inner_y);
      right = grow_right<blue_pixel>(frame, middle, inner_y);
      probe = left + 15;
      std::tie(top, bottom) = column(probe, inner_y);
    }
    const int tall = bottom - top;
    if (tall < 40 || tall > 300 || near_duplicate(panels, left, top, 16)) return;
    panels.push_back(PanelBox{left, top, right - left + 1, bottom - top + 1});
  });
  return panels;
}

std::vector<PanelBox> owner_store_candidates(const ScreenFrame& frame) {
  std::vector<PanelBox> found;
  ColumnGrowth<orange_pixel> column(frame);
  scan_color_runs<orange_pixel>(frame, 4, 16, 3, 70, 220, [&](const ColorRun& run) {
    int left = grow_left<orange_pixel>(frame, run.start, run.y);
    const int probe = left + 6;
    const auto [top, bottom] = column(probe, run.y);
    const int tall = bottom - top;
    if (tall < 8 || tall > 40) return;
    // The label text can break the scan row; row top + 2 lies above it.
    const int row = top + 2;
    const int middle = (run.start + run.last) / 2;
    left = grow_left<orange_pixel>(frame, middle, row);
    const int right = grow_right<orange_pixel>(frame, middle, row);
    const int wide = right - left;
    if (wide < 70 || wide > 220 || near_duplicate(found, left, top, 12)) return;
    found.push_back(PanelBox{left, top, right - left + 1, bottom - top + 1});
  });
  return found;
}

}  // namespace corv::recognition

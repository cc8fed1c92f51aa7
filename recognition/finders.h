// Finding rectangles before any text is matched: a coarse run scan of one
// colour class, and the two finders built on it (blue dialog panels, orange
// button bars). The finders only report boxes; detectors decide what they hold.
#pragma once

#include <vector>

#include "desktop/types.h"

namespace corv::recognition {

using desktop::ScreenFrame;

// A found box in frame pixels; width and height count pixels inclusively
// (right - left + 1), unlike a WindowRect.
struct PanelBox {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const PanelBox&, const PanelBox&) = default;
};

// One accepted run of a scan row: first and last member sample columns.
struct ColorRun {
  int y = 0;
  int start = 0;
  int last = 0;
  friend bool operator==(const ColorRun&, const ColorRun&) = default;
};

// Samples rows and columns every `step` pixels and hands each run whose span
// (last - start) lies in [min_span, max_span] to `on_run`, in scan order. A run
// bridges up to gap_limit - 1 non-member samples; `margin` columns past the
// right edge count as non-members so a run touching the edge still closes.
template <auto Class, class OnRun>
void scan_color_runs(const ScreenFrame& frame, int step, int margin, int gap_limit, int min_span,
                     int max_span, OnRun&& on_run) {
  const int width = frame.width();
  const int height = frame.height();
  for (int y = 0; y < height; y += step) {
    bool open = false;
    int start = 0;
    int last = 0;
    int gap = 0;
    for (int x = 0; x < width + margin; x += step) {
      if (x < width && Class(frame.pixel(x, y))) {
        if (!open) {
          open = true;
          start = x;
        }
        last = x;
        gap = 0;
        continue;
      }
      if (!open) continue;
      if (++gap < gap_limit) continue;
      const int span = last - start;
      open = false;
      gap = 0;
      if (span >= min_span && span <= max_span) on_run(ColorRun{y, start, last});
    }
  }
}

// Blue dialog panels, in discovery order.
std::vector<PanelBox> dialog_panels(const ScreenFrame& frame);

// Orange bars of the size of the own store's Close Store button.
std::vector<PanelBox> owner_store_candidates(const ScreenFrame& frame);

}  // namespace corv::recognition

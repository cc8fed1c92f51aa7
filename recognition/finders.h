// Finding rectangles before any text is matched: a coarse run scan of one
// colour class, and the two finders built on it (blue dialog panels, orange
// button bars). The finders only report boxes; detectors decide what they hold.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "desktop/types.h"
#include "recognition/frame_bytes.h"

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

namespace detail {

// Growth from (x, y) while the next pixel belongs to the class. No class
// contains black, so a walk that starts on a row or column outside the frame
// stops at once, as it would reading black through `pixel`.
template <auto Class>
int grow_left(const ScreenFrame& f, int x, int y) {
  if (static_cast<unsigned>(y) >= static_cast<unsigned>(f.height()) || x > f.width()) return x;
  const unsigned char* row = row_at(f, y);
  while (x > 0 && Class(rgb_at(row + static_cast<std::size_t>(x - 1) * 4))) --x;
  return x;
}

template <auto Class>
int grow_right(const ScreenFrame& f, int x, int y) {
  if (static_cast<unsigned>(y) >= static_cast<unsigned>(f.height()) || x < -1) return x;
  const unsigned char* row = row_at(f, y);
  while (x + 1 < f.width() && Class(rgb_at(row + static_cast<std::size_t>(x + 1) * 4))) ++x;
  return x;
}

template <auto Class>
int grow_up(const ScreenFrame& f, int x, int y) {
  if (static_cast<unsigned>(x) >= static_cast<unsigned>(f.width()) || y > f.height()) return y;
  const std::size_t stride = row_bytes(f);
  const unsigned char* column = frame_bytes(f) + static_cast<std::size_t>(x) * 4;
  while (y > 0 && Class(rgb_at(column + static_cast<std::size_t>(y - 1) * stride))) --y;
  return y;
}

template <auto Class>
int grow_down(const ScreenFrame& f, int x, int y) {
  if (static_cast<unsigned>(x) >= static_cast<unsigned>(f.width()) || y < -1) return y;
  const std::size_t stride = row_bytes(f);
  const unsigned char* column = frame_bytes(f) + static_cast<std::size_t>(x) * 4;
  while (y + 1 < f.height() && Class(rgb_at(column + static_cast<std::size_t>(y + 1) * stride))) ++y;
  return y;
}

}  // namespace detail

// Samples rows and columns every `step` pixels and hands each run whose span
// (last - start) lies in [min_span, max_span] to `on_run`, in scan order. A run
// bridges up to gap_limit - 1 non-member samples; `margin` columns past the
// right edge count as non-members so a run touching the edge still closes.
//
// Most of a frame holds no run long enough to be accepted, and that can be
// shown without reading every sample. With no run open at sample k, let
// least be the fewest sample steps an accepted span covers. If the gap_limit
// samples ending at k + least are all non-members, any run starting from k
// on has its last member before them and closes by the last of them, so its
// span is below min_span: the scan resumes after them with no run open and
// nothing emitted, exactly as if it had read every sample. Otherwise the
// samples are read one by one, in order, at least up to the member met.
template <auto Class, class OnRun>
void scan_color_runs(const ScreenFrame& frame, int step, int margin, int gap_limit, int min_span,
                     int max_span, OnRun&& on_run) {
  const int width = frame.width();
  const int height = frame.height();
  if (width + margin <= 0) return;
  // Sample columns in a row (margin included), and those inside the frame.
  const int samples = (width + margin + step - 1) / step;
  const int inside = std::min(width > 0 ? (width + step - 1) / step : 0, samples);
  // A run closes on its gap-th non-member sample; never before the first.
  const int gap_close = std::max(gap_limit, 1);
  const int least = min_span > 0 ? (min_span + step - 1) / step : 0;
  const bool can_skip = least >= gap_close;
  const std::size_t sample_bytes = static_cast<std::size_t>(step) * 4;
  for (int y = 0; y < height; y += step) {
    const unsigned char* row = detail::row_at(frame, y);
    auto member = [&](int k) {
      return k < inside && Class(detail::rgb_at(row + static_cast<std::size_t>(k) * sample_bytes));
    };
    bool open = false;
    int start = 0;  // sample indices
    int last = 0;
    int gap = 0;
    int read_through = -1;  // samples up to here are read one by one
    for (int k = 0; k < samples;) {
      if (!open && can_skip && k > read_through && k + least < samples) {
        const int window_start = k + least - gap_close + 1;
        int q = k + least;
        while (q >= window_start && !member(q)) --q;
        if (q < window_start) {
          k += least + 1;
          continue;
        }
        read_through = q;
      }
      if (member(k)) {
        if (!open) {
          open = true;
          start = k;
        }
        last = k;
        gap = 0;
      } else if (open && ++gap >= gap_close) {
        open = false;
        gap = 0;
        const int span = (last - start) * step;
        if (span >= min_span && span <= max_span) on_run(ColorRun{y, start * step, last * step});
      }
      ++k;
    }
  }
}

// Blue dialog panels, in discovery order.
std::vector<PanelBox> dialog_panels(const ScreenFrame& frame);

// Orange bars of the size of the own store's Close Store button.
std::vector<PanelBox> owner_store_candidates(const ScreenFrame& frame);

}  // namespace corv::recognition

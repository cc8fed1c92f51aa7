// Finding rectangles before any text is matched: a coarse run scan of one
// colour class, and the two finders built on it (blue dialog panels, orange
// button bars). The finders only report boxes; detectors decide what they hold.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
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

// The windows the skips of scan_color_runs read in a row with no member
// (its path): each `least` samples past the last, one sooner where that keeps
// its G samples in one cache line. A path depends only on where its row
// starts within a line, so a frame has few.
inline constexpr int kPastRow = std::numeric_limits<int>::max();

struct SkipPath {
  const int* windows;  // ascending, then kPastRow
  // The byte offset in the row of each cache line the windows inside the
  // frame touch.
  const std::size_t* lines;
  const std::size_t* lines_end;
};

class SkipPaths {
 public:
  SkipPaths(int samples, int inside, int least, int gap, std::size_t sample_bytes)
      : samples_(samples), inside_(inside), least_(least), gap_(gap), sample_bytes_(sample_bytes) {}

  // Valid until the next call, which may add a path.
  SkipPath of(const unsigned char* row) {
    Span& span = known_[reinterpret_cast<std::uintptr_t>(row) & 63];
    if (span.windows < 0) add(row, span);
    return {windows_.data() + span.windows, lines_.data() + span.lines, lines_.data() + span.lines_end};
  }

 private:
  struct Span {
    int windows = -1, lines = 0, lines_end = 0;
  };

  void add(const unsigned char* row, Span& span) {
    span.windows = static_cast<int>(windows_.size());
    span.lines = static_cast<int>(lines_.size());
    const auto at = [&](int k) { return reinterpret_cast<std::uintptr_t>(row) + static_cast<std::size_t>(k) * sample_bytes_; };
    const auto line = [&](int k) { return at(k) >> 6; };
    for (int k = 0;;) {
      int w = k + least_;
      if (w + gap_ - 1 >= samples_) break;
      if (w > k && w + gap_ - 1 < inside_ && line(w) != line(w + gap_ - 1) && line(w - 1) == line(w + gap_ - 2)) --w;
      windows_.push_back(w);
      if (w < inside_) {
        lines_.push_back(at(w) - at(0));
        for (auto l = line(w) + 1; l <= line(std::min(w + gap_ - 1, inside_ - 1)); ++l) lines_.push_back((l << 6) - at(0));
      }
      k = w + gap_;
    }
    windows_.push_back(kPastRow);
    span.lines_end = static_cast<int>(lines_.size());
  }

  int samples_, inside_, least_, gap_;
  std::size_t sample_bytes_;
  std::vector<int> windows_;
  std::vector<std::size_t> lines_;
  std::array<Span, 64> known_;  // by where a row starts within its line
};

}  // namespace detail

// Samples rows and columns every `step` pixels and hands each run whose span
// (last - start) lies in [min_span, max_span] to `on_run`, in scan order. A run
// bridges up to gap_limit - 1 non-member samples; `margin` columns past the
// right edge count as non-members so a run touching the edge still closes.
//
// The result is exactly that of reading every sample in order, but most
// samples need not be read; in sample steps, with G = gap_limit (at least 1)
// and `least` the fewest steps an accepted span covers:
//
// - No run open at sample k: if the G samples from some w <= k + least on
//   are all non-members, any run starting before w ends before w and closes
//   by w + G - 1, with a span below `least`, and none starts inside them: the
//   scan resumes at w + G with no run open and nothing emitted. So any w from
//   k to k + least will do; the scan keeps to the windows a row with no
//   member reads (its path), so that a run does not leave the rest of the
//   row reading windows no request was made for.
// - If one of them is a member, the highest such member q is the latest
//   member so far. Its run starts at the member reached by walking back from
//   q over gaps shorter than G, not below k; runs before it close with spans
//   below `least`, as above.
// - A run open with its latest member at `last`: the highest member among
//   the next G samples becomes `last`, bridging what lies between; with none
//   the run closes at last + G. So a long run is read one sample in G.
template <auto Class, class OnRun>
void scan_color_runs(const ScreenFrame& frame, int step, int margin, int gap_limit, int min_span, int max_span,
                     OnRun&& on_run) {
  const int width = frame.width();
  const int height = frame.height();
  if (width + margin <= 0 || step <= 0) return;
  // Sample columns in a row (margin included), and those inside the frame.
  const int samples = (width + margin + step - 1) / step;
  const int inside = std::min(width > 0 ? (width + step - 1) / step : 0, samples);
  // A run closes on its gap-th non-member sample; never before the first.
  const int gap = std::max(gap_limit, 1);
  const int least = min_span > 0 ? (min_span + step - 1) / step : 0;
  const std::size_t sample_bytes = static_cast<std::size_t>(step) * 4;
  constexpr int kRowsAhead = 2;
  detail::SkipPaths paths(samples, inside, least, gap, sample_bytes);
  for (int y = 0; y < height; y += step) {
    const unsigned char* row = detail::row_at(frame, y);
    const auto at = [&](int k) { return row + static_cast<std::size_t>(k) * sample_bytes; };
    // The windows a row reads when it holds no member lie at fixed places,
    // so those of the scan row two ahead are asked for now: a window that
    // does hold a member sends the scan down branches the processor guessed
    // wrong, and every read behind such a branch would otherwise wait for
    // memory in turn.
    const auto ask_row = [&](int row_y) {
      if (row_y >= height) return;
      const unsigned char* ahead_row = detail::row_at(frame, row_y);
      const detail::SkipPath ahead = paths.of(ahead_row);
      for (const std::size_t* l = ahead.lines; l != ahead.lines_end; ++l) __builtin_prefetch(ahead_row + *l);
    };
    if (y == 0) ask_row(step);
    ask_row(y + kRowsAhead * step);
    const auto member = [&](int k) { return k < inside && Class(detail::rgb_at(at(k))); };
    // Looked up after ask_row, which may add a path and move the others.
    const int* path = paths.of(row).windows;  // from here on, its first window not below k
    int k = 0;  // with no run open: the first sample not yet accounted for
    while (true) {
      int start = 0;
      int last = 0;
      int w = k + least;
      if (w + gap - 1 >= samples) {
        // Too near the end of the row to skip: read on, one by one.
        while (k < samples && !member(k)) ++k;
        if (k >= samples) break;
        start = last = k;
      } else {
        // Any window from k to k + least will do. The path's own is taken
        // where one lies there, and otherwise the one that leads back onto
        // it, so the rest of the row reads the windows already asked for.
        // Path windows lie more than `least` apart, so at most one is there.
        while (*path < k) ++path;
        int q = 0;
        if (*path <= w) {
          // On the path, each window is within reach of the one before.
          while (true) {
            w = *path;
            q = w + gap - 1;
            while (q >= w && !member(q)) --q;
            if (q >= w || path[1] == detail::kPastRow) break;
            k = w + gap;
            ++path;
          }
        } else {
          if (*path != detail::kPastRow && *path - gap >= k) w = *path - gap;
          q = w + gap - 1;
          while (q >= w && !member(q)) --q;
        }
        if (q < w) {
          k = w + gap;
          continue;
        }
        start = last = q;
        // A member: the walk back to k and the run's growth read the
        // samples around it one by one, each behind a branch on the one
        // before. Asked for together, their lines arrive at once.
        {
          const unsigned char* from = at(k);
          const auto bytes = static_cast<std::size_t>(at(std::min(q + least + gap, inside - 1)) - from);
          for (std::size_t b = 0; b < bytes; b += 64) __builtin_prefetch(from + b);
          __builtin_prefetch(from + bytes);
        }
        for (int i = q - 1, run_gap = 0; i >= k; --i) {
          if (member(i)) {
            start = i;
            run_gap = 0;
          } else if (++run_gap >= gap) {
            break;
          }
        }
      }
      // The run is open with its latest member at `last`.
      bool closed = false;
      while (true) {
        const int close_at = last + gap;
        int j = std::min(close_at, samples - 1);
        while (j > last && !member(j)) --j;
        if (j > last) {
          last = j;
          continue;
        }
        closed = close_at < samples;
        break;
      }
      // A run still open when the row ends is dropped unevaluated.
      if (!closed) break;
      const int span = (last - start) * step;
      if (span >= min_span && span <= max_span) on_run(ColorRun{y, start * step, last * step});
      k = last + gap + 1;
    }
  }
}

// Blue dialog panels, in discovery order.
std::vector<PanelBox> dialog_panels(const ScreenFrame& frame);

// Orange bars of the size of the own store's Close Store button.
std::vector<PanelBox> owner_store_candidates(const ScreenFrame& frame);

}  // namespace corv::recognition

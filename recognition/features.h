// Text templates and the one search that places a template on a found panel
// or button. A template is a sparse sample: points where the text colour must
// show ("on") and points where it must not ("off"), at scale 1.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "desktop/types.h"
#include "recognition/frame_bytes.h"

namespace corv::recognition {

using desktop::Point;
using desktop::ScreenFrame;

struct TextFeature {
  int width = 0;
  int height = 0;
  Point offset;  // box top-left relative to the panel or button top-left
  int panel_width = 0;
  std::optional<Point> ok_offset;
  std::optional<Point> field_offset;
  std::optional<std::pair<int, int>> height_range;
  std::vector<Point> on;
  std::vector<Point> off;
  friend bool operator==(const TextFeature&, const TextFeature&) = default;
};

struct FeatureHit {
  double score = 0.0;
  int x = 0;  // top-left of the matched box in frame pixels
  int y = 0;
  double factor = 0.0;
  friend bool operator==(const FeatureHit&, const FeatureHit&) = default;
};

// The trial factors of one search, in the order they are tried.
struct TrialFactors {
  std::array<double, 4> values{};
  std::size_t count = 0;
  const double* begin() const { return values.data(); }
  const double* end() const { return values.data() + count; }
};

// scale x 0.985, scale, scale x 1.015 and the nearest eighth, each kept once,
// ascending; with nearest_first, stably re-sorted by distance from scale.
TrialFactors trial_factors(double scale, bool nearest_first);

// Longest point list a template may carry; the search keeps its scaled
// offsets on the stack so no candidate ever allocates.
inline constexpr std::size_t kMaxFeaturePoints = 1024;

namespace detail {

struct ScaledPoints {
  std::array<int, kMaxFeaturePoints> dx;
  std::array<int, kMaxFeaturePoints> dy;
  // Byte offset of each point from the top-left corner of the points'
  // extent, in a frame of the given row length.
  std::array<std::size_t, kMaxFeaturePoints> bytes;
  std::size_t n = 0;
  int min_dx = 0, max_dx = 0, min_dy = 0, max_dy = 0;  // extent, when n > 0
};

void scale_points(const std::vector<Point>& points, double factor, std::size_t row_bytes, ScaledPoints& out);

// Whether every point placed at (x, y) lies inside the frame; the points can
// then be read through `bytes` from the extent's corner, itself a frame pixel.
inline bool points_inside(const ScreenFrame& frame, const ScaledPoints& p, int x, int y) {
  return p.n > 0 && x + p.min_dx >= 0 && y + p.min_dy >= 0 && x + p.max_dx < frame.width() &&
         y + p.max_dy < frame.height();
}

// Counts the points at (x, y) whose pixel's class equals `want`, stopping as
// soon as `needed` can no longer be reached.
template <auto Class, bool want>
int count_class(const ScreenFrame& frame, const ScaledPoints& p, int x, int y, int needed) {
  int count = 0;
  int left = static_cast<int>(p.n);
  if (points_inside(frame, p, x, y)) {
    const unsigned char* corner = pixel_at(frame, x + p.min_dx, y + p.min_dy);
    for (std::size_t i = 0; i < p.n && count + left >= needed; ++i, --left) {
      count += Class(rgb_at(corner + p.bytes[i])) == want ? 1 : 0;
    }
  } else {
    for (std::size_t i = 0; i < p.n && count + left >= needed; ++i, --left) {
      count += Class(frame.pixel(x + p.dx[i], y + p.dy[i])) == want ? 1 : 0;
    }
  }
  return count;
}

// Half to even. std::rint has nearbyint's value in every rounding mode and
// differs only in raising the inexact flag, which nothing reads; unlike
// nearbyint it is computed inline on every x86-64, not by a library call,
// and every template point is scaled with it at every trial factor.
inline int rounded(double v) { return static_cast<int>(std::rint(v)); }

// Candidates counted side by side: a row of them shares every template
// point, shifted by one pixel a candidate.
inline constexpr int kLanes = 16;

// The class of every pixel in a rectangle of the frame, one byte each (1 in
// the class, 0 not; outside the frame, the class of black, as `pixel`
// reads), in rows of `stride` bytes whose last kLanes - 1 bytes past the
// rectangle hold 0, so a row of lanes can be read from any of its columns.
struct ClassMask {
  std::vector<unsigned char> bytes;
  std::size_t stride = 0;
};

template <auto Class>
void fill_class_mask(const ScreenFrame& frame, int left, int top, int width, int height, ClassMask& out) {
  out.stride = static_cast<std::size_t>(width) + kLanes - 1;
  out.bytes.assign(out.stride * static_cast<std::size_t>(height), 0);
  const unsigned char outside = Class(desktop::Rgb{0, 0, 0}) ? 1 : 0;
  const int x0 = std::clamp(left, 0, frame.width());
  const int x1 = std::clamp(left + width, 0, frame.width());
  for (int r = 0; r < height; ++r) {
    unsigned char* m = out.bytes.data() + static_cast<std::size_t>(r) * out.stride;
    const int y = top + r;
    if (y < 0 || y >= frame.height() || x0 >= x1) {
      std::fill(m, m + width, outside);
      continue;
    }
    std::fill(m, m + (x0 - left), outside);
    const unsigned char* p = pixel_at(frame, x0, y);
    unsigned char* into = m + (x0 - left);
    for (int i = 0, n = x1 - x0; i < n; ++i) into[i] = Class(rgb_at(p + static_cast<std::size_t>(i) * 4)) ? 1 : 0;
    std::fill(m + (x1 - left), m + width, outside);
  }
}

// The smallest count whose share of `total` (count / total, in doubles)
// reaches the threshold; total + 1 when none does.
int least_passing_count(std::size_t total, double threshold);

}  // namespace detail

// Searches a (2 x_half + 1) x (2 y_half + 1) window of top-left candidates
// around the template's anchor (panel top-left + offset x scale) at each
// trial factor. A candidate passes when its on share and then its off share
// reach `threshold`; the best score wins, first maximum in search order. With
// nearest_first the first perfect score ends the search.
//
// Without nearest_first every candidate is tried, so for a small template a
// row of candidates is counted at once: the class of every pixel their on
// points can land on is taken once a trial factor, and each on point adds
// its row of lanes. The counts are those of the candidates one by one; off
// points are still read only for a candidate whose on share passed.
template <auto Class>
std::optional<FeatureHit> match_text_feature(const ScreenFrame& frame, int left, int top, double scale,
                                             const TextFeature& feature, int x_half, int y_half, double threshold,
                                             bool nearest_first) {
  std::optional<FeatureHit> best;
  const TrialFactors factors = trial_factors(scale, nearest_first);
  const int sx = left + detail::rounded(feature.offset.x * scale);
  const int sy = top + detail::rounded(feature.offset.y * scale);
  const double on_total = static_cast<double>(feature.on.size());
  const double off_total = static_cast<double>(feature.off.size());
  const int on_needed = detail::least_passing_count(feature.on.size(), threshold);
  const int off_needed = detail::least_passing_count(feature.off.size(), threshold);
  const std::size_t row_bytes = detail::row_bytes(frame);
  const int lanes = 2 * x_half + 1;
  const bool by_rows = !nearest_first && x_half >= 0 && y_half >= 0 && lanes <= detail::kLanes;
  detail::ScaledPoints on_pts;
  detail::ScaledPoints off_pts;
  // Scaling and rounding keep (or, for a negative factor, reverse) the order
  // of the points' coordinates, so each factor's extent is the unscaled
  // extent scaled, known before any point is. The
  // class of a pixel does not depend on the factor: one mask over the union
  // of the rectangles of every factor that counts by rows serves them all.
  detail::ClassMask mask;
  int mask_left = 0, mask_top = 0, mask_right = -1, mask_bottom = -1;
  bool mask_filled = false;
  std::array<bool, 4> factor_by_rows{};
  if (by_rows && !feature.on.empty()) {
    int min_x = feature.on[0].x, max_x = min_x, min_y = feature.on[0].y, max_y = min_y;
    for (const Point& p : feature.on) {
      min_x = std::min(min_x, p.x);
      max_x = std::max(max_x, p.x);
      min_y = std::min(min_y, p.y);
      max_y = std::max(max_y, p.y);
    }
    const int on_n = static_cast<int>(feature.on.size());
    for (std::size_t f = 0; f < factors.count; ++f) {
      const double factor = factors.values[f];
      const int x0 = detail::rounded(min_x * factor), x1 = detail::rounded(max_x * factor);
      const int y0 = detail::rounded(min_y * factor), y1 = detail::rounded(max_y * factor);
      const int min_dx = std::min(x0, x1), max_dx = std::max(x0, x1);
      const int min_dy = std::min(y0, y1), max_dy = std::max(y0, y1);
      const int span_x = max_dx - min_dx;
      const int span_y = max_dy - min_dy;
      // Worth it only when taking the class of the whole rectangle costs
      // less than the fewest reads that reject every candidate one by one
      // (a class test there costs about a sixth of a scattered read): so
      // for small labels, not for a dialog's spread-out layout.
      const double mask_area = static_cast<double>(span_x + lanes) * (span_y + 2 * y_half + 1);
      const double least_reads = static_cast<double>(lanes) * (2 * y_half + 1) * (on_n - on_needed + 1);
      if (!(mask_area <= 4 * least_reads)) continue;
      factor_by_rows[f] = true;
      const int left_f = sx - x_half + min_dx;
      const int top_f = sy - y_half + min_dy;
      const int right_f = left_f + span_x + lanes - 1;
      const int bottom_f = top_f + span_y + 2 * y_half;
      if (mask_right < mask_left) {
        mask_left = left_f, mask_top = top_f, mask_right = right_f, mask_bottom = bottom_f;
      } else {
        mask_left = std::min(mask_left, left_f);
        mask_top = std::min(mask_top, top_f);
        mask_right = std::max(mask_right, right_f);
        mask_bottom = std::max(mask_bottom, bottom_f);
      }
    }
  }
  std::array<std::size_t, kMaxFeaturePoints> mask_offsets;
  for (std::size_t f = 0; f < factors.count; ++f) {
    const double factor = factors.values[f];
    detail::scale_points(feature.on, factor, row_bytes, on_pts);
    bool off_scaled = false;
    // The rest of a candidate once its on points are counted.
    auto consider = [&](int x, int y, int hits) {
      const double on_share = hits / on_total;
      if (!(on_share >= threshold)) return;
      if (!off_scaled) {
        detail::scale_points(feature.off, factor, row_bytes, off_pts);
        off_scaled = true;
      }
      const int misses = detail::count_class<Class, false>(frame, off_pts, x, y, off_needed);
      const double off_share = misses / off_total;
      if (!(off_share >= threshold)) return;
      const double score = (on_share + off_share) / 2;
      if (!best || score > best->score) best = FeatureHit{score, x, y, factor};
    };
    if (factor_by_rows[f]) {
      if (!mask_filled) {
        detail::fill_class_mask<Class>(frame, mask_left, mask_top, mask_right - mask_left + 1,
                                       mask_bottom - mask_top + 1, mask);
        mask_filled = true;
      }
      // Lane 0 of a row is the candidate at x = sx - x_half.
      for (std::size_t i = 0; i < on_pts.n; ++i) {
        mask_offsets[i] = static_cast<std::size_t>(sy - y_half + on_pts.dy[i] - mask_top) * mask.stride +
                          static_cast<std::size_t>(sx - x_half + on_pts.dx[i] - mask_left);
      }
      for (int oy = -y_half; oy <= y_half; ++oy) {
        const unsigned char* row = mask.bytes.data() + static_cast<std::size_t>(oy + y_half) * mask.stride;
        std::array<std::uint16_t, detail::kLanes> hits{};
        bool hopeless = false;
        for (std::size_t i = 0; i < on_pts.n; ++i) {
          const unsigned char* m = row + mask_offsets[i];
          for (int j = 0; j < detail::kLanes; ++j) hits[static_cast<std::size_t>(j)] += m[j];
          // Now and then: once no candidate of the row can reach the
          // threshold any more, the rest of the points are not counted.
          if (i % 16 == 15) {
            const int most = *std::max_element(hits.begin(), hits.begin() + lanes);
            if (most + static_cast<int>(on_pts.n - i - 1) < on_needed) {
              hopeless = true;
              break;
            }
          }
        }
        if (hopeless) continue;
        for (int ox = -x_half; ox <= x_half; ++ox)
          consider(sx + ox, sy + oy, hits[static_cast<std::size_t>(ox + x_half)]);
      }
      continue;
    }
    for (int oy = -y_half; oy <= y_half; ++oy) {
      for (int ox = -x_half; ox <= x_half; ++ox) {
        const int x = sx + ox;
        const int y = sy + oy;
        // Once too many points have missed, the share cannot reach the
        // threshold any more; the rest of the points are not read.
        consider(x, y, detail::count_class<Class, true>(frame, on_pts, x, y, on_needed));
        if (nearest_first && best && best->score == 1.0) break;
      }
      if (nearest_first && best && best->score == 1.0) break;
    }
    if (nearest_first && best && best->score == 1.0) break;
  }
  return best;
}

}  // namespace corv::recognition

#include "recognition/features.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace corv::recognition {

TrialFactors trial_factors(double scale, bool nearest_first) {
  TrialFactors out;
  const double candidates[] = {scale * 0.985, scale, scale * 1.015, std::nearbyint(scale * 8) / 8};
  for (double f : candidates) {
    if (std::find(out.begin(), out.end(), f) == out.end()) out.values[out.count++] = f;
  }
  // Four values at most: insertion sorts, stable by construction.
  auto insertion_sort = [&out](auto less) {
    for (std::size_t i = 1; i < out.count; ++i) {
      const double v = out.values[i];
      std::size_t j = i;
      while (j > 0 && less(v, out.values[j - 1])) {
        out.values[j] = out.values[j - 1];
        --j;
      }
      out.values[j] = v;
    }
  };
  insertion_sort([](double a, double b) { return a < b; });
  if (nearest_first) {
    insertion_sort([scale](double a, double b) { return std::fabs(a - scale) < std::fabs(b - scale); });
  }
  return out;
}

namespace detail {

void scale_points(const std::vector<Point>& points, double factor, std::size_t row_bytes, ScaledPoints& out) {
  if (points.size() > kMaxFeaturePoints) throw std::logic_error("template point list too long");
  out.n = points.size();
  if (out.n == 0) return;
  // One pass for the offsets and their extent: this runs for every template
  // at every trial factor of every candidate.
  int min_dx = rounded(points[0].x * factor), max_dx = min_dx;
  int min_dy = rounded(points[0].y * factor), max_dy = min_dy;
  // Taken every kInterleave-th point at a time: a template lists its points
  // row by row, and a candidate that lies off the text but over a light
  // area (a name field) would pass its first rows and be refused only when
  // the misses mount. Spread over the whole template, they mount sooner. A
  // count that passes reads every point, so the order changes no result.
  constexpr std::size_t kInterleave = 16;
  std::size_t k = 0;
  for (std::size_t first = 0; first < kInterleave; ++first) {
    for (std::size_t i = first; i < out.n; i += kInterleave, ++k) {
      const int dx = rounded(points[i].x * factor);
      const int dy = rounded(points[i].y * factor);
      out.dx[k] = dx;
      out.dy[k] = dy;
      min_dx = std::min(min_dx, dx);
      max_dx = std::max(max_dx, dx);
      min_dy = std::min(min_dy, dy);
      max_dy = std::max(max_dy, dy);
    }
  }
  out.min_dx = min_dx;
  out.max_dx = max_dx;
  out.min_dy = min_dy;
  out.max_dy = max_dy;
  for (std::size_t i = 0; i < out.n; ++i) {
    out.bytes[i] =
        static_cast<std::size_t>(out.dy[i] - min_dy) * row_bytes + static_cast<std::size_t>(out.dx[i] - min_dx) * 4;
  }
}

int least_passing_count(std::size_t total, double threshold) {
  const double n = static_cast<double>(total);
  for (std::size_t k = 0; k <= total; ++k) {
    if (static_cast<double>(k) / n >= threshold) return static_cast<int>(k);
  }
  return static_cast<int>(total) + 1;
}

}  // namespace detail

}  // namespace corv::recognition

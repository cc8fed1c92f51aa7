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
  for (std::size_t i = 0; i < points.size(); ++i) {
    out.dx[i] = rounded(points[i].x * factor);
    out.dy[i] = rounded(points[i].y * factor);
  }
  if (out.n == 0) return;
  out.min_dx = *std::min_element(out.dx.begin(), out.dx.begin() + static_cast<std::ptrdiff_t>(out.n));
  out.max_dx = *std::max_element(out.dx.begin(), out.dx.begin() + static_cast<std::ptrdiff_t>(out.n));
  out.min_dy = *std::min_element(out.dy.begin(), out.dy.begin() + static_cast<std::ptrdiff_t>(out.n));
  out.max_dy = *std::max_element(out.dy.begin(), out.dy.begin() + static_cast<std::ptrdiff_t>(out.n));
  for (std::size_t i = 0; i < out.n; ++i) {
    out.bytes[i] = static_cast<std::size_t>(out.dy[i] - out.min_dy) * row_bytes +
                   static_cast<std::size_t>(out.dx[i] - out.min_dx) * 4;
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

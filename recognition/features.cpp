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

void scale_points(const std::vector<Point>& points, double factor, ScaledPoints& out) {
  if (points.size() > kMaxFeaturePoints) throw std::logic_error("template point list too long");
  out.n = points.size();
  for (std::size_t i = 0; i < points.size(); ++i) {
    out.dx[i] = rounded(points[i].x * factor);
    out.dy[i] = rounded(points[i].y * factor);
  }
}

}  // namespace detail

}  // namespace corv::recognition

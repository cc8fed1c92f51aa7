#include "recognition/sample.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <unordered_map>

namespace corv::recognition {

int channel_distance(Rgb a, Rgb b) { return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}); }

Rgb background_color(std::span<const Rgb> sample) {
  // Counting by first occurrence keeps ties deterministic: the colour met
  // first in sample order wins.
  std::unordered_map<std::uint32_t, int> counts;
  counts.reserve(sample.size());
  Rgb best = sample.front();
  int best_count = 0;
  for (const Rgb& c : sample) {
    const auto key = static_cast<std::uint32_t>((c.r << 16) | (c.g << 8) | c.b);
    ++counts[key];
  }
  for (const Rgb& c : sample) {
    const auto key = static_cast<std::uint32_t>((c.r << 16) | (c.g << 8) | c.b);
    const int n = counts[key];
    if (n > best_count) {
      best = c;
      best_count = n;
    }
  }
  return best;
}

bool patch_match(std::span<const Rgb> a, std::span<const Rgb> b) {
  if (a.size() != b.size() || a.empty()) return false;
  const std::size_t n = a.size();
  std::size_t matching = 0;
  for (std::size_t i = 0; i < n; ++i) matching += channel_distance(a[i], b[i]) <= 18 ? 1 : 0;
  // Shares compared as exact fractions: matching / n >= 0.94.
  if (matching * 100 < n * 94) return false;
  const Rgb background = background_color(a);
  std::size_t features = 0;
  std::size_t feature_matches = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (channel_distance(a[i], background) <= 45) continue;
    ++features;
    feature_matches += channel_distance(a[i], b[i]) <= 18 ? 1 : 0;
  }
  if (features == 0) return true;
  return feature_matches * 10 >= features * 9;
}

bool distinctive_patch(std::span<const Rgb> sample) {
  if (sample.empty()) return false;
  const Rgb background = background_color(sample);
  int count = 0;
  for (const Rgb& c : sample) count += channel_distance(c, background) > 45 ? 1 : 0;
  return count >= 6;
}

}  // namespace corv::recognition

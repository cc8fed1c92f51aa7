#include "recognition/readback.h"

#include <cmath>
#include <vector>

#include "recognition/colors.h"

namespace corv::recognition {

SaleFieldMask sale_field_mask(const ScreenFrame& frame, Point point, double scale) {
  SaleFieldMask mask(kMaskLength, '0');
  int dx[kMaskColumns];
  for (int c = 0; c < kMaskColumns; ++c) dx[c] = static_cast<int>(std::nearbyint((c - 17) * scale));
  std::size_t i = 0;
  for (int r = 0; r < kMaskRows; ++r) {
    const int y = point.y + static_cast<int>(std::nearbyint((r - 7) * scale));
    for (int c = 0; c < kMaskColumns; ++c, ++i) {
      if (min_channel(frame.pixel(point.x + dx[c], y)) < 150) mask[i] = '1';
    }
  }
  return mask;
}

namespace {

// A caret: at most two columns wide and at least six rows tall, judged by the
// extremes only.
bool thin(const std::vector<int>& indices) {
  int min_col = kMaskColumns, max_col = -1, min_row = kMaskRows, max_row = -1;
  for (int i : indices) {
    const int col = i % kMaskColumns;
    const int row = i / kMaskColumns;
    min_col = std::min(min_col, col);
    max_col = std::max(max_col, col);
    min_row = std::min(min_row, row);
    max_row = std::max(max_row, row);
  }
  return max_col - min_col <= 1 && max_row - min_row >= 5;
}

}  // namespace

bool sale_mask_matches(std::string_view expected, std::string_view observed) {
  if (expected.size() != static_cast<std::size_t>(kMaskLength) ||
      observed.size() != static_cast<std::size_t>(kMaskLength)) {
    return false;
  }
  int dark = 0;
  std::vector<int> missing;
  std::vector<int> extra;
  for (int i = 0; i < kMaskLength; ++i) {
    const bool want = expected[static_cast<std::size_t>(i)] == '1';
    const bool seen = observed[static_cast<std::size_t>(i)] == '1';
    dark += want ? 1 : 0;
    if (want && !seen) missing.push_back(i);
    if (!want && seen) extra.push_back(i);
  }
  if (dark < 4) return false;
  const int allowance = dark / 100;
  const int lost = static_cast<int>(missing.size());
  const bool missing_ok = lost <= allowance || (thin(missing) && dark - lost >= 4);
  const bool extra_ok = extra.empty() || thin(extra);
  return missing_ok && extra_ok;
}

}  // namespace corv::recognition

// Typed-text read-back: an input field read as a mask of dark pixels and
// compared with a reference mask taken once with the same values typed.
#pragma once

#include <string>
#include <string_view>

#include "desktop/types.h"

namespace corv::recognition {

using desktop::Point;
using desktop::ScreenFrame;

// 15 rows of 142 "0"/"1" characters, row after row; "1" marks a pixel whose
// smallest channel is below 150. Column c, row r is the offset (c - 17, r - 7)
// from the field point at scale 1.
using SaleFieldMask = std::string;

inline constexpr int kMaskColumns = 142;
inline constexpr int kMaskRows = 15;
inline constexpr int kMaskLength = kMaskColumns * kMaskRows;

SaleFieldMask sale_field_mask(const ScreenFrame& frame, Point point, double scale);

// Whether `observed` shows the same text as `expected`, allowing one lost dark
// pixel per hundred and a thin vertical line (the caret) missing or extra.
bool sale_mask_matches(std::string_view expected, std::string_view observed);

}  // namespace corv::recognition

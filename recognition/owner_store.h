// The user's own store window: the orange Close Store button with a green
// probe above it and the Sold Items label, matched by label templates.
#pragma once

#include <optional>

#include "desktop/types.h"
#include "recognition/errors.h"
#include "recognition/features.h"

namespace corv::recognition {

using desktop::Point;
using desktop::ScreenFrame;

inline constexpr const char* kNoUniqueOwnerStore =
    "No unique owner store found. Keep your own store window visible with Close Store and Sold Items.";

struct OwnerStoreMatch {
  Point button;        // centre of the orange box
  Point sold;          // centre of the matched Sold Items box
  double score = 0.0;  // the lower of the two label scores
  friend bool operator==(const OwnerStoreMatch&, const OwnerStoreMatch&) = default;
};

// NoUniqueMatchError (kNoUniqueOwnerStore) unless exactly one window matches.
OwnerStoreMatch detect_owner_store(const ScreenFrame& frame);

// The label search with the own-store parameters (owner_label_pixel, half
// windows 5 and 4, threshold 0.85, factors ascending, no early stop).
std::optional<FeatureHit> match_owner_text(const ScreenFrame& frame, int left, int top, double scale,
                                           const TextFeature& reference);

}  // namespace corv::recognition

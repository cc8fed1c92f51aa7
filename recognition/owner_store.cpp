#include "recognition/owner_store.h"

#include <algorithm>
#include <cmath>

#include "core/errors.h"
#include "recognition/colors.h"
#include "recognition/finders.h"
#include "recognition/tables.h"

namespace corv::recognition {

namespace {

int rounded(double v) { return static_cast<int>(std::nearbyint(v)); }

// The store window's green strip sits above the button's left end.
bool green_probe(Rgb c) { return c.g > c.r + 10 && c.g > c.b + 65; }

}  // namespace

std::optional<FeatureHit> match_owner_text(const ScreenFrame& frame, int left, int top, double scale,
                                           const TextFeature& reference) {
  return match_text_feature<owner_label_pixel>(frame, left, top, scale, reference, 5, 4, 0.85, false);
}

OwnerStoreMatch detect_owner_store(const ScreenFrame& frame) {
  const FeatureTable* label_sets[] = {&reopen_features(), &owner_text_variant(), &owner_reopened_variant()};
  const double probe_width = reopen_features().at("button").panel_width;
  std::optional<OwnerStoreMatch> only;
  int found = 0;
  for (const PanelBox& box : owner_store_candidates(frame)) {
    const double s = box.width / probe_width;
    if (!(s >= 0.6 && s <= 2)) continue;
    if (!green_probe(frame.pixel(box.left + rounded(6 * s), box.top - rounded(58 * s)))) continue;
    for (const FeatureTable* set : label_sets) {
      const TextFeature& button = set->at("button");
      const TextFeature& sold = set->at("sold");
      const double scale = static_cast<double>(box.width) / button.panel_width;
      const auto button_hit = match_owner_text(frame, box.left, box.top, scale, button);
      if (!button_hit) continue;
      const auto sold_hit = match_owner_text(frame, box.left, box.top, scale, sold);
      if (!sold_hit) continue;
      OwnerStoreMatch m;
      m.button = Point{box.left + box.width / 2, box.top + box.height / 2};
      m.sold = Point{sold_hit->x + rounded(sold.width * sold_hit->factor / 2),
                     sold_hit->y + rounded(sold.height * sold_hit->factor / 2)};
      m.score = std::min(button_hit->score, sold_hit->score);
      ++found;
      only = m;
      break;
    }
  }
  if (found != 1) throw NoUniqueMatchError(kNoUniqueOwnerStore);
  return *only;
}

}  // namespace corv::recognition

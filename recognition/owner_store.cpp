#include "recognition/owner_store.h"

#include "core/errors.h"

namespace corv::recognition {

OwnerStoreMatch detect_owner_store(const ScreenFrame&) { throw ValueError(kNoUniqueOwnerStore); }

std::optional<FeatureHit> match_owner_text(const ScreenFrame&, int, int, double, const TextFeature&) {
  return std::nullopt;
}

}  // namespace corv::recognition

#include "recognition/tables.h"

#include <stdexcept>

namespace corv::recognition {

const TextFeature& FeatureTable::at(std::string_view key) const {
  if (const TextFeature* f = find(key)) return *f;
  throw std::out_of_range("no template named " + std::string(key));
}

const TextFeature* FeatureTable::find(std::string_view key) const {
  for (const Entry& e : entries_) {
    if (e.first == key) return e.second;
  }
  return nullptr;
}

void FeatureTable::add(std::string key, const TextFeature* feature) {
  entries_.emplace_back(std::move(key), feature);
}

}  // namespace corv::recognition

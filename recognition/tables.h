// The embedded template tables. Each is stored in the program as base64 text
// of a zlib stream holding one JSON document; all are decoded once when the
// program starts, before any detector runs, and never change afterwards.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "recognition/features.h"

namespace corv::recognition {

// Named templates in stored order. Entries point into the loaded tables, so
// one record can sit in two tables (the first close-store layout does).
class FeatureTable {
 public:
  using Entry = std::pair<std::string, const TextFeature*>;
  const std::vector<Entry>& entries() const { return entries_; }
  // The named feature; std::out_of_range when the table has no such entry.
  const TextFeature& at(std::string_view key) const;
  const TextFeature* find(std::string_view key) const;
  std::size_t size() const { return entries_.size(); }
  void add(std::string key, const TextFeature* feature);

 private:
  std::vector<Entry> entries_;
};

// The TO SELL title bitmap: dark cells ("on") and light cells ("off") of a
// 56 x 12 grid.
struct SaleTitle {
  std::vector<Point> on;
  std::vector<Point> off;
};

// "name", "retry", then "close" (the same record as reopen_features "close").
const FeatureTable& dialog_features();
// "close", "button", "sold".
const FeatureTable& reopen_features();
// "button", "sold" of the 99-pixel button layout.
const FeatureTable& owner_text_variant();
// The 504-pixel close-store layout.
const TextFeature& close_text_variant();
// "button", "sold" as shown after the store was reopened (157-pixel button).
const FeatureTable& owner_reopened_variant();
const SaleTitle& sale_title();

// Decodes every table now; later calls return at once. The program calls it
// at start-up; the accessors above call it too.
void load_tables();

// The stored form: base64 (standard alphabet, padded) of a zlib stream of one
// JSON document. Both directions, so tools and tests build the same form.
// decode_stored_table throws std::runtime_error on malformed input.
nlohmann::ordered_json decode_stored_table(std::string_view stored);
std::string encode_stored_table(const nlohmann::ordered_json& document);

// A feature record from its JSON object, and back; the JSON form carries only
// the keys the record has.
TextFeature feature_from_json(const nlohmann::ordered_json& object);
nlohmann::ordered_json feature_to_json(const TextFeature& feature);

std::string base64_encode(std::string_view bytes);
// std::runtime_error on a character outside the alphabet or bad padding.
std::string base64_decode(std::string_view text);

}  // namespace corv::recognition

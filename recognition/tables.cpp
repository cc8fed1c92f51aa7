#include "recognition/tables.h"

#include <deque>
#include <stdexcept>

#include "recognition/data/stand_in_tables.inc"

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

void FeatureTable::add(std::string key, const TextFeature* feature) { entries_.emplace_back(std::move(key), feature); }

namespace {

std::vector<Point> title_points(const nlohmann::ordered_json& v) {
  std::vector<Point> out;
  for (const auto& p : v) out.push_back(Point{p.at(0).get<int>(), p.at(1).get<int>()});
  return out;
}

// Built once; the deque keeps every record at a fixed address so tables can
// share one.
struct Loaded {
  std::deque<TextFeature> records;
  FeatureTable dialog;
  FeatureTable reopen;
  FeatureTable owner_variant;
  const TextFeature* close_variant = nullptr;
  FeatureTable owner_reopened;
  SaleTitle title;

  const TextFeature* keep(const nlohmann::ordered_json& object) {
    records.push_back(feature_from_json(object));
    return &records.back();
  }

  void fill(FeatureTable& table, const nlohmann::ordered_json& document) {
    for (const auto& [key, value] : document.items()) table.add(key, keep(value));
  }

  Loaded() {
    fill(dialog, decode_stored_table(stored::kDialogFeatures));
    fill(reopen, decode_stored_table(stored::kReopenFeatures));
    dialog.add("close", &reopen.at("close"));
    fill(owner_variant, decode_stored_table(stored::kOwnerTextVariant));
    close_variant = keep(decode_stored_table(stored::kCloseTextVariant));
    fill(owner_reopened, decode_stored_table(stored::kOwnerReopenedVariant));
    const auto sale = decode_stored_table(stored::kSaleTitle);
    title.on = title_points(sale.at("on"));
    title.off = title_points(sale.at("off"));
  }
};

const Loaded& loaded() {
  static const Loaded tables;
  return tables;
}

// The tables are decoded while the program starts, before main and so before
// any detector can run.
[[maybe_unused]] const bool kLoadedAtStart = (load_tables(), true);

}  // namespace

void load_tables() { (void)loaded(); }

const FeatureTable& dialog_features() { return loaded().dialog; }
const FeatureTable& reopen_features() { return loaded().reopen; }
const FeatureTable& owner_text_variant() { return loaded().owner_variant; }
const TextFeature& close_text_variant() { return *loaded().close_variant; }
const FeatureTable& owner_reopened_variant() { return loaded().owner_reopened; }
const SaleTitle& sale_title() { return loaded().title; }

}  // namespace corv::recognition

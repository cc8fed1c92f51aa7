#include "tools/tables/stand_in.h"

#include <gtest/gtest.h>

#include "recognition/tables.h"

namespace corv::tables {
namespace {

using recognition::FeatureTable;

const TextFeature& embedded(const FeatureRule& r) {
  if (r.table == "_DIALOG_FEATURES") return recognition::dialog_features().at(r.key);
  if (r.table == "_REOPEN_FEATURES") return recognition::reopen_features().at(r.key);
  if (r.table == "_OWNER_TEXT_VARIANT") return recognition::owner_text_variant().at(r.key);
  if (r.table == "_CLOSE_TEXT_VARIANT") return recognition::close_text_variant();
  return recognition::owner_reopened_variant().at(r.key);
}

TEST(StandInTables, EveryEmbeddedFeatureMeetsItsRule) {
  for (const FeatureRule& r : feature_rules()) {
    const auto problems = check_feature(embedded(r), r);
    EXPECT_TRUE(problems.empty()) << r.table << " " << r.key << ": " << problems.front();
  }
}

TEST(StandInTables, EmbeddedTablesAreTheGeneratorsOutput) {
  // Guards against the committed source drifting from the generator.
  const TableDocuments d = stand_in_documents(kStandInSeed);
  for (const FeatureRule& r : feature_rules()) {
    nlohmann::ordered_json want;
    if (r.table == "_DIALOG_FEATURES") want = d.dialog_features.at(r.key);
    if (r.table == "_REOPEN_FEATURES") want = d.reopen_features.at(r.key);
    if (r.table == "_OWNER_TEXT_VARIANT") want = d.owner_text_variant.at(r.key);
    if (r.table == "_CLOSE_TEXT_VARIANT") want = d.close_text_variant;
    if (r.table == "_OWNER_REOPENED_VARIANT") want = d.owner_reopened_variant.at(r.key);
    EXPECT_EQ(recognition::feature_to_json(embedded(r)), want) << r.table << " " << r.key;
  }
}

TEST(StandInTables, EmbeddedTitleIsTheTranscribedBitmap) {
  const nlohmann::ordered_json doc = sale_title_document();
  const recognition::SaleTitle& title = recognition::sale_title();
  nlohmann::ordered_json on = nlohmann::ordered_json::array(), off = nlohmann::ordered_json::array();
  for (Point p : title.on) on.push_back({p.x, p.y});
  for (Point p : title.off) off.push_back({p.x, p.y});
  EXPECT_EQ(on, doc.at("on"));
  EXPECT_EQ(off, doc.at("off"));
}

TEST(StandInTables, OtherSeedsAlsoMeetTheRulesAndDiffer) {
  for (std::uint64_t seed : {1ull, 99ull, 123456789ull}) {
    for (const FeatureRule& r : feature_rules()) {
      const TextFeature f = stand_in_feature(r, seed);
      EXPECT_TRUE(check_feature(f, r).empty()) << seed << " " << r.table << " " << r.key;
      EXPECT_EQ(f, stand_in_feature(r, seed));
    }
  }
  EXPECT_NE(stand_in_feature(feature_rules()[0], 1).on, stand_in_feature(feature_rules()[0], 2).on);
}

TEST(StandInTables, CheckFeatureReportsBrokenTables) {
  const FeatureRule& r = feature_rules()[0];
  TextFeature f = stand_in_feature(r, 5);
  TextFeature close = f;
  close.off.back() = Point{f.on.front().x + 2, f.on.front().y};  // within 2 of an on point
  EXPECT_FALSE(check_feature(close, r).empty());
  TextFeature dup = f;
  dup.on.back() = dup.on.front();
  EXPECT_FALSE(check_feature(dup, r).empty());
  TextFeature wrong = f;
  wrong.panel_width = 517;
  EXPECT_FALSE(check_feature(wrong, r).empty());
}

}  // namespace
}  // namespace corv::tables

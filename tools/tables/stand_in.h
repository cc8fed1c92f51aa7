// Seeded stand-in template tables. They carry the header values, list sizes,
// extents and row bands of the game's own templates, with point coordinates
// made up: the game's texts are sampled with the table builder from real
// captures by whoever has the game.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "recognition/features.h"

namespace corv::tables {

using recognition::Point;
using recognition::TextFeature;

struct RowBand {
  int lo = 0;
  int hi = 0;
};

// Where one point list may lie: x from min_x to max_x, rows in the bands.
// Every extreme (min_x, max_x, each band's first and last row) is taken by
// some point; with every_row each row of every band is.
struct PointRule {
  int count = 0;
  int min_x = 0;
  int max_x = 0;
  std::vector<RowBand> bands;
  bool every_row = false;
};

struct FeatureRule {
  std::string table;  // e.g. "_DIALOG_FEATURES"
  std::string key;    // feature name; empty for a table that is one feature
  int width = 0;
  int height = 0;
  Point offset;
  int panel_width = 0;
  std::optional<Point> ok_offset;
  std::optional<Point> field_offset;
  std::optional<std::pair<int, int>> height_range;
  PointRule on;
  PointRule off;
};

// The ten features of the five tables, in table order.
const std::vector<FeatureRule>& feature_rules();

// Everything a feature must meet: header values, counts, extents and bands,
// points inside the box, no duplicates, on and off disjoint, and every on
// point at least 3 pixels (Chebyshev) from every off point. Returns the
// problems found, empty when none.
std::vector<std::string> check_feature(const TextFeature& feature, const FeatureRule& rule);

// One stand-in feature; the same seed gives the same points.
TextFeature stand_in_feature(const FeatureRule& rule, std::uint64_t seed);

// The six stored documents in stored order: the five template tables and the
// TO SELL title bitmap.
struct TableDocuments {
  nlohmann::ordered_json dialog_features;
  nlohmann::ordered_json reopen_features;
  nlohmann::ordered_json owner_text_variant;
  nlohmann::ordered_json close_text_variant;
  nlohmann::ordered_json owner_reopened_variant;
  nlohmann::ordered_json sale_title;
};

TableDocuments stand_in_documents(std::uint64_t seed);

// The title bitmap ("#" dark, "." light), 12 rows of 56 cells.
const std::vector<std::string>& sale_title_rows();
nlohmann::ordered_json sale_title_document();

// C++ source that embeds the documents in their stored form.
std::string render_table_source(const TableDocuments& documents, std::uint64_t seed);

inline constexpr std::uint64_t kStandInSeed = 20240611;

}  // namespace corv::tables

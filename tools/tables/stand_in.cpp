#include "tools/tables/stand_in.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>
#include <stdexcept>

#include "recognition/tables.h"

namespace corv::tables {

namespace {

PointRule rule(int count, int min_x, int max_x, std::vector<RowBand> bands, bool every_row = false) {
  return PointRule{count, min_x, max_x, std::move(bands), every_row};
}

// splitmix64: small, fast and the same on every platform, unlike the
// standard distributions.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  int between(int lo, int hi) { return lo + below(hi - lo + 1); }

 private:
  std::uint64_t state_;
};

bool in_bands(const std::vector<RowBand>& bands, int y) {
  for (const RowBand& b : bands) {
    if (y >= b.lo && y <= b.hi) return true;
  }
  return false;
}

int random_row(Rng& rng, const std::vector<RowBand>& bands) {
  const RowBand& b = bands[static_cast<std::size_t>(rng.below(static_cast<int>(bands.size())))];
  return rng.between(b.lo, b.hi);
}

bool less_row_order(Point a, Point b) { return a.y != b.y ? a.y < b.y : a.x < b.x; }

// A width x height grid of flags.
class Grid {
 public:
  Grid(int w, int h) : w_(w), h_(h), cells_(static_cast<std::size_t>(w) * h, 0) {}
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }
  bool get(int x, int y) const { return inside(x, y) && cells_[idx(x, y)] != 0; }
  void set(int x, int y) {
    if (inside(x, y)) cells_[idx(x, y)] = 1;
  }
  // Marks every cell within Chebyshev distance `r` of (x, y).
  void mark_around(int x, int y, int r) {
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx) set(x + dx, y + dy);
  }

 private:
  std::size_t idx(int x, int y) const { return static_cast<std::size_t>(y) * w_ + x; }
  int w_, h_;
  std::vector<char> cells_;
};

std::vector<Point> forced_points(Rng& rng, const PointRule& r) {
  std::vector<Point> out;
  out.push_back({r.min_x, random_row(rng, r.bands)});
  out.push_back({r.max_x, random_row(rng, r.bands)});
  for (const RowBand& b : r.bands) {
    if (r.every_row) {
      // A vertical stroke covers every row of the band at once, as a letter
      // stem would, and keeps the on area compact.
      const int x = rng.between(r.min_x, r.max_x);
      for (int y = b.lo; y <= b.hi; ++y) out.push_back({x, y});
    } else {
      out.push_back({rng.between(r.min_x, r.max_x), b.lo});
      out.push_back({rng.between(r.min_x, r.max_x), b.hi});
    }
  }
  std::sort(out.begin(), out.end(), less_row_order);
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::optional<TextFeature> attempt(const FeatureRule& fr, Rng& rng) {
  const int w = fr.width, h = fr.height;
  const std::vector<Point> off_forced = forced_points(rng, fr.off);
  const std::vector<Point> on_forced = forced_points(rng, fr.on);
  Grid near_off(w, h);  // cells an on point may not take
  for (Point p : off_forced) near_off.mark_around(p.x, p.y, 2);
  Grid on(w, h);
  std::vector<Point> on_pts;
  for (Point p : on_forced) {
    if (near_off.get(p.x, p.y)) return std::nullopt;
    on.set(p.x, p.y);
    on_pts.push_back(p);
  }
  if (static_cast<int>(on_pts.size()) > fr.on.count) return std::nullopt;
  auto allowed = [&](int x, int y) {
    return x >= fr.on.min_x && x <= fr.on.max_x && y >= 0 && y < h && in_bands(fr.on.bands, y) && !near_off.get(x, y) &&
           !on.get(x, y);
  };
  auto on_neighbours = [&](int x, int y) {
    int n = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) n += on.get(x + dx, y + dy) ? 1 : 0;
    return n;
  };
  // Compact blobs (like strokes of letters) leave room for off points.
  int stalls = 0;
  while (static_cast<int>(on_pts.size()) < fr.on.count) {
    std::optional<Point> pick;
    if (rng.below(100) >= 6) {
      int best = -1;
      for (int k = 0; k < 12; ++k) {
        const Point base = on_pts[static_cast<std::size_t>(rng.below(static_cast<int>(on_pts.size())))];
        const Point c{base.x + rng.between(-1, 1), base.y + rng.between(-1, 1)};
        if (!allowed(c.x, c.y)) continue;
        const int n = on_neighbours(c.x, c.y);
        if (n > best) {
          best = n;
          pick = c;
        }
      }
    }
    if (!pick) {
      const Point c{rng.between(fr.on.min_x, fr.on.max_x), random_row(rng, fr.on.bands)};
      if (allowed(c.x, c.y)) pick = c;
    }
    if (!pick) {
      if (++stalls > 100000) return std::nullopt;
      continue;
    }
    on.set(pick->x, pick->y);
    on_pts.push_back(*pick);
  }
  Grid near_on(w, h);
  for (Point p : on_pts) near_on.mark_around(p.x, p.y, 2);
  std::vector<Point> off_pts;
  Grid off(w, h);
  for (Point p : off_forced) {
    if (near_on.get(p.x, p.y)) return std::nullopt;
    off.set(p.x, p.y);
    off_pts.push_back(p);
  }
  std::vector<Point> eligible;
  for (int y = 0; y < h; ++y) {
    if (!in_bands(fr.off.bands, y)) continue;
    for (int x = fr.off.min_x; x <= fr.off.max_x; ++x) {
      if (!near_on.get(x, y) && !off.get(x, y)) eligible.push_back({x, y});
    }
  }
  const std::size_t need =
      static_cast<std::size_t>(fr.off.count) - std::min(off_pts.size(), static_cast<std::size_t>(fr.off.count));
  if (off_pts.size() > static_cast<std::size_t>(fr.off.count) || eligible.size() < need) return std::nullopt;
  for (std::size_t i = 0; i < need; ++i) {
    const std::size_t j = i + static_cast<std::size_t>(rng.below(static_cast<int>(eligible.size() - i)));
    std::swap(eligible[i], eligible[j]);
    off_pts.push_back(eligible[i]);
  }
  TextFeature f;
  f.width = w;
  f.height = h;
  f.offset = fr.offset;
  f.panel_width = fr.panel_width;
  f.ok_offset = fr.ok_offset;
  f.field_offset = fr.field_offset;
  f.height_range = fr.height_range;
  std::sort(on_pts.begin(), on_pts.end(), less_row_order);
  std::sort(off_pts.begin(), off_pts.end(), less_row_order);
  f.on = std::move(on_pts);
  f.off = std::move(off_pts);
  return f;
}

void check_points(const std::vector<Point>& pts, const PointRule& r, const TextFeature& f, const std::string& what,
                  std::vector<std::string>& problems) {
  if (static_cast<int>(pts.size()) != r.count) {
    problems.push_back(what + ": " + std::to_string(pts.size()) + " points, want " + std::to_string(r.count));
  }
  if (pts.empty()) return;
  int min_x = pts[0].x, max_x = pts[0].x;
  std::set<int> rows;
  for (Point p : pts) {
    min_x = std::min(min_x, p.x);
    max_x = std::max(max_x, p.x);
    rows.insert(p.y);
    if (p.x < 0 || p.y < 0 || p.x >= f.width || p.y >= f.height) {
      problems.push_back(what + ": point outside the box");
    }
    if (!in_bands(r.bands, p.y))
      problems.push_back(what + ": point in row " + std::to_string(p.y) + " outside its bands");
  }
  if (min_x != r.min_x || max_x != r.max_x) {
    problems.push_back(what + ": x extent " + std::to_string(min_x) + ".." + std::to_string(max_x));
  }
  for (const RowBand& b : r.bands) {
    for (int y = b.lo; y <= b.hi; ++y) {
      const bool needed = r.every_row || y == b.lo || y == b.hi;
      if (needed && !rows.count(y)) problems.push_back(what + ": no point in row " + std::to_string(y));
    }
  }
  std::set<std::pair<int, int>> seen;
  for (Point p : pts) {
    if (!seen.insert({p.x, p.y}).second) problems.push_back(what + ": duplicate point");
  }
}

}  // namespace

const std::vector<FeatureRule>& feature_rules() {
  static const std::vector<FeatureRule> rules = {
      {"_DIALOG_FEATURES",
       "name",
       407,
       23,
       {22, 31},
       518,
       Point{368, 183},
       Point{257, 91},
       std::nullopt,
       rule(160, 0, 401, {{0, 18}}),
       rule(100, 2, 405, {{0, 22}})},
      {"_DIALOG_FEATURES",
       "retry",
       282,
       20,
       {116, 36},
       518,
       Point{472, 136},
       std::nullopt,
       std::nullopt,
       rule(160, 0, 281, {{0, 16}}),
       rule(100, 1, 281, {{0, 19}})},
      {"_REOPEN_FEATURES",
       "close",
       231,
       28,
       {43, 27},
       323,
       Point{229, 111},
       std::nullopt,
       std::nullopt,
       rule(100, 0, 229, {{0, 9}, {20, 27}}, true),
       rule(100, 0, 226, {{0, 27}})},
      {"_REOPEN_FEATURES",
       "button",
       68,
       9,
       {17, 4},
       98,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       rule(79, 0, 67, {{0, 8}}),
       rule(100, 0, 67, {{0, 8}})},
      {"_REOPEN_FEATURES",
       "sold",
       69,
       10,
       {15, -63},
       98,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       rule(100, 1, 68, {{0, 9}}),
       rule(100, 0, 68, {{0, 9}})},
      {"_OWNER_TEXT_VARIANT",
       "button",
       68,
       9,
       {17, 5},
       99,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       rule(90, 0, 67, {{0, 8}}),
       rule(100, 0, 65, {{0, 8}})},
      {"_OWNER_TEXT_VARIANT",
       "sold",
       69,
       10,
       {15, -62},
       99,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       rule(100, 0, 68, {{0, 9}}),
       rule(100, 0, 68, {{0, 9}})},
      {"_CLOSE_TEXT_VARIANT",
       "",
       375,
       45,
       {60, 42},
       504,
       Point{360, 176},
       std::nullopt,
       std::make_pair(110, 170),
       rule(160, 1, 372, {{0, 0}, {2, 16}, {29, 44}}, true),
       rule(160, 3, 371, {{2, 18}, {32, 44}})},
      {"_OWNER_REOPENED_VARIANT",
       "button",
       127,
       14,
       {14, 9},
       157,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       rule(160, 0, 126, {{0, 13}}),
       rule(160, 2, 126, {{0, 13}})},
      {"_OWNER_REOPENED_VARIANT",
       "sold",
       111,
       15,
       {24, -98},
       157,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       rule(160, 0, 110, {{0, 14}}),
       rule(160, 0, 110, {{0, 14}})},
  };
  return rules;
}

std::vector<std::string> check_feature(const TextFeature& f, const FeatureRule& r) {
  std::vector<std::string> problems;
  if (f.width != r.width || f.height != r.height) problems.push_back("box size");
  if (f.offset != r.offset) problems.push_back("offset");
  if (f.panel_width != r.panel_width) problems.push_back("panel_width");
  if (f.ok_offset != r.ok_offset) problems.push_back("ok_offset");
  if (f.field_offset != r.field_offset) problems.push_back("field_offset");
  if (f.height_range != r.height_range) problems.push_back("height_range");
  check_points(f.on, r.on, f, "on", problems);
  check_points(f.off, r.off, f, "off", problems);
  Grid near_on(f.width, f.height);
  for (Point p : f.on) near_on.mark_around(p.x, p.y, 2);
  for (Point p : f.off) {
    if (near_on.get(p.x, p.y)) {
      problems.push_back("off point (" + std::to_string(p.x) + ", " + std::to_string(p.y) +
                         ") within 2 pixels of an on point");
    }
  }
  return problems;
}

TextFeature stand_in_feature(const FeatureRule& fr, std::uint64_t seed) {
  for (std::uint64_t n = 0; n < 1000; ++n) {
    Rng rng(seed * 1000003ull + n);
    if (auto f = attempt(fr, rng)) {
      if (check_feature(*f, fr).empty()) return *f;
    }
  }
  throw std::runtime_error("no stand-in found for " + fr.table + " " + fr.key);
}

TableDocuments stand_in_documents(std::uint64_t seed) {
  TableDocuments d;
  d.dialog_features = nlohmann::ordered_json::object();
  d.reopen_features = nlohmann::ordered_json::object();
  d.owner_text_variant = nlohmann::ordered_json::object();
  d.owner_reopened_variant = nlohmann::ordered_json::object();
  std::uint64_t i = 0;
  for (const FeatureRule& r : feature_rules()) {
    const auto json = recognition::feature_to_json(stand_in_feature(r, seed + 7919 * ++i));
    if (r.table == "_DIALOG_FEATURES") d.dialog_features[r.key] = json;
    if (r.table == "_REOPEN_FEATURES") d.reopen_features[r.key] = json;
    if (r.table == "_OWNER_TEXT_VARIANT") d.owner_text_variant[r.key] = json;
    if (r.table == "_CLOSE_TEXT_VARIANT") d.close_text_variant = json;
    if (r.table == "_OWNER_REOPENED_VARIANT") d.owner_reopened_variant[r.key] = json;
  }
  d.sale_title = sale_title_document();
  return d;
}

const std::vector<std::string>& sale_title_rows() {
  static const std::vector<std::string> rows = {
      "........................................................",
      "........................................................",
      "........................................................",
      "..######....###.........#####..#######..#......#........",
      "..######....###.........#####..#######..#......#........",
      "....##....#.....#......#.......##.......#......#........",
      "....##....#.....#.......####...######...#......#........",
      "....##....#.....#..............##.......#......#........",
      "....##....#.....#...........#..##.......#......#........",
      "....##.....#####.......#####...#######..#####..#####....",
      "........................................................",
      "........................................................",
  };
  return rows;
}

nlohmann::ordered_json sale_title_document() {
  auto on = nlohmann::ordered_json::array();
  auto off = nlohmann::ordered_json::array();
  const auto& rows = sale_title_rows();
  for (std::size_t y = 0; y < rows.size(); ++y) {
    for (std::size_t x = 0; x < rows[y].size(); ++x) {
      auto cell = nlohmann::ordered_json::array({static_cast<int>(x), static_cast<int>(y)});
      (rows[y][x] == '#' ? on : off).push_back(std::move(cell));
    }
  }
  nlohmann::ordered_json doc;
  doc["on"] = std::move(on);
  doc["off"] = std::move(off);
  return doc;
}

std::string render_table_source(const TableDocuments& d, std::uint64_t seed) {
  std::ostringstream out;
  out << "// Generated by corv_stand_in_tables with seed " << seed << "; do not edit.\n"
      << "// Stand-in templates: see the README on building tables from real captures.\n"
      << "#pragma once\n\n#include <string_view>\n\nnamespace corv::recognition::stored {\n";
  auto emit = [&out](const char* name, const nlohmann::ordered_json& doc) {
    const std::string text = recognition::encode_stored_table(doc);
    out << "\ninline constexpr std::string_view " << name << " =";
    for (std::size_t i = 0; i < text.size(); i += 76) out << "\n    \"" << text.substr(i, 76) << "\"";
    out << ";\n";
  };
  emit("kDialogFeatures", d.dialog_features);
  emit("kReopenFeatures", d.reopen_features);
  emit("kOwnerTextVariant", d.owner_text_variant);
  emit("kCloseTextVariant", d.close_text_variant);
  emit("kOwnerReopenedVariant", d.owner_reopened_variant);
  emit("kSaleTitle", d.sale_title);
  out << "\n}  // namespace corv::recognition::stored\n";
  return out.str();
}

}  // namespace corv::tables

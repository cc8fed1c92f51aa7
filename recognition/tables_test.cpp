#include "recognition/tables.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace corv::recognition {
namespace {

struct Header {
  const FeatureTable* table;  // null: the close-store variant
  const char* key;
  int width, height;
  Point offset;
  int panel_width;
  std::optional<Point> ok, field;
  std::optional<std::pair<int, int>> height_range;
  std::size_t on, off;
};

TEST(Tables, HeaderValuesAndCounts) {
  const Header headers[] = {
      {&dialog_features(), "name", 407, 23, {22, 31}, 518, Point{368, 183}, Point{257, 91}, {}, 160, 100},
      {&dialog_features(), "retry", 282, 20, {116, 36}, 518, Point{472, 136}, {}, {}, 160, 100},
      {&reopen_features(), "close", 231, 28, {43, 27}, 323, Point{229, 111}, {}, {}, 100, 100},
      {&reopen_features(), "button", 68, 9, {17, 4}, 98, {}, {}, {}, 79, 100},
      {&reopen_features(), "sold", 69, 10, {15, -63}, 98, {}, {}, {}, 100, 100},
      {&owner_text_variant(), "button", 68, 9, {17, 5}, 99, {}, {}, {}, 90, 100},
      {&owner_text_variant(), "sold", 69, 10, {15, -62}, 99, {}, {}, {}, 100, 100},
      {nullptr, "", 375, 45, {60, 42}, 504, Point{360, 176}, {}, std::make_pair(110, 170), 160, 160},
      {&owner_reopened_variant(), "button", 127, 14, {14, 9}, 157, {}, {}, {}, 160, 160},
      {&owner_reopened_variant(), "sold", 111, 15, {24, -98}, 157, {}, {}, {}, 160, 160},
  };
  for (const Header& h : headers) {
    const TextFeature& f = h.table ? h.table->at(h.key) : close_text_variant();
    SCOPED_TRACE(h.key);
    EXPECT_EQ(f.width, h.width);
    EXPECT_EQ(f.height, h.height);
    EXPECT_EQ(f.offset, h.offset);
    EXPECT_EQ(f.panel_width, h.panel_width);
    EXPECT_EQ(f.ok_offset, h.ok);
    EXPECT_EQ(f.field_offset, h.field);
    EXPECT_EQ(f.height_range, h.height_range);
    EXPECT_EQ(f.on.size(), h.on);
    EXPECT_EQ(f.off.size(), h.off);
  }
}

TEST(Tables, EntryOrderAndSharedCloseRecord) {
  std::vector<std::string> keys;
  for (const auto& e : dialog_features().entries()) keys.push_back(e.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "retry", "close"}));
  EXPECT_EQ(&dialog_features().at("close"), &reopen_features().at("close"));
  keys.clear();
  for (const auto& e : reopen_features().entries()) keys.push_back(e.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"close", "button", "sold"}));
  EXPECT_THROW((void)owner_text_variant().at("close"), std::out_of_range);
}

TEST(Tables, SaleTitleBitmap) {
  const SaleTitle& t = sale_title();
  ASSERT_EQ(t.on.size(), 117u);
  ASSERT_EQ(t.off.size(), 555u);
  std::set<std::pair<int, int>> cells;
  for (Point p : t.on) cells.insert({p.x, p.y});
  for (Point p : t.off) cells.insert({p.x, p.y});
  EXPECT_EQ(cells.size(), 56u * 12u);
  // Row counts of the dark strokes.
  int per_row[12] = {};
  for (Point p : t.on) ++per_row[p.y];
  const int want[12] = {0, 0, 0, 23, 23, 9, 16, 8, 9, 29, 0, 0};
  for (int y = 0; y < 12; ++y) EXPECT_EQ(per_row[y], want[y]) << "row " << y;
  EXPECT_EQ(t.on.front(), (Point{2, 3}));
  EXPECT_EQ(t.on.back(), (Point{51, 9}));
}

TEST(StoredForm, RoundTripAndMalformedInput) {
  const nlohmann::ordered_json doc = {{"on", {{1, 2}, {3, 4}}}, {"off", nlohmann::ordered_json::array()}};
  EXPECT_EQ(decode_stored_table(encode_stored_table(doc)), doc);
  EXPECT_EQ(base64_decode(base64_encode("ab")), "ab");
  EXPECT_EQ(base64_encode("abcd"), "YWJjZA==");
  EXPECT_EQ(base64_decode("YWJjZA=="), "abcd");
  EXPECT_THROW(base64_decode("YWJ"), std::runtime_error);
  EXPECT_THROW(base64_decode("YW=j"), std::runtime_error);
  EXPECT_THROW(decode_stored_table(base64_encode("not zlib")), std::runtime_error);
  std::string stored = encode_stored_table(doc);
  EXPECT_THROW(decode_stored_table(base64_encode(base64_decode(stored).substr(0, 10))), std::runtime_error);
}

}  // namespace
}  // namespace corv::recognition

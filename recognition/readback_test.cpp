#include "recognition/readback.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "recognition/scene/scene.h"

namespace corv::recognition {
namespace {

namespace scene = ::corv::sessions::practice;

using desktop::Rgb;
using scene::Canvas;

SaleFieldMask empty_mask() { return SaleFieldMask(kMaskLength, '0'); }

int index(int col, int row) { return row * kMaskColumns + col; }

// A block of dark cells, columns [c0, c1] and rows [r0, r1].
SaleFieldMask with_block(SaleFieldMask m, int c0, int c1, int r0, int r1) {
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c) m.at(static_cast<std::size_t>(index(c, r))) = '1';
  return m;
}

// GCC 12 at -O3 takes the copied mask for a short in-place string and warns
// of a write past it (-Wstringop-overflow); the mask always holds
// kMaskLength characters and `at` checks every index.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
SaleFieldMask with_cells(SaleFieldMask m, std::initializer_list<std::pair<int, int>> cells, char ch = '1') {
  for (auto [c, r] : cells) m.at(static_cast<std::size_t>(index(c, r))) = ch;
  return m;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// `n` dark cells laid out row by row from column 0, away from column 100.
SaleFieldMask with_dark(int n) {
  SaleFieldMask m = empty_mask();
  for (int i = 0; i < n; ++i) m.at(static_cast<std::size_t>(index(i % 90, i / 90))) = '1';
  return m;
}

TEST(SaleFieldMask, ReadsTheGridAroundTheFieldPoint) {
  Canvas canvas(400, 100, Rgb{200, 200, 200});
  canvas.set(100 - 17, 50 - 7, Rgb{149, 255, 255});   // first cell
  canvas.set(100 + 124, 50 + 7, Rgb{255, 149, 255});  // last cell
  canvas.set(101, 50, Rgb{150, 150, 150});            // not dark
  const SaleFieldMask m = sale_field_mask(canvas.frame(), {100, 50}, 1.0);
  ASSERT_EQ(m.size(), 2130u);
  EXPECT_EQ(m.front(), '1');
  EXPECT_EQ(m.back(), '1');
  EXPECT_EQ(m[static_cast<std::size_t>(index(18, 7))], '0');
  EXPECT_EQ(std::count(m.begin(), m.end(), '1'), 2);
}

TEST(SaleFieldMask, OutsideTheFrameIsDarkAndHalvesRoundToEven) {
  Canvas canvas(50, 50, Rgb{255, 255, 255});
  const SaleFieldMask edge = sale_field_mask(canvas.frame(), {5, 5}, 1.0);
  EXPECT_EQ(edge[static_cast<std::size_t>(index(0, 0))], '1');  // (-12, -2)
  EXPECT_EQ(edge[static_cast<std::size_t>(index(17, 7))], '0');
  // At 1.5 column 18 reads x + 2, column 16 x - 2, column 20 x + 4; row 8 y + 2.
  Canvas c2(300, 100, Rgb{255, 255, 255});
  c2.set(52, 50, Rgb{0, 0, 0});
  c2.set(48, 50, Rgb{0, 0, 0});
  c2.set(54, 50, Rgb{0, 0, 0});
  c2.set(50, 52, Rgb{0, 0, 0});
  const SaleFieldMask m = sale_field_mask(c2.frame(), {50, 50}, 1.5);
  EXPECT_EQ(m[static_cast<std::size_t>(index(18, 7))], '1');
  EXPECT_EQ(m[static_cast<std::size_t>(index(16, 7))], '1');
  EXPECT_EQ(m[static_cast<std::size_t>(index(20, 7))], '1');
  EXPECT_EQ(m[static_cast<std::size_t>(index(17, 8))], '1');
  EXPECT_EQ(std::count(m.begin(), m.end(), '1'), 4);
}

TEST(SaleMaskMatches, LengthsAndTooLittleText) {
  const SaleFieldMask four = with_block(empty_mask(), 10, 11, 3, 4);
  EXPECT_TRUE(sale_mask_matches(four, four));
  const SaleFieldMask three = with_cells(empty_mask(), {{10, 3}, {11, 3}, {10, 4}});
  EXPECT_FALSE(sale_mask_matches(three, three));
  EXPECT_FALSE(sale_mask_matches(four + "0", four + "0"));
  EXPECT_FALSE(sale_mask_matches(four.substr(1), four));
  EXPECT_FALSE(sale_mask_matches(four, four.substr(1)));
}

TEST(SaleMaskMatches, AllowanceSteps) {
  struct Case {
    int dark, missing;
    bool match;
  };
  // One lost pixel per full hundred dark ones, scattered (no caret).
  for (const Case& c :
       {Case{99, 1, false}, Case{100, 1, true}, Case{100, 2, false}, Case{250, 2, true}, Case{250, 3, false}}) {
    const SaleFieldMask expected = with_dark(c.dark);
    SaleFieldMask observed = expected;
    for (int i = 0; i < c.missing; ++i) observed.at(static_cast<std::size_t>(index(i * 7, 0))) = '0';
    EXPECT_EQ(sale_mask_matches(expected, observed), c.match) << c.dark << " dark, " << c.missing << " missing";
  }
}

TEST(SaleMaskMatches, CaretExtraAndMissing) {
  const SaleFieldMask text = with_block(empty_mask(), 40, 60, 4, 10);
  EXPECT_FALSE(sale_mask_matches(text, with_cells(text, {{100, 2}})));
  EXPECT_TRUE(sale_mask_matches(text, with_block(text, 30, 30, 3, 9)));
  EXPECT_TRUE(sale_mask_matches(text, with_cells(text, {{30, 3}, {31, 5}, {30, 7}, {31, 9}})));
  EXPECT_FALSE(sale_mask_matches(text, with_cells(text, {{30, 3}, {32, 5}, {30, 9}})));
  // A caret in the reference that is gone now.
  const SaleFieldMask with_caret = with_block(text, 30, 30, 2, 7);
  EXPECT_TRUE(sale_mask_matches(with_caret, text));
  const SaleFieldMask short_caret = with_block(text, 30, 30, 2, 6);  // row span 4
  EXPECT_FALSE(sale_mask_matches(short_caret, text));
  EXPECT_TRUE(sale_mask_matches(with_cells(text, {{30, 2}, {30, 5}, {30, 7}}), text));
  // Neighbours in the text, but columns 141 and 0 of two rows: no caret.
  const SaleFieldMask wrap = with_cells(text, {{141, 0}, {0, 1}});
  EXPECT_FALSE(sale_mask_matches(text, wrap));
}

TEST(SaleMaskMatches, CaretMustLeaveFourDarkPixels) {
  // Seven caret pixels in column 30 plus three (or four) other dark pixels.
  const SaleFieldMask ten = with_block(with_block(empty_mask(), 30, 30, 2, 8), 50, 52, 2, 2);
  const SaleFieldMask eleven = with_cells(ten, {{53, 2}});
  auto without_caret = [](SaleFieldMask m) {
    for (int r = 2; r <= 8; ++r) m.at(static_cast<std::size_t>(index(30, r))) = '0';
    return m;
  };
  EXPECT_FALSE(sale_mask_matches(ten, without_caret(ten)));
  EXPECT_TRUE(sale_mask_matches(eleven, without_caret(eleven)));
  EXPECT_TRUE(sale_mask_matches(eleven, with_block(without_caret(eleven), 90, 90, 1, 12)));
  EXPECT_FALSE(sale_mask_matches(eleven, with_cells(without_caret(eleven), {{90, 1}})));
}

TEST(SaleMaskMatches, OtherCharactersAreNotDark) {
  const SaleFieldMask text = with_block(empty_mask(), 40, 41, 4, 5);
  EXPECT_TRUE(sale_mask_matches(text, with_cells(text, {{100, 2}}, 'x')));
  EXPECT_FALSE(sale_mask_matches(with_cells(text, {{40, 4}, {41, 4}, {40, 5}, {41, 5}}, 'x'), text));
}

TEST(SaleMaskMatches, ThinTrailingStrokeIsToleratedAsACaret) {
  // What the caret tolerance also accepts: a typed "1" after the reference's
  // digits is a thin vertical stroke, so it passes as an extra caret. The
  // read-back cannot tell a trailing "1" from the caret.
  Canvas canvas(400, 100, scene::kFieldWhite);
  const desktop::Point field{60, 50};
  scene::draw_field_text(canvas, field, 1.0, "250");
  const SaleFieldMask reference = sale_field_mask(canvas.frame(), field, 1.0);
  scene::draw_field_text(canvas, field, 1.0, "250");
  const int x = field.x - 12 + 18 + 2;  // the stem column of a fourth glyph
  scene::draw_caret(canvas, x, field.y - 5, 7);
  EXPECT_TRUE(sale_mask_matches(reference, sale_field_mask(canvas.frame(), field, 1.0)));
  // A wider trailing digit is not.
  scene::draw_field_text(canvas, field, 1.0, "2504");
  EXPECT_FALSE(sale_mask_matches(reference, sale_field_mask(canvas.frame(), field, 1.0)));
}

}  // namespace
}  // namespace corv::recognition

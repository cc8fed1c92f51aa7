#include "app/drawing.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "app/pages.h"

namespace corv::app {
namespace {

std::vector<int> xs(const std::vector<Point>& points) {
  std::vector<int> out;
  for (Point p : points) out.push_back(p.x);
  return out;
}
std::vector<int> ys(const std::vector<Point>& points) {
  std::vector<int> out;
  for (Point p : points) out.push_back(p.y);
  return out;
}

TEST(SegmentPoints, HalvesGoToTheEvenNeighbour) {
  // The check mark's first segment: 6, 6.8, 7.6, 8.4, 9.2, 10.
  EXPECT_EQ(xs(segment_points({6, 12}, {10, 17})), (std::vector<int>{6, 7, 8, 8, 9, 10}));
  // Clicker roof, step 4 of 8: y = 6.5 -> 6.
  EXPECT_EQ(segment_points({12, 3}, {20, 10})[4], (Point{16, 6}));
  // Pacing: y = 2.5, 3.5, 4.5 -> 2, 4, 4 at steps 1, 3, 5.
  auto rim = ys(segment_points({12, 2}, {18, 5}));
  EXPECT_EQ((std::vector<int>{rim[1], rim[3], rim[5]}), (std::vector<int>{2, 4, 4}));
  auto left = xs(segment_points({2, 11}, {5, 5}));
  EXPECT_EQ((std::vector<int>{left[1], left[3], left[5]}), (std::vector<int>{2, 4, 4}));
  // Updates head: x = 15.5 and 16.5 both -> 16.
  auto head = xs(segment_points({15, 3}, {17, 7}));
  EXPECT_EQ(head[1], 16);
  EXPECT_EQ(head[3], 16);
  // A segment whose ends coincide takes one step and yields its point twice.
  EXPECT_EQ(segment_points({4, 4}, {4, 4}), (std::vector<Point>{{4, 4}, {4, 4}}));
}

struct IndicatorCase {
  bool selected, disabled;
  std::string_view border, fill;
};

TEST(Indicator, BoxMarginAndColours) {
  for (IndicatorCase c :
       {IndicatorCase{false, false, "#6b4c2f", "#ffffff"}, IndicatorCase{true, false, "#6b4c2f", "#b64b13"},
        IndicatorCase{false, true, "#b0a087", "#ffffff"}, IndicatorCase{true, true, "#b0a087", "#c0ac87"}}) {
    Raster r(kIndicatorSize, kIndicatorSize);
    r.paint(indicator_paints({.selected = c.selected, .disabled = c.disabled}));
    SCOPED_TRACE(testing::Message() << c.selected << c.disabled);
    for (int i = 0; i < kIndicatorSize; ++i) {
      // The 1-pixel margin stays transparent on all four sides.
      EXPECT_FALSE(r.at(i, 0));
      EXPECT_FALSE(r.at(i, 25));
      EXPECT_FALSE(r.at(0, i));
      EXPECT_FALSE(r.at(25, i));
    }
    // A border two pixels wide around a 20 x 20 fill.
    for (int edge : {1, 2, 23, 24}) {
      EXPECT_EQ(r.at(edge, 12), c.border);
      EXPECT_EQ(r.at(12, edge), c.border);
    }
    EXPECT_EQ(r.at(3, 3), c.fill);
    EXPECT_EQ(r.at(22, 22), c.fill);
    EXPECT_EQ(r.at(21, 4), c.fill);  // outside the mark even when selected
  }
  // Unless said otherwise the image is the enabled one.
  EXPECT_EQ(indicator_paints({.selected = true}), indicator_paints({.selected = true, .disabled = false}));
}

TEST(Indicator, CheckMarkStaysWhiteWithinItsBounds) {
  for (bool disabled : {false, true}) {
    Raster r(kIndicatorSize, kIndicatorSize);
    r.paint(indicator_paints({.selected = true, .disabled = disabled}));
    int min_x = 99, max_x = -1, min_y = 99, max_y = -1;
    for (int y = 0; y < kIndicatorSize; ++y) {
      for (int x = 0; x < kIndicatorSize; ++x) {
        // Inside the fill, the mark is the only white.
        if (x >= 3 && x < 23 && y >= 3 && y < 23 && r.at(x, y) == "#ffffff") {
          min_x = std::min(min_x, x);
          max_x = std::max(max_x, x);
          min_y = std::min(min_y, y);
          max_y = std::max(max_y, y);
        }
      }
    }
    EXPECT_EQ((std::vector<int>{min_x, max_x, min_y, max_y}), (std::vector<int>{5, 21, 6, 18}));
    EXPECT_EQ(r.at(10, 17), "#ffffff");  // the corner
    EXPECT_EQ(r.at(9, 18), "#ffffff");
    EXPECT_NE(r.at(8, 18), "#ffffff");
  }
  Raster off(kIndicatorSize, kIndicatorSize);
  off.paint(indicator_paints({}));
  EXPECT_EQ(off.at(10, 17), "#ffffff");  // the plain white fill
}

TEST(Icons, EveryPageHasOneAndStrokesStayInside) {
  for (PageId page : kPages) {
    auto paints = icon_paints(page);
    ASSERT_FALSE(paints.empty()) << page_title(page);
    for (const Paint& p : paints) {
      EXPECT_EQ(p.colour, kIconColour);
      EXPECT_GE(p.left, 2);
      EXPECT_LE(p.right, 23);  // squares reach column 22 at most: none is cut
      EXPECT_LE(p.bottom, 23);
      EXPECT_EQ(p.right - p.left, 2);
      EXPECT_EQ(p.bottom - p.top, 2);
    }
  }
}

TEST(Icons, AShortcutsKeyCoversThreeColumnsOfTwoRows) {
  Raster r(kIconSize, kIconSize);
  r.paint(icon_paints(PageId::shortcuts));
  for (int x = 5; x <= 9; ++x) {
    for (int y = 8; y <= 11; ++y) {
      bool inside = x >= 6 && x <= 8 && y >= 9 && y <= 10;
      EXPECT_EQ(r.at(x, y).has_value(), inside) << x << "," << y;
    }
  }
}

TEST(Icons, RoofAndHeadPixels) {
  Raster house(kIconSize, kIconSize);
  house.paint(icon_paints(PageId::clicker));
  EXPECT_TRUE(house.at(16, 6));  // the rounded half, square at (16, 6)
  EXPECT_TRUE(house.at(17, 7));
  EXPECT_FALSE(house.at(0, 0));
  EXPECT_FALSE(house.at(12, 12));  // inside the house

  Raster person(kIconSize, kIconSize);
  person.paint(icon_paints(PageId::updates));
  EXPECT_TRUE(person.at(16, 4));   // (15.5, 4) -> column 16
  EXPECT_FALSE(person.at(12, 7));  // the middle of the head stays transparent
  EXPECT_TRUE(person.at(22, 22));  // (21, 21) square reaches 22
  EXPECT_FALSE(person.at(23, 22));
}

TEST(Raster, CutsPaintsAtItsEdges) {
  Raster r(4, 4);
  r.paint(Paint{3, 3, 6, 6, "#000000"});
  EXPECT_EQ(r.at(3, 3), "#000000");
  EXPECT_FALSE(r.at(2, 3));
  EXPECT_FALSE(r.at(4, 4));
}

}  // namespace
}  // namespace corv::app

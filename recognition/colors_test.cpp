#include "recognition/colors.h"

#include <gtest/gtest.h>

#include "recognition/sale_dialog.h"

namespace corv::recognition {
namespace {

struct Case {
  Rgb color;
  bool member;
};

void expect_class(PixelClass cls, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(cls(c.color), c.member) << c.color.r << "," << c.color.g << "," << c.color.b;
  }
}

TEST(ColorClasses, BlackIsInNoClass) {
  for (PixelClass cls : {+blue_pixel, +white_pixel, +orange_pixel, +owner_label_pixel, +pink_pixel}) {
    EXPECT_FALSE(cls(Rgb{0, 0, 0}));
  }
}

TEST(ColorClasses, BluePixelInclusiveBounds) {
  expect_class(blue_pixel, {{{20, 85, 125}, true},
                            {{150, 170, 195}, true},
                            {{19, 85, 125}, false},
                            {{151, 171, 196}, false},
                            {{150, 169, 195}, false},
                            {{20, 84, 125}, false},
                            {{20, 85, 124}, false},
                            {{100, 170, 144}, false}});
}

TEST(ColorClasses, WhitePixelStrictBounds) {
  expect_class(white_pixel, {{{181, 181, 181}, true},
                             {{180, 255, 255}, false},
                             {{190, 254, 200}, true},
                             {{190, 255, 200}, false},
                             {{254, 190, 200}, true}});
}

TEST(ColorClasses, OrangePixelStrictBounds) {
  expect_class(orange_pixel, {{{171, 76, 100}, true},
                              {{200, 189, 0}, true},
                              {{170, 100, 0}, false},
                              {{200, 75, 0}, false},
                              {{200, 190, 0}, false},
                              {{171, 76, 101}, false}});
}

TEST(ColorClasses, OwnerLabelPixelStrictBounds) {
  expect_class(owner_label_pixel, {{{186, 176, 111}, true},
                                   {{235, 186, 111}, true},
                                   {{186, 176, 110}, false},
                                   {{236, 186, 111}, false},
                                   {{185, 176, 111}, false},
                                   {{186, 175, 111}, false}});
}

TEST(ColorClasses, SalePinkEachConditionAlone) {
  expect_class(pink_pixel, {{{166, 61, 101}, true},
                            {{165, 100, 150}, false},
                            {{200, 60, 150}, false},
                            {{200, 145, 168}, false},
                            {{200, 70, 100}, false},
                            {{200, 100, 170}, false},
                            {{180, 130, 160}, false},
                            {{200, 100, 120}, false}});
}

}  // namespace
}  // namespace corv::recognition

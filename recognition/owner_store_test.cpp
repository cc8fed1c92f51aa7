#include "recognition/owner_store.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/errors.h"
#include "recognition/scene/scene.h"
#include "recognition/tables.h"
#include "testkit/errors.h"

namespace corv::recognition {
namespace {

namespace scene = ::corv::sessions::practice;

using desktop::Rgb;
using scene::Canvas;
using scene::OwnerStoreStyle;

constexpr const char* kExpectedError =
    "No unique owner store found. Keep your own store window visible with Close Store and Sold Items.";

Canvas cluttered() {
  Canvas canvas(1920, 1080);
  scene::ClutterOptions clutter;
  clutter.seed = 11;
  clutter.keep_clear = {{150, 60, 560, 400}, {1000, 500, 600, 400}};
  scene::draw_clutter(canvas, clutter);
  return canvas;
}

std::string error_of(const Canvas& canvas) {
  return testkit::error_text<ValueError>([&] { detect_owner_store(canvas.frame()); }, "");
}

OwnerStoreStyle label_set(int n) {
  OwnerStoreStyle style;
  style.label_set = n;
  return style;
}

TEST(DetectOwnerStore, DrawnStoresAtEveryScaleAndLabelSet) {
  struct Case {
    int set;
    double scale;
    Point button, sold;
  };
  const Case cases[] = {
      {0, 0.75, {237, 307}, {237, 256}}, {0, 1.0, {249, 310}, {249, 242}}, {0, 1.5, {273, 315}, {274, 214}},
      {0, 2.0, {298, 320}, {299, 184}},  {1, 1.0, {249, 310}, {249, 243}}, {2, 1.0, {278, 315}, {280, 210}},
      {2, 0.75, {259, 311}, {260, 232}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "set " << c.set << " scale " << c.scale);
    Canvas canvas = cluttered();
    const auto drawn = scene::draw_owner_store(canvas, 200, 300, c.scale, label_set(c.set));
    const OwnerStoreMatch m = detect_owner_store(canvas.frame());
    EXPECT_EQ(m.button, c.button);
    EXPECT_EQ(m.sold, c.sold);
    EXPECT_EQ(m.score, 1.0);
    EXPECT_EQ(m.button, drawn.button_center);
    EXPECT_EQ(m.sold, drawn.sold);
  }
}

TEST(DetectOwnerStore, NoneAndTwoStores) {
  EXPECT_EQ(error_of(cluttered()), kExpectedError);
  Canvas two = cluttered();
  scene::draw_owner_store(two, 200, 300, 1.0);
  scene::draw_owner_store(two, 1100, 700, 1.0);
  EXPECT_EQ(error_of(two), kExpectedError);
  // Both are the value error of its own kind that callers wait on.
  auto kind_of = [](const Canvas& canvas) {
    return testkit::exact_error_text<NoUniqueMatchError>([&] { detect_owner_store(canvas.frame()); }, "");
  };
  EXPECT_EQ(kind_of(cluttered()), kExpectedError);
  EXPECT_EQ(kind_of(two), kExpectedError);
}

TEST(DetectOwnerStore, ProbeScaleBounds) {
  // 196 pixels is probe scale 2 and is tried; 197 is skipped.
  Canvas at_two = cluttered();
  const auto drawn = scene::draw_owner_store(at_two, 200, 300, 2.0);
  ASSERT_EQ(drawn.button.width, 196);
  EXPECT_EQ(error_of(at_two), "");
  Canvas past = cluttered();
  ASSERT_EQ(scene::draw_owner_store(past, 200, 300, 197.0 / 98).button.width, 197);
  EXPECT_EQ(error_of(past), kExpectedError);
}

TEST(DetectOwnerStore, GreenProbeBoundaries) {
  for (auto [probe, found] : {std::pair{Rgb{60, 71, 5}, true}, {Rgb{60, 70, 0}, false}, {Rgb{60, 71, 6}, false}}) {
    Canvas canvas = cluttered();
    OwnerStoreStyle style;
    style.probe = probe;
    scene::draw_owner_store(canvas, 200, 300, 1.0, style);
    EXPECT_EQ(error_of(canvas).empty(), found) << probe.r << "," << probe.g << "," << probe.b;
  }
  // A probe above the frame's top edge reads black.
  Canvas high(800, 400, scene::kDesktopGrey);
  scene::draw_owner_store(high, 200, 50, 1.0);
  EXPECT_EQ(error_of(high), kExpectedError);
}

TEST(DetectOwnerStore, LabelSetsAreTriedInOrderUntilBothLabelsMatch) {
  // The second layout's labels on a 99-pixel button: the first set's button
  // text is not found at width / 98, so the second set gives the match.
  Canvas canvas = cluttered();
  scene::draw_owner_store(canvas, 200, 300, 1.0, label_set(1));
  EXPECT_EQ(detect_owner_store(canvas.frame()).sold, (Point{249, 243}));
  // Without the Sold Items label no set matches.
  Canvas unlabelled = cluttered();
  OwnerStoreStyle style;
  style.sold_text = false;
  scene::draw_owner_store(unlabelled, 200, 300, 1.0, style);
  EXPECT_EQ(error_of(unlabelled), kExpectedError);
}

TEST(DetectOwnerStore, ScoreIsTheLowerOfTheTwoLabels) {
  Canvas canvas = cluttered();
  const auto drawn = scene::draw_owner_store(canvas, 200, 300, 1.0);
  // Wipe five of the hundred Sold Items points: 95 of 100 on, 100 of 100 off.
  const TextFeature& sold = reopen_features().at("sold");
  for (std::size_t i = 0; i < 5; ++i) {
    canvas.set(drawn.button.left + sold.offset.x + sold.on[i].x, drawn.button.top + sold.offset.y + sold.on[i].y,
               scene::kStoreWindow);
  }
  EXPECT_EQ(detect_owner_store(canvas.frame()).score, (0.95 + 1.0) / 2);
}

// 0.85 of the list passes, one point fewer fails: 85 of the 100 Sold Items
// points and 68 of the 79 button points.
TEST(DetectOwnerStore, LabelThresholdAtItsExactCounts) {
  struct Case {
    const char* label;
    std::size_t wiped;
    std::optional<double> score;
  };
  const Case cases[] = {{"sold", 15, (0.85 + 1.0) / 2},
                        {"sold", 16, std::nullopt},
                        {"button", 11, (68.0 / 79 + 1.0) / 2},
                        {"button", 12, std::nullopt}};
  for (const Case& c : cases) {
    Canvas canvas = cluttered();
    const auto drawn = scene::draw_owner_store(canvas, 200, 300, 1.0);
    const TextFeature& label = reopen_features().at(c.label);
    for (std::size_t i = 0; i < c.wiped; ++i) {
      const Point p = label.on[i * 5];
      canvas.set(drawn.button.left + label.offset.x + p.x, drawn.button.top + label.offset.y + p.y,
                 c.label == std::string("sold") ? scene::kStoreWindow : scene::kButtonOrange);
    }
    SCOPED_TRACE(testing::Message() << c.label << " " << c.wiped);
    if (c.score) {
      EXPECT_EQ(detect_owner_store(canvas.frame()).score, *c.score);
    } else {
      EXPECT_EQ(error_of(canvas), kExpectedError);
    }
  }
}

}  // namespace
}  // namespace corv::recognition

#include "recognition/finders.h"

#include <gtest/gtest.h>

#include "recognition/colors.h"
#include "testkit/scene.h"

namespace corv::recognition {
namespace {

using testkit::Canvas;

constexpr Rgb kBlue = testkit::kPanelBlue;
constexpr Rgb kOrange = testkit::kButtonOrange;
constexpr Rgb kGrey{90, 90, 90};

std::vector<ColorRun> blue_runs(const Canvas& canvas, int min_span = 0, int max_span = 100000) {
  std::vector<ColorRun> runs;
  scan_color_runs<blue_pixel>(canvas.frame(), 8, 40, 5, min_span, max_span,
                              [&](const ColorRun& r) { runs.push_back(r); });
  return runs;
}

TEST(ScanColorRuns, GapBridging) {
  Canvas canvas(1000, 1, kGrey);
  canvas.fill_rect(0, 0, 104, 1, kBlue);  // samples 0..96
  canvas.fill_rect(136, 0, 265, 1, kBlue);  // samples 136..400
  EXPECT_EQ(blue_runs(canvas), (std::vector<ColorRun>{{0, 0, 400}}));
  canvas.fill_rect(136, 0, 8, 1, kGrey);  // five misses: 104..136
  EXPECT_EQ(blue_runs(canvas), (std::vector<ColorRun>{{0, 0, 96}, {0, 144, 400}}));
  EXPECT_EQ(blue_runs(canvas, 240, 1100), (std::vector<ColorRun>{{0, 144, 400}}));
}

TEST(ScanColorRuns, SpanBoundsAndTheRightEdge) {
  Canvas canvas(1000, 1, kGrey);
  canvas.fill_rect(0, 0, 241, 1, kBlue);
  EXPECT_EQ(blue_runs(canvas, 240, 1100).size(), 1u);
  canvas.fill_rect(233, 0, 8, 1, kGrey);  // last sample 232
  EXPECT_TRUE(blue_runs(canvas, 240, 1100).empty());
  Canvas edge(1000, 1, kGrey);
  edge.fill_rect(600, 0, 400, 1, kBlue);
  EXPECT_EQ(blue_runs(edge, 240, 1100), (std::vector<ColorRun>{{0, 600, 992}}));
  Canvas wide(1200, 1, kBlue);
  EXPECT_EQ(blue_runs(wide, 240, 1100), (std::vector<ColorRun>{}));  // span 1192
  Canvas rows(300, 17, kBlue);
  EXPECT_EQ(blue_runs(rows).size(), 3u);  // rows 0, 8 and 16
}

TEST(DialogPanels, NoneWithoutBlueAndOnePanelAtTheOrigin) {
  EXPECT_TRUE(dialog_panels(Canvas(600, 400, kGrey).frame()).empty());
  Canvas canvas(800, 400, kGrey);
  canvas.fill_rect(0, 0, 500, 120, kBlue);
  EXPECT_EQ(dialog_panels(canvas.frame()), (std::vector<PanelBox>{{0, 0, 500, 120}}));
}

TEST(DialogPanels, HeightBounds) {
  for (auto [height, found] : {std::pair{41, true}, {301, true}, {40, false}, {302, false}}) {
    Canvas canvas(800, 400, kGrey);
    canvas.fill_rect(100, 50, 400, height, kBlue);
    EXPECT_EQ(dialog_panels(canvas.frame()).size(), found ? 1u : 0u) << height;
  }
}

TEST(DialogPanels, SecondMeasurementReplacesAllEdges) {
  // An L: a block too narrow for a run above a wide lower part.
  Canvas canvas(800, 400, kGrey);
  canvas.fill_rect(0, 0, 200, 201, kBlue);
  canvas.fill_rect(200, 100, 400, 51, kBlue);
  // (middle, top + 12) = (299, 12) is not blue: the first measurement stands.
  EXPECT_EQ(dialog_panels(canvas.frame()), (std::vector<PanelBox>{{0, 0, 600, 201}}));
  // A small blue block there: every edge now comes from it, and it is too low.
  canvas.fill_rect(280, 5, 41, 16, kBlue);
  EXPECT_TRUE(dialog_panels(canvas.frame()).empty());
}

TEST(OwnerStoreCandidates, HeightAndWidthBounds) {
  for (auto [height, found] : {std::pair{9, true}, {41, true}, {8, false}, {42, false}}) {
    Canvas canvas(400, 200, kGrey);
    canvas.fill_rect(100, 100, 100, height, kOrange);
    EXPECT_EQ(owner_store_candidates(canvas.frame()).size(), found ? 1u : 0u) << height;
  }
  for (auto [width, found] : {std::pair{221, true}, {222, false}, {76, true}}) {
    Canvas canvas(600, 200, kGrey);
    canvas.fill_rect(100, 100, width, 20, kOrange);
    EXPECT_EQ(owner_store_candidates(canvas.frame()).size(), found ? 1u : 0u) << width;
  }
}

TEST(OwnerStoreCandidates, EdgesComeFromRowTopPlusTwo) {
  Canvas canvas(400, 200, kGrey);
  canvas.fill_rect(100, 100, 100, 20, kOrange);
  EXPECT_EQ(owner_store_candidates(canvas.frame()), (std::vector<PanelBox>{{100, 100, 100, 20}}));
  canvas.set(180, 102, kGrey);  // a gap in row top + 2 ends the bar there
  EXPECT_EQ(owner_store_candidates(canvas.frame()), (std::vector<PanelBox>{{100, 100, 80, 20}}));
}

}  // namespace
}  // namespace corv::recognition

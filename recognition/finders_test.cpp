#include "recognition/finders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>

#include "recognition/colors.h"
#include "recognition/sale_dialog.h"
#include "recognition/scene/scene.h"

namespace corv::recognition {
namespace {

namespace scene = ::corv::sessions::practice;

using scene::Canvas;

constexpr Rgb kBlue = scene::kPanelBlue;
constexpr Rgb kOrange = scene::kButtonOrange;
constexpr Rgb kGrey{90, 90, 90};

std::vector<ColorRun> blue_runs(const Canvas& canvas, int min_span = 0, int max_span = 100000) {
  std::vector<ColorRun> runs;
  scan_color_runs<blue_pixel>(canvas.frame(), 8, 40, 5, min_span, max_span,
                              [&](const ColorRun& r) { runs.push_back(r); });
  return runs;
}

TEST(ScanColorRuns, GapBridging) {
  Canvas canvas(1000, 1, kGrey);
  canvas.fill_rect(0, 0, 104, 1, kBlue);    // samples 0..96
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

// Near duplicates compare left and top only, strictly within the distance.
// A wide top part over a narrower body: scan rows in the top part grow to
// its left edge, rows below to the body's, both with top 100. Holes at
// (middle, top + 12) keep each first measurement.
TEST(DialogPanels, NearDuplicatesByLeftAndTop) {
  for (auto [wide_left, boxes] : {std::pair{85, std::vector<PanelBox>{{85, 100, 416, 200}}},
                                  std::pair{84, std::vector<PanelBox>{{84, 100, 417, 100}, {100, 100, 401, 200}}}}) {
    Canvas canvas(800, 400, kGrey);
    canvas.fill_rect(wide_left, 100, 501 - wide_left, 100, kBlue);
    canvas.fill_rect(100, 200, 401, 100, kBlue);
    canvas.set(292, 112, kGrey);
    canvas.set(300, 112, kGrey);
    EXPECT_EQ(dialog_panels(canvas.frame()), boxes) << wide_left;
  }
}

TEST(OwnerStoreCandidates, NearDuplicatesByTop) {
  // Two bars stacked with grey rows between: tops 11 apart are one box,
  // 12 apart two.
  for (auto [gap, count] : {std::pair{2, 1u}, {3, 2u}}) {
    Canvas canvas(400, 200, kGrey);
    canvas.fill_rect(100, 100, 100, 9, kOrange);
    canvas.fill_rect(100, 109 + gap, 100, 20, kOrange);
    const auto found = owner_store_candidates(canvas.frame());
    ASSERT_EQ(found.size(), count) << gap;
    EXPECT_EQ(found.front(), (PanelBox{100, 100, 100, 9}));
  }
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

// The run scan read sample by sample through `pixel`, exactly as the scan is
// defined; the real scan skips windows it can prove hold no accepted run.
template <auto Class>
std::vector<ColorRun> straight_runs(const ScreenFrame& frame, int step, int margin, int gap_limit, int min_span,
                                    int max_span) {
  std::vector<ColorRun> runs;
  for (int y = 0; y < frame.height(); y += step) {
    bool open = false;
    int start = 0, last = 0, gap = 0;
    for (int x = 0; x < frame.width() + margin; x += step) {
      if (x < frame.width() && Class(frame.pixel(x, y))) {
        if (!open) start = x;
        open = true;
        last = x;
        gap = 0;
      } else if (open && ++gap >= gap_limit) {
        open = false;
        gap = 0;
        if (last - start >= min_span && last - start <= max_span) runs.push_back({y, start, last});
      }
    }
  }
  return runs;
}

template <auto Class>
std::vector<ColorRun> fast_runs(const ScreenFrame& frame, int step, int margin, int gap_limit, int min_span,
                                int max_span) {
  std::vector<ColorRun> runs;
  scan_color_runs<Class>(frame, step, margin, gap_limit, min_span, max_span,
                         [&](const ColorRun& r) { runs.push_back(r); });
  return runs;
}

// Dense clutter in every class colour, on frame sizes that are and are not
// multiples of the steps, so runs meet the margin, each other and the skips.
TEST(ScanColorRuns, SameRunsAsAStraightScanOnClutteredFrames) {
  struct Size {
    int width, height;
  };
  int runs_seen = 0;
  for (const Size size : {Size{1920, 1080}, Size{1001, 203}, Size{333, 97}}) {
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
      Canvas canvas(size.width, size.height);
      scene::ClutterOptions clutter;
      clutter.seed = seed;
      clutter.shapes = size.width * size.height / 1500;
      scene::draw_clutter(canvas, clutter);
      const ScreenFrame frame = canvas.frame();
      SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " seed " << seed);
      // The finders' parameters, then spans short enough that nothing can be
      // skipped and ones that skip with a one-sample window.
      const auto blue = straight_runs<blue_pixel>(frame, 8, 40, 5, 240, 1100);
      EXPECT_EQ(fast_runs<blue_pixel>(frame, 8, 40, 5, 240, 1100), blue);
      const auto orange = straight_runs<orange_pixel>(frame, 4, 16, 3, 70, 220);
      EXPECT_EQ(fast_runs<orange_pixel>(frame, 4, 16, 3, 70, 220), orange);
      const auto pink = straight_runs<pink_pixel>(frame, 8, 40, 5, 80, 320);
      EXPECT_EQ(fast_runs<pink_pixel>(frame, 8, 40, 5, 80, 320), pink);
      EXPECT_EQ(fast_runs<orange_pixel>(frame, 4, 16, 3, 0, 100000),
                (straight_runs<orange_pixel>(frame, 4, 16, 3, 0, 100000)));
      EXPECT_EQ(fast_runs<blue_pixel>(frame, 4, 16, 3, 9, 40), (straight_runs<blue_pixel>(frame, 4, 16, 3, 9, 40)));
      EXPECT_EQ(fast_runs<pink_pixel>(frame, 2, 4, 1, 2, 60), (straight_runs<pink_pixel>(frame, 2, 4, 1, 2, 60)));
      EXPECT_EQ(fast_runs<white_pixel>(frame, 3, 7, 2, 13, 500), (straight_runs<white_pixel>(frame, 3, 7, 2, 13, 500)));
      runs_seen += static_cast<int>(blue.size() + orange.size() + pink.size());
    }
  }
  EXPECT_GT(runs_seen, 100);  // the scenes do hold runs to compare
}

// Rows of members and non-members at every density, with runs that end on
// the last sample, in the margin or not at all, under random scan parameters:
// steps of 1 to 8, gap limits of 1 to 6, spans from none to more than a row.
TEST(ScanColorRuns, SameRunsAsAStraightScanOnRandomRows) {
  std::mt19937 pick(11);
  auto below = [&](int n) { return static_cast<int>(pick() % static_cast<unsigned>(n)); };
  int runs_seen = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    const int width = 1 + below(300);
    const int height = 1 + below(6);
    const int step = 1 + below(8);
    const int gap_limit = below(7);
    const int margin_steps = below(3);  // drawn apart: operand order differs between compilers
    const int margin = step * std::max(gap_limit, 1) + margin_steps * step - below(2);
    const int min_span = below(4) == 0 ? 0 : below(width + 20);
    const int max_span = min_span + (below(3) == 0 ? below(40) : 100000);
    // Stretches of one density, so long solid runs and sparse noise both occur.
    Canvas canvas(width, height, kGrey);
    for (int y = 0; y < height; ++y) {
      int x = 0;
      while (x < width) {
        const int length = 1 + below(60);
        const int density = std::array{0, 5, 30, 60, 90, 100}[static_cast<std::size_t>(below(6))];
        for (int i = 0; i < length && x < width; ++i, ++x) {
          if (below(100) < density) canvas.set(x, y, kOrange);
        }
      }
    }
    const ScreenFrame frame = canvas.frame();
    const auto want = straight_runs<orange_pixel>(frame, step, margin, gap_limit, min_span, max_span);
    ASSERT_EQ(fast_runs<orange_pixel>(frame, step, margin, gap_limit, min_span, max_span), want)
        << "trial " << trial << ": " << width << "x" << height << " step " << step << " margin " << margin << " gap "
        << gap_limit << " spans " << min_span << ".." << max_span;
    runs_seen += static_cast<int>(want.size());
  }
  EXPECT_GT(runs_seen, 1000);
}

// The growth walks read frame bytes directly; they must stop where a walk
// through `pixel` stops, also when they start outside the frame.
TEST(GrowthWalks, StopWhereAWalkThroughPixelStops) {
  Canvas canvas(301, 157);
  scene::ClutterOptions clutter;
  clutter.seed = 5;
  clutter.shapes = 120;
  scene::draw_clutter(canvas, clutter);
  canvas.fill_rect(0, 0, 80, 60, kOrange);  // runs into the corner
  canvas.fill_rect(240, 100, 61, 57, kOrange);
  const ScreenFrame f = canvas.frame();
  auto orange = [&](int x, int y) { return orange_pixel(f.pixel(x, y)); };
  std::mt19937 pick(7);
  std::uniform_int_distribution<int> xs(-3, f.width() + 2), ys(-3, f.height() + 2);
  for (int i = 0; i < 20000; ++i) {
    const int x = xs(pick), y = ys(pick);
    int l = x, r = x, u = y, d = y;
    while (l > 0 && orange(l - 1, y)) --l;
    while (r + 1 < f.width() && orange(r + 1, y)) ++r;
    while (u > 0 && orange(x, u - 1)) --u;
    while (d + 1 < f.height() && orange(x, d + 1)) ++d;
    ASSERT_EQ(detail::grow_left<orange_pixel>(f, x, y), l) << x << "," << y;
    ASSERT_EQ(detail::grow_right<orange_pixel>(f, x, y), r) << x << "," << y;
    ASSERT_EQ(detail::grow_up<orange_pixel>(f, x, y), u) << x << "," << y;
    ASSERT_EQ(detail::grow_down<orange_pixel>(f, x, y), d) << x << "," << y;
  }
}

}  // namespace
}  // namespace corv::recognition

#include "recognition/features.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "recognition/colors.h"
#include "testkit/scene.h"

namespace corv::recognition {
namespace {

using testkit::Canvas;

std::vector<double> factors(double scale, bool nearest) {
  const TrialFactors t = trial_factors(scale, nearest);
  return {t.begin(), t.end()};
}

TEST(TrialFactors, OrdersAtTheListedScales) {
  EXPECT_EQ(factors(1.0, false), (std::vector<double>{1.0 * 0.985, 1.0, 1.0 * 1.015}));
  EXPECT_EQ(factors(1.0, true), (std::vector<double>{1.0, 1.0 * 1.015, 1.0 * 0.985}));
  const double s = 0.62;
  EXPECT_EQ(factors(s, false), (std::vector<double>{s * 0.985, s, 0.625, s * 1.015}));
  EXPECT_EQ(factors(s, true), (std::vector<double>{s, 0.625, s * 0.985, s * 1.015}));
  EXPECT_EQ(factors(0.5, false), (std::vector<double>{0.5 * 0.985, 0.5, 0.5 * 1.015}));
  EXPECT_EQ(factors(1.25, false).size(), 3u);
  // Ties go to the even neighbour: 3 x 0.5 and 5 x 0.5 both land on 2.
  EXPECT_EQ(detail::rounded(3 * 0.5), 2);
  EXPECT_EQ(detail::rounded(5 * 0.5), 2);
}

// Coordinates up to 32 land on the same pixels at factors 0.985, 1 and
// 1.015, so every trial factor sees the same shares.
TextFeature block_feature() {
  TextFeature f;
  f.width = 32;
  f.height = 10;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 16; ++x) f.on.push_back({x, y});  // 160 on points
  for (int y = 0; y < 10; ++y)
    for (int x = 20; x < 30; ++x) f.off.push_back({x, y});  // 100 off points
  return f;
}

struct ShareCase {
  int on_misses, off_hits;
  bool found;
};

TEST(MatchTextFeature, SharesPassAtTheirExactCounts) {
  const TextFeature f = block_feature();
  for (const ShareCase& c : {ShareCase{16, 0, true}, ShareCase{17, 0, false}, ShareCase{0, 10, true},
                             ShareCase{0, 11, false}, ShareCase{16, 10, true}}) {
    Canvas canvas(100, 40, Rgb{0, 0, 0});
    for (int i = 0; i < 160; ++i) {
      if (i >= c.on_misses) canvas.set(10 + f.on[i].x, 10 + f.on[i].y, Rgb{255, 255, 255});
    }
    for (int i = 0; i < c.off_hits; ++i) canvas.set(10 + f.off[i].x, 10 + f.off[i].y, Rgb{255, 255, 255});
    const auto hit = match_text_feature<white_pixel>(canvas.frame(), 10, 10, 1.0, f, 0, 0, 0.9, false);
    ASSERT_EQ(hit.has_value(), c.found) << c.on_misses << " " << c.off_hits;
    if (hit) {
      EXPECT_DOUBLE_EQ(hit->score, ((160.0 - c.on_misses) / 160 + (100.0 - c.off_hits) / 100) / 2);
      EXPECT_EQ(hit->factor, 0.985);  // all three factors tie; the first is kept
    }
  }
}

int g_off_reads = 0;
int g_reads = 0;
constexpr Rgb kOffMarker{255, 0, 0};

bool counting_white(Rgb c) {
  ++g_reads;
  if (c == kOffMarker) ++g_off_reads;
  return white_pixel(c);
}

TEST(MatchTextFeature, OffPointsAreNotReadAfterAFailedOnShare) {
  const TextFeature f = block_feature();
  Canvas canvas(100, 40, Rgb{0, 0, 0});
  canvas.fill_rect(0, 0, 100, 40, kOffMarker);
  canvas.fill_rect(10, 10, 16, 10, Rgb{0, 0, 0});  // the on points miss
  g_off_reads = 0;
  EXPECT_FALSE((match_text_feature<counting_white>(canvas.frame(), 10, 10, 1.0, f, 0, 0, 0.9, false)));
  EXPECT_EQ(g_off_reads, 0);
  canvas.fill_rect(10, 10, 16, 10, Rgb{255, 255, 255});
  EXPECT_TRUE((match_text_feature<counting_white>(canvas.frame(), 10, 10, 1.0, f, 0, 0, 0.9, false)));
  EXPECT_GT(g_off_reads, 0);
}

// Two white pixels over two dark ones.
TextFeature pair_feature() {
  TextFeature f;
  f.width = 2;
  f.height = 3;
  f.on = {{0, 0}, {1, 0}};
  f.off = {{0, 2}, {1, 2}};
  return f;
}

void draw_pair(Canvas& canvas, int x, int y) {
  canvas.set(x, y, Rgb{255, 255, 255});
  canvas.set(x + 1, y, Rgb{255, 255, 255});
}

TEST(MatchTextFeature, FirstMaximumInSearchOrderWins) {
  Canvas canvas(100, 100, Rgb{0, 0, 0});
  draw_pair(canvas, 50 - 3, 50);
  draw_pair(canvas, 50 + 3, 50);
  auto hit = match_text_feature<white_pixel>(canvas.frame(), 0, 0, 1.0, [] {
    TextFeature f = pair_feature();
    f.offset = {50, 50};
    return f;
  }(), 6, 5, 0.9, false);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->x, 47);
  EXPECT_EQ(hit->y, 50);
  EXPECT_EQ(hit->factor, 0.985);
  // A smaller oy comes before a smaller ox.
  Canvas c2(100, 100, Rgb{0, 0, 0});
  draw_pair(c2, 50 - 3, 50);
  draw_pair(c2, 50 + 3, 49);
  TextFeature f = pair_feature();
  f.offset = {50, 50};
  hit = match_text_feature<white_pixel>(c2.frame(), 0, 0, 1.0, f, 6, 5, 0.9, false);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->x, 53);
  EXPECT_EQ(hit->y, 49);
}

TEST(MatchTextFeature, NearestFirstStopsAtTheFirstPerfectScore) {
  Canvas canvas(100, 100, Rgb{0, 0, 0});
  draw_pair(canvas, 50, 50);
  TextFeature f = pair_feature();
  f.offset = {50, 50};
  g_reads = 0;
  const auto hit = match_text_feature<counting_white>(canvas.frame(), 0, 0, 1.0, f, 6, 5, 0.9, true);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->factor, 1.0);  // 0.985 would also score 1, but comes later
  EXPECT_EQ(hit->score, 1.0);
  // 71 candidates come before (0, 0) in the first factor; none after it is read.
  EXPECT_LE(g_reads, 71 * 2 + 4);
  const int nearest_reads = g_reads;
  g_reads = 0;
  const auto all = match_text_feature<counting_white>(canvas.frame(), 0, 0, 1.0, f, 6, 5, 0.9, false);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->factor, 0.985);
  EXPECT_GT(g_reads, 3 * 143);
  EXPECT_LT(nearest_reads, 143);
}

TEST(MatchTextFeature, OutsideTheFrameCountsAgainstOnAndForOff) {
  const TextFeature f = block_feature();
  Canvas canvas(16, 10, Rgb{255, 255, 255});
  // The off points lie past the right edge and read black, which counts for them.
  const auto hit = match_text_feature<white_pixel>(canvas.frame(), 0, 0, 1.0, f, 0, 0, 0.9, false);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->score, 1.0);
  EXPECT_FALSE((match_text_feature<white_pixel>(canvas.frame(), -10, 0, 1.0, f, 0, 0, 0.9, false)));
}

// Template points are read straight from the frame's bytes when a placement
// lies wholly inside it; every placement, at and across each edge, must count
// what reading through `pixel` counts.
TEST(MatchTextFeature, DirectReadsCountAsPixelReadsAtEveryPlacement) {
  Canvas canvas(40, 30);
  testkit::ClutterOptions clutter;
  clutter.seed = 9;
  clutter.shapes = 60;
  testkit::draw_clutter(canvas, clutter);
  canvas.fill_rect(0, 0, 40, 2, testkit::kTextWhite);  // white along two edges
  canvas.fill_rect(38, 0, 2, 30, testkit::kTextWhite);
  const ScreenFrame frame = canvas.frame();
  std::mt19937 pick(3);
  std::uniform_int_distribution<int> xs(-2, 12), ys(-3, 7);
  std::vector<Point> points;
  for (int i = 0; i < 40; ++i) points.push_back({xs(pick), ys(pick)});
  for (double factor : {1.0, 1.5}) {
    detail::ScaledPoints scaled;
    detail::scale_points(points, factor, detail::row_bytes(frame), scaled);
    for (int y = -25; y <= 40; ++y) {
      for (int x = -25; x <= 50; ++x) {
        int white = 0;
        for (std::size_t i = 0; i < scaled.n; ++i) {
          white += white_pixel(frame.pixel(x + scaled.dx[i], y + scaled.dy[i])) ? 1 : 0;
        }
        ASSERT_EQ((detail::count_class<white_pixel, true>(frame, scaled, x, y, 0)), white) << x << "," << y;
        ASSERT_EQ((detail::count_class<white_pixel, false>(frame, scaled, x, y, 0)), 40 - white) << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace corv::recognition

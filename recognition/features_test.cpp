#include "recognition/features.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "recognition/colors.h"
#include "recognition/scene/scene.h"

namespace corv::recognition {
namespace {

namespace scene = ::corv::sessions::practice;

using scene::Canvas;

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
  auto hit = match_text_feature<white_pixel>(
      canvas.frame(), 0, 0, 1.0,
      [] {
        TextFeature f = pair_feature();
        f.offset = {50, 50};
        return f;
      }(),
      6, 5, 0.9, false);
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
  // The full search takes the class of the candidates' rectangle once, for
  // every factor; still more than the early stop reads.
  EXPECT_GT(g_reads, nearest_reads);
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
  scene::ClutterOptions clutter;
  clutter.seed = 9;
  clutter.shapes = 60;
  scene::draw_clutter(canvas, clutter);
  canvas.fill_rect(0, 0, 40, 2, scene::kTextWhite);  // white along two edges
  canvas.fill_rect(38, 0, 2, 30, scene::kTextWhite);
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

// The search as it is defined: every candidate of every trial factor, every
// point read through `pixel`, nothing skipped.
template <auto Class>
std::optional<FeatureHit> straight_match(const ScreenFrame& frame, int left, int top, double scale,
                                         const TextFeature& feature, int x_half, int y_half, double threshold,
                                         bool nearest_first) {
  std::optional<FeatureHit> best;
  const int sx = left + detail::rounded(feature.offset.x * scale);
  const int sy = top + detail::rounded(feature.offset.y * scale);
  auto count = [&](const std::vector<Point>& points, int x, int y, double factor) {
    int n = 0;
    for (const Point& p : points) {
      n += Class(frame.pixel(x + detail::rounded(p.x * factor), y + detail::rounded(p.y * factor))) ? 1 : 0;
    }
    return n;
  };
  for (double factor : trial_factors(scale, nearest_first)) {
    for (int oy = -y_half; oy <= y_half; ++oy) {
      for (int ox = -x_half; ox <= x_half; ++ox) {
        const int x = sx + ox, y = sy + oy;
        const double on_share = count(feature.on, x, y, factor) / static_cast<double>(feature.on.size());
        if (!(on_share >= threshold)) continue;
        const double off_share = (static_cast<double>(feature.off.size()) - count(feature.off, x, y, factor)) /
                                 static_cast<double>(feature.off.size());
        if (!(off_share >= threshold)) continue;
        const double score = (on_share + off_share) / 2;
        if (!best || score > best->score) best = FeatureHit{score, x, y, factor};
        if (nearest_first && score == 1.0) return best;
      }
    }
  }
  return best;
}

// Random templates searched for on cluttered frames where they are drawn,
// half drawn or absent, near and across the edges, with both search orders,
// row widths below and above what is counted side by side, and thresholds
// around the shares that occur.
TEST(MatchTextFeature, SameHitAsTheSearchAsDefinedOnRandomScenes) {
  std::mt19937 pick(17);
  auto below = [&](int n) { return static_cast<int>(pick() % static_cast<unsigned>(n)); };
  int hits = 0;
  for (int trial = 0; trial < 600; ++trial) {
    TextFeature f;
    f.width = 8 + below(60);
    f.height = 4 + below(20);
    f.offset = {below(30) - 10, below(30) - 10};
    const int on = 1 + below(180);
    for (int i = 0; i < on; ++i) f.on.push_back({below(f.width), below(f.height)});
    const int off = below(6) == 0 ? 0 : 1 + below(120);
    // Off points where no on point is, as in real text.
    for (int i = 0; i < off; ++i) {
      const Point q{below(f.width), below(f.height)};
      if (std::find(f.on.begin(), f.on.end(), q) == f.on.end()) f.off.push_back(q);
    }

    // Drawn one at a time: the order of a call's arguments differs between compilers.
    const int canvas_height = 40 + below(120);
    const int canvas_width = 60 + below(200);
    Canvas canvas(canvas_width, canvas_height);
    scene::ClutterOptions clutter;
    clutter.seed = static_cast<std::uint32_t>(trial + 1);
    clutter.shapes = canvas.width() * canvas.height() / 400;
    scene::draw_clutter(canvas, clutter);
    const double scale = 0.6 + below(170) / 100.0;
    const int left = below(canvas.width() + 20) - 30;
    const int top = below(canvas.height() + 20) - 30;
    // The template itself, most of the time, a few pixels from its anchor,
    // missing some of its points.
    const Rgb ink = below(2) == 0 ? scene::kLabelLight : scene::kTextWhite;
    if (below(4) != 0) {
      const int dx = below(9) - 4, dy = below(7) - 3;
      const int drop = below(3) == 0 ? below(20) : 0;
      for (const Point& p : f.on) {
        if (below(100) < drop) continue;
        canvas.set(left + detail::rounded(f.offset.x * scale) + dx + detail::rounded(p.x * scale),
                   top + detail::rounded(f.offset.y * scale) + dy + detail::rounded(p.y * scale), ink);
      }
    }
    const ScreenFrame frame = canvas.frame();
    const int x_half = below(10);
    const int y_half = below(6);
    const double threshold = std::array{0.85, 0.9, 0.5, 0.75, 1.0}[static_cast<std::size_t>(below(5))];
    for (bool nearest : {false, true}) {
      SCOPED_TRACE(testing::Message() << "trial " << trial << (nearest ? " nearest first" : " all"));
      const auto want_label =
          straight_match<owner_label_pixel>(frame, left, top, scale, f, x_half, y_half, threshold, nearest);
      EXPECT_EQ((match_text_feature<owner_label_pixel>(frame, left, top, scale, f, x_half, y_half, threshold, nearest)),
                want_label);
      const auto want_white =
          straight_match<white_pixel>(frame, left, top, scale, f, x_half, y_half, threshold, nearest);
      EXPECT_EQ((match_text_feature<white_pixel>(frame, left, top, scale, f, x_half, y_half, threshold, nearest)),
                want_white);
      hits += (want_label ? 1 : 0) + (want_white ? 1 : 0);
    }
  }
  EXPECT_GT(hits, 300);  // the scenes do hold matches to compare
}

}  // namespace
}  // namespace corv::recognition

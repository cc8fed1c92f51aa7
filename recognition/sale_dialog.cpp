#include "recognition/sale_dialog.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "recognition/colors.h"
#include "recognition/finders.h"
#include "recognition/tables.h"

namespace corv::recognition {

namespace {

int rounded(double v) { return static_cast<int>(std::nearbyint(v)); }
int truncated(double v) { return static_cast<int>(std::trunc(v)); }

constexpr std::size_t kTitleCells = 56 * 12;

// Title cell offsets at one scale, in one sampling mode.
struct TitleSamples {
  std::array<int, kTitleCells> dx{};
  std::array<int, kTitleCells> dy{};
  std::size_t on = 0;   // the first `on` entries are the dark cells
  std::size_t off = 0;  // then `off` light cells
};

template <int (*Mode)(double)>
void scale_title(const SaleTitle& title, double s, TitleSamples& out) {
  std::size_t i = 0;
  for (Point p : title.on) {
    if (i == kTitleCells) break;
    out.dx[i] = Mode(p.x * s);
    out.dy[i] = Mode(p.y * s);
    ++i;
  }
  out.on = i;
  for (Point p : title.off) {
    if (i == kTitleCells) break;
    out.dx[i] = Mode(p.x * s);
    out.dy[i] = Mode(p.y * s);
    ++i;
  }
  out.off = i - out.on;
}

bool title_at(const ScreenFrame& frame, int px, int py, const TitleSamples& t) {
  int dark = 0;
  for (std::size_t i = 0; i < t.on; ++i) dark += min_channel(frame.pixel(px + t.dx[i], py + t.dy[i])) < 120 ? 1 : 0;
  if (!(static_cast<double>(dark) / static_cast<double>(t.on) >= 0.96)) return false;
  int light = 0;
  for (std::size_t i = t.on; i < t.on + t.off; ++i) {
    light += min_channel(frame.pixel(px + t.dx[i], py + t.dy[i])) >= 120 ? 1 : 0;
  }
  return static_cast<double>(light) / static_cast<double>(t.off) >= 0.96;
}

}  // namespace

double sale_dialog_scale(int panel_width) {
  return std::nearbyint(static_cast<double>(panel_width) / kSalePanelWidth * 8) / 8;
}

bool sale_title_can_pass(double s, bool truncate) {
  const SaleTitle& title = sale_title();
  // Cells per sample pixel: (dark cells, light cells).
  std::vector<std::pair<Point, std::pair<int, int>>> pixels;
  auto add = [&](Point cell, bool dark) {
    const Point p = truncate ? Point{truncated(cell.x * s), truncated(cell.y * s)}
                             : Point{rounded(cell.x * s), rounded(cell.y * s)};
    for (auto& [q, n] : pixels) {
      if (q == p) {
        (dark ? n.first : n.second) += 1;
        return;
      }
    }
    pixels.push_back({p, dark ? std::make_pair(1, 0) : std::make_pair(0, 1)});
  };
  for (Point c : title.on) add(c, true);
  for (Point c : title.off) add(c, false);
  // A pixel drawn dark fails its light cells, drawn light its dark cells.
  // The fewest light failures for each count of dark failures the on share
  // tolerates (the share passes at 0.96).
  const int on_total = static_cast<int>(title.on.size());
  const int off_total = static_cast<int>(title.off.size());
  int dark_budget = 0;
  while (static_cast<double>(on_total - dark_budget - 1) / on_total >= 0.96) ++dark_budget;
  constexpr int kNone = 1 << 28;
  std::vector<int> best(static_cast<std::size_t>(dark_budget) + 1, kNone);
  best[0] = 0;
  for (const auto& [p, n] : pixels) {
    std::vector<int> next(best.size(), kNone);
    for (std::size_t k = 0; k < best.size(); ++k) {
      if (best[k] == kNone) continue;
      next[k] = std::min(next[k], best[k] + n.second);  // drawn dark
      const std::size_t lost = k + static_cast<std::size_t>(n.first);
      if (lost < best.size()) next[lost] = std::min(next[lost], best[k]);  // drawn light
    }
    best = std::move(next);
  }
  const int light_failures = *std::min_element(best.begin(), best.end());
  return light_failures < kNone && static_cast<double>(off_total - light_failures) / off_total >= 0.96;
}

SaleDialogMatch detect_sale_dialog(const ScreenFrame& frame) {
  const SaleTitle& title = sale_title();
  std::vector<SaleDialogMatch> found;
  std::vector<std::pair<int, int>> seen;
  seen.reserve(64);
  TitleSamples by_rounding;
  TitleSamples by_truncation;
  double sampled_scale = -1;
  scan_color_runs<pink_pixel>(frame, 8, 40, 5, 80, 320, [&](const ColorRun& run) {
    const int width = frame.width();
    int left = run.start;
    while (left > 0 && pink_pixel(frame.pixel(left - 1, run.y))) --left;
    int right = run.last;
    while (right + 1 < width && pink_pixel(frame.pixel(right + 1, run.y))) ++right;
    const int probe = left + 2;
    int top = run.y;
    while (top > 0 && pink_pixel(frame.pixel(probe, top - 1))) --top;
    const double s = sale_dialog_scale(right - left + 1);
    const std::pair<int, int> key{left / 4, top / 4};
    for (const auto& k : seen) {
      if (k == key) return;
    }
    if (s < 0.6 || s > 2) return;
    seen.push_back(key);

    if (s != sampled_scale) {
      scale_title<rounded>(title, s, by_rounding);
      scale_title<truncated>(title, s, by_truncation);
      sampled_scale = s;
    }
    bool titled = false;
    const int origin_x = left + rounded(1 * s);
    const int origin_y = top + rounded(-33 * s);
    for (int oy = -2; oy <= 2 && !titled; ++oy) {
      for (int ox = -2; ox <= 2 && !titled; ++ox) {
        const int px = origin_x + ox;
        const int py = origin_y + oy;
        if (title_at(frame, px, py, by_rounding) || title_at(frame, px, py, by_truncation)) {
          // Re-anchor the box on the title: it moves by exactly (ox, oy).
          left = px - rounded(s);
          top = py + rounded(33 * s);
          titled = true;
        }
      }
    }
    if (!titled) return;
    auto point = [&](int px, int py) { return Point{left + rounded(px * s), top + rounded(py * s)}; };
    auto at = [&frame](Point p) { return frame.pixel(p.x, p.y); };
    for (int py : {3, 31, 59}) {
      if (!pink_pixel(at(point(3, py)))) return;
    }
    for (int py : {12, 40}) {
      if (min_channel(at(point(250, py))) <= 220) return;
    }
    const Point ok = point(208, 135);
    if (!orange_pixel(frame.pixel(ok.x, ok.y + rounded(7 * s)))) return;
    for (int dy : {-2, 0, 2}) {
      for (int dx : {-2, 0, 2}) {
        if (min_channel(at(point(13 + dx, 95 + dy))) <= 210) throw ValueError(kBundleSelling);
      }
    }
    const SaleDialogMatch m{point(176, 12), point(176, 40), ok, point(28, -27)};
    for (const SaleDialogMatch& r : found) {
      if (std::abs(r.header.x - m.header.x) < 16 && std::abs(r.header.y - m.header.y) < 16) return;
    }
    found.push_back(m);
  });
  if (found.size() != 1) throw ValueError(kNoUniqueSaleDialog);
  return found.front();
}

}  // namespace corv::recognition

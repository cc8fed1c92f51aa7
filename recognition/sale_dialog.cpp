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
  int dark_needed = 0;  // least counts that reach 0.96
  int light_needed = 0;
  // Extent of the offsets, so a placement wholly inside the frame is known
  // before any cell is read.
  int min_dx = 0, max_dx = 0, min_dy = 0, max_dy = 0;
};

int needed(std::size_t total) {
  // The title test passes at 0.96 of its cells.
  for (std::size_t k = 0; k <= total; ++k) {
    if (static_cast<double>(k) / static_cast<double>(total) >= 0.96) return static_cast<int>(k);
  }
  return static_cast<int>(total) + 1;
}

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
  out.dark_needed = needed(out.on);
  out.light_needed = needed(out.off);
  if (i > 0) {
    out.min_dx = *std::min_element(out.dx.begin(), out.dx.begin() + static_cast<std::ptrdiff_t>(i));
    out.max_dx = *std::max_element(out.dx.begin(), out.dx.begin() + static_cast<std::ptrdiff_t>(i));
    out.min_dy = *std::min_element(out.dy.begin(), out.dy.begin() + static_cast<std::ptrdiff_t>(i));
    out.max_dy = *std::max_element(out.dy.begin(), out.dy.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

// Scaled title offsets for every scale the detector accepts (the eighths
// from 0.625 to 2), both modes, built once on first use and read-only after.
class TitleSampleCache {
 public:
  TitleSampleCache() {
    const SaleTitle& title = sale_title();
    for (int e = kFirstEighth; e <= kLastEighth; ++e) {
      const double s = e / 8.0;
      scale_title<rounded>(title, s, samples_[index(e, false)]);
      scale_title<truncated>(title, s, samples_[index(e, true)]);
    }
  }
  // s must be an accepted scale.
  const TitleSamples& get(double s, bool truncate) const {
    return samples_[index(static_cast<int>(std::nearbyint(s * 8)), truncate)];
  }

 private:
  static constexpr int kFirstEighth = 5;
  static constexpr int kLastEighth = 16;
  static std::size_t index(int eighth, bool truncate) {
    return static_cast<std::size_t>((eighth - kFirstEighth) * 2 + (truncate ? 1 : 0));
  }
  std::array<TitleSamples, (kLastEighth - kFirstEighth + 1) * 2> samples_{};
};

const TitleSampleCache& title_samples() {
  static const TitleSampleCache cache;
  return cache;
}

// The test is two shares that must both pass; which cells are read first
// cannot change the outcome. Reading the dark and light cells in step (about
// one dark cell to every five light ones) ends the test within a few dozen
// reads on any plain background: dark ground fails the light cells, light
// ground the dark ones. Either share stops the test as soon as it can no
// longer pass.
template <class Read>
bool title_cells_pass(const TitleSamples& t, Read read) {
  const std::size_t on = t.on;
  const std::size_t end = t.on + t.off;
  if (t.dark_needed > static_cast<int>(t.on) || t.light_needed > static_cast<int>(t.off)) return false;
  int dark_spare = static_cast<int>(t.on) - t.dark_needed;  // misses either share may still take
  int light_spare = static_cast<int>(t.off) - t.light_needed;
  std::size_t i = 0;
  std::size_t j = on;
  while (i < on || j < end) {
    if (i < on) {
      if (!(min_channel(read(t.dx[i], t.dy[i])) < 120) && --dark_spare < 0) return false;
      ++i;
    }
    const std::size_t light_to = on == 0 ? end : on + i * t.off / on;
    for (; j < light_to; ++j) {
      if (!(min_channel(read(t.dx[j], t.dy[j])) >= 120) && --light_spare < 0) return false;
    }
  }
  return true;
}

bool title_at(const ScreenFrame& frame, int px, int py, const TitleSamples& t) {
  const bool inside =
      px + t.min_dx >= 0 && px + t.max_dx < frame.width() && py + t.min_dy >= 0 && py + t.max_dy < frame.height();
  if (!inside) {
    return title_cells_pass(t, [&](int dx, int dy) { return frame.pixel(px + dx, py + dy); });
  }
  // Addresses are taken from the footprint's top-left corner, which is a
  // frame pixel.
  const int x0 = px + t.min_dx;
  const int y0 = py + t.min_dy;
  const unsigned char* corner = detail::row_at(frame, y0) + static_cast<std::size_t>(x0) * 4;
  const std::size_t stride = detail::row_bytes(frame);
  return title_cells_pass(t, [&](int dx, int dy) {
    return detail::rgb_at(corner + static_cast<std::size_t>(py + dy - y0) * stride +
                          static_cast<std::size_t>(px + dx - x0) * 4);
  });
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
  const TitleSampleCache& samples = title_samples();
  std::vector<SaleDialogMatch> found;
  std::vector<std::pair<int, int>> seen;
  seen.reserve(64);
  scan_color_runs<pink_pixel>(frame, 8, 40, 5, 80, 320, [&](const ColorRun& run) {
    int left = detail::grow_left<pink_pixel>(frame, run.start, run.y);
    const int right = detail::grow_right<pink_pixel>(frame, run.last, run.y);
    const int probe = left + 2;
    int top = detail::grow_up<pink_pixel>(frame, probe, run.y);
    const double s = sale_dialog_scale(right - left + 1);
    const std::pair<int, int> key{left / 4, top / 4};
    for (const auto& k : seen) {
      if (k == key) return;
    }
    if (s < 0.6 || s > 2) return;
    seen.push_back(key);

    const TitleSamples& by_rounding = samples.get(s, false);
    const TitleSamples& by_truncation = samples.get(s, true);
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
  if (found.size() != 1) throw NoUniqueMatchError(kNoUniqueSaleDialog);
  return found.front();
}

}  // namespace corv::recognition

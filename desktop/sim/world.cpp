#include "desktop/sim/world.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace corv::desktop::sim {

Window& World::add_window(Window w) {
  windows.insert(windows.begin(), std::move(w));
  return windows.front();
}

Window* World::find(std::int64_t id) {
  for (auto& w : windows)
    if (w.id == id) return &w;
  return nullptr;
}

const Window* World::find(std::int64_t id) const {
  for (const auto& w : windows)
    if (w.id == id) return &w;
  return nullptr;
}

void World::remove(std::int64_t id) {
  std::erase_if(windows, [id](const Window& w) { return w.id == id; });
  if (foreground_window == id) foreground_window.reset();
}

void World::bring_to_front(std::int64_t id) {
  auto it = std::find_if(windows.begin(), windows.end(), [id](const Window& w) { return w.id == id; });
  if (it == windows.end()) return;
  Window w = std::move(*it);
  windows.erase(it);
  w.minimized = false;
  front_pid = w.pid;
  foreground_window = w.id;
  windows.insert(windows.begin(), std::move(w));
}

const Window* World::top_window_at(double x, double y) const {
  for (const auto& w : windows) {
    if (w.parent || !w.on_screen() || w.alpha <= 0) continue;
    if (w.contains(x, y)) return &w;
  }
  return nullptr;
}

Rgb World::screen_pixel(int x, int y) const { return screen_pixel_at(x + 0.5, y + 0.5); }

Rgb World::screen_pixel_at(double x, double y) const {
  const Window* w = top_window_at(x, y);
  if (!w) return background;
  int ix = static_cast<int>(std::floor(x)) - static_cast<int>(std::floor(w->x));
  int iy = static_cast<int>(std::floor(y)) - static_cast<int>(std::floor(w->y));
  if (ix >= 0 && iy >= 0 && ix < w->image.width && iy < w->image.height) return w->image.at(ix, iy);
  return w->fill;
}

const Window* World::sole_image_over(int left, int top, int width, int height) const {
  if (width <= 0 || height <= 0) return nullptr;
  // The sample points run from the first pixel's centre to the last one's.
  const double x0 = left + 0.5, x1 = left + width - 0.5;
  const double y0 = top + 0.5, y1 = top + height - 0.5;
  for (const auto& w : windows) {
    if (w.parent || !w.on_screen() || w.alpha <= 0) continue;
    // Windows are rectangles, so holding both corner samples means holding
    // every sample between them.
    if (w.contains(x0, y0) && w.contains(x1, y1)) {
      const long long ix = left - static_cast<long long>(std::floor(w.x));
      const long long iy = top - static_cast<long long>(std::floor(w.y));
      if (ix < 0 || iy < 0 || ix + width > w.image.width || iy + height > w.image.height) return nullptr;
      return &w;
    }
    // A nearer window over any part of the box; judged on the box's extent,
    // which may overlap a window that no sample falls in, and that only
    // costs a composed grab.
    if (w.x <= x1 && x0 < w.x + w.width && w.y <= y1 && y0 < w.y + w.height) return nullptr;
  }
  return nullptr;
}

namespace {

void fill(unsigned char* out, std::size_t begin, std::size_t end, Rgb c) {
  const unsigned char px[4] = {static_cast<unsigned char>(c.b), static_cast<unsigned char>(c.g),
                               static_cast<unsigned char>(c.r), 0xff};
  for (std::size_t i = begin; i < end; ++i) std::memcpy(out + i * 4, px, 4);
}

}  // namespace

ScreenRows::ScreenRows(const World& world, std::vector<double> columns) : world_(&world), columns_(std::move(columns)) {
  floors_.reserve(columns_.size());
  for (double x : columns_) floors_.push_back(static_cast<int>(std::floor(x)));
  const auto first = columns_.begin();
  for (const Window& w : world.windows) {
    // The windows top_window_at considers, with the columns its containment
    // test accepts; the columns do not decrease, so those form one run.
    if (w.parent || !w.on_screen() || w.alpha <= 0) continue;
    const double left = w.x;
    const double right = w.x + w.width;
    auto from = std::partition_point(first, columns_.end(), [&](double x) { return !(left <= x); });
    auto to = std::partition_point(from, columns_.end(), [&](double x) { return x < right; });
    if (from == to) continue;
    Span span{&w, static_cast<std::size_t>(from - first), static_cast<std::size_t>(to - first), 0, 0, 0, 0, false};
    span.origin_x = static_cast<int>(std::floor(w.x));
    const auto f0 = floors_.begin();
    const int origin = span.origin_x;
    const int image_width = w.image.width;
    auto image_from =
        std::partition_point(f0 + static_cast<std::ptrdiff_t>(span.begin), f0 + static_cast<std::ptrdiff_t>(span.end),
                             [&](int f) { return f - origin < 0; });
    auto image_to = std::partition_point(image_from, f0 + static_cast<std::ptrdiff_t>(span.end),
                                         [&](int f) { return f - origin < image_width; });
    span.image_begin = static_cast<std::size_t>(image_from - f0);
    span.image_end = static_cast<std::size_t>(image_to - f0);
    span.unit_step = true;
    for (std::size_t i = span.image_begin; i + 1 < span.image_end; ++i) {
      if (floors_[i + 1] != floors_[i] + 1) {
        span.unit_step = false;
        break;
      }
    }
    spans_.push_back(span);
  }
}

void ScreenRows::paint(const Span& span, double y, std::size_t begin, std::size_t end, unsigned char* out) const {
  const Window& w = *span.window;
  const Image& image = w.image;
  const int iy = static_cast<int>(std::floor(y)) - static_cast<int>(std::floor(w.y));
  const std::size_t image_begin = std::max(begin, span.image_begin);
  const std::size_t image_end = std::min(end, span.image_end);
  if (iy < 0 || iy >= image.height || image_begin >= image_end) {
    fill(out, begin, end, w.fill);
    return;
  }
  fill(out, begin, image_begin, w.fill);
  const unsigned char* row = image.data() + static_cast<std::size_t>(iy) * static_cast<std::size_t>(image.width) * 4;
  if (span.unit_step) {
    const std::size_t from = static_cast<std::size_t>(floors_[image_begin] - span.origin_x);
    std::memcpy(out + image_begin * 4, row + from * 4, (image_end - image_begin) * 4);
  } else {
    for (std::size_t i = image_begin; i < image_end; ++i) {
      std::memcpy(out + i * 4, row + static_cast<std::size_t>(floors_[i] - span.origin_x) * 4, 4);
    }
  }
  fill(out, image_end, end, w.fill);
}

void ScreenRows::bgra(double y, unsigned char* out) {
  // Columns no nearer window has covered yet, as [begin, end) runs; a span
  // paints only into these, so each pixel is written once, by the frontmost
  // window that contains it.
  auto& open = open_;
  auto& rest = rest_;
  open.assign(1, {0, columns_.size()});
  for (const Span& span : spans_) {
    if (open.empty()) break;
    const Window& w = *span.window;
    if (!(w.y <= y && y < w.y + w.height)) continue;
    rest.clear();
    for (auto [begin, end] : open) {
      const std::size_t lo = std::max(begin, span.begin);
      const std::size_t hi = std::min(end, span.end);
      if (lo >= hi) {
        rest.emplace_back(begin, end);
        continue;
      }
      paint(span, y, lo, hi, out);
      if (begin < lo) rest.emplace_back(begin, lo);
      if (hi < end) rest.emplace_back(hi, end);
    }
    open.swap(rest);
  }
  for (auto [begin, end] : open) fill(out, begin, end, world_->background);
}

void World::log(Event e) {
  events.push_back(std::move(e));
  // Reactions may log further events; iterate by index over a stable copy.
  const Event last = events.back();
  auto hooks = reactions;
  for (auto& r : hooks) r(*this, last);
}

}  // namespace corv::desktop::sim

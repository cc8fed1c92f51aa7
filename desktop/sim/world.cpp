#include "desktop/sim/world.h"

#include <algorithm>
#include <cmath>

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

void World::log(Event e) {
  events.push_back(std::move(e));
  // Reactions may log further events; iterate by index over a stable copy.
  const Event last = events.back();
  auto hooks = reactions;
  for (auto& r : hooks) r(*this, last);
}

}  // namespace corv::desktop::sim

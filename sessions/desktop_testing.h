// A scripted desktop for the sessions' unit tests: answers from plain fields
// and functions, and logs every input it sends in order. Guards are asked
// the way the real adapters ask them, and a refusal stops with an OsError.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "desktop/adapter.h"

namespace corv::sessions::testing {

using desktop::PatchSample;
using desktop::Point;
using desktop::Rgb;
using desktop::ScreenFrame;
using desktop::WindowIdentity;
using desktop::WindowRect;

inline constexpr const char* kGuardStop = "Input stopped: game lost focus, dialog changed or stop shortcut pressed.";

// A sample with detail (a light bar on dark ground), so patch_match has
// features to compare.
inline PatchSample detailed_patch(int seed = 0) {
  PatchSample p{};
  for (std::size_t i = 0; i < p.size(); ++i) {
    bool on = (i + static_cast<std::size_t>(seed)) % 4 == 0;
    p[i] = on ? Rgb{230, 230, 230} : Rgb{20, 30, 40};
  }
  return p;
}

inline PatchSample plain_patch(Rgb c = {90, 90, 90}) {
  PatchSample p{};
  p.fill(c);
  return p;
}

class TestDesktop : public desktop::DesktopAdapter {
 public:
  WindowIdentity game{7, 70};
  WindowRect game_rect{0, 0, 1366, 768};
  std::optional<WindowIdentity> front = WindowIdentity{7, 70};
  std::set<int> down;
  // Window under a point; by default the game everywhere.
  std::function<std::optional<WindowIdentity>(Point)> owner_at;
  // Patch at a point; by default looked up in `patches`, else plain grey.
  std::map<std::pair<int, int>, PatchSample> patches;
  std::function<ScreenFrame(int, int, int, int)> region_maker;
  std::function<ScreenFrame()> frame_maker;
  // Called before each input; may throw to script a failing adapter.
  std::function<void(const std::string&)> before_input;
  std::vector<std::string> log;
  int frames = 0;

  void set_patch(Point p, const PatchSample& s) { patches[{p.x, p.y}] = s; }

  std::optional<WindowIdentity> identity(std::int64_t) override { return game; }
  std::optional<WindowIdentity> foreground() override { return front; }
  std::string title(std::int64_t) override { return "MapleStory"; }
  WindowRect rect(std::int64_t) override { return game_rect; }
  Point cursor() override { return {}; }
  std::optional<WindowIdentity> owner(Point p) override { return owner_at ? owner_at(p) : std::optional(game); }
  bool pressed(int vk) override { return down.count(vk) > 0; }
  bool activate(const WindowIdentity&) override { return true; }

  void click(Point p, const WindowIdentity& target) override {
    input("click " + std::to_string(p.x) + "," + std::to_string(p.y));
    check_front(target);
    log.push_back("click " + std::to_string(p.x) + "," + std::to_string(p.y));
  }
  PatchSample patch(Point c) override {
    auto it = patches.find({c.x, c.y});
    return it == patches.end() ? plain_patch() : it->second;
  }
  void type_text(std::string_view text, const WindowIdentity& target, const desktop::InputGuard& guard) override {
    input("type");
    for (char ch : text) {
      ask(target, guard);
      log.push_back(std::string("key ") + ch);
    }
  }
  void press_enter(const WindowIdentity& target, const desktop::InputGuard& guard) override {
    input("enter");
    ask(target, guard);
    log.push_back("enter");
  }
  void press_scans(std::span<const int> scans, const WindowIdentity& target,
                   const desktop::InputGuard& guard) override {
    input("scans");
    for (int s : scans) {
      ask(target, guard);
      log.push_back("scan " + std::to_string(s));
    }
  }
  void pickup_key(bool is_down, const WindowIdentity& target, const desktop::InputGuard& guard) override {
    input(is_down ? "z down" : "z up");
    if (is_down) ask(target, guard);
    log.push_back(is_down ? "z down" : "z up");
  }
  ScreenFrame frame(const WindowIdentity&) override {
    ++frames;
    if (frame_maker) return frame_maker();
    return blank(game_rect.width(), game_rect.height());
  }
  ScreenFrame region(int left, int top, int width, int height) override {
    if (region_maker) return region_maker(left, top, width, height);
    return blank(width, height);
  }

  static ScreenFrame blank(int w, int h, Rgb c = {72, 74, 80}) {
    std::string bytes(static_cast<std::size_t>(w) * h * 4, '\0');
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
      bytes[i] = static_cast<char>(c.b);
      bytes[i + 1] = static_cast<char>(c.g);
      bytes[i + 2] = static_cast<char>(c.r);
    }
    return ScreenFrame(w, h, std::move(bytes));
  }

  // Inputs only, in order.
  std::vector<std::string> inputs() const { return log; }

 private:
  void input(const std::string& what) {
    if (before_input) before_input(what);
  }
  void check_front(const WindowIdentity& target) {
    if (front != std::optional(target)) throw OsError(kGuardStop);
  }
  void ask(const WindowIdentity& target, const desktop::InputGuard& guard) {
    check_front(target);
    if (!guard()) throw OsError(kGuardStop);
  }
};

}  // namespace corv::sessions::testing

// The simulated desktop: one world of top-level windows, pixels, cursor, keys
// and permissions that the platform system interfaces are implemented over.
// Tests script it directly; on Linux the program runs over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/types.h"

namespace corv::desktop::sim {

// A window's own pixels, row by row, held as a display holds them: blue,
// green, red and an opaque fourth byte, each channel modulo 256, which is
// also the order of a frame. A grab then copies runs of a row instead of
// converting every pixel, or hands the buffer out as it is. Copies of an
// image share one buffer until one of them is written, so a buffer handed
// out never changes under its reader. A window without an image shows `fill`.
struct Image {
  int width = 0;
  int height = 0;

  Image() = default;
  Image(int w, int h, Rgb fill = {}) : width(w), height(h) {
    const unsigned char px[4] = {byte(fill.b), byte(fill.g), byte(fill.r), 0xff};
    bgra_ = std::make_shared<std::vector<unsigned char>>(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    for (std::size_t i = 0; i < bgra_->size(); i += 4) std::memcpy(bgra_->data() + i, px, 4);
  }
  // Takes pixels already laid out as above; std::logic_error unless there
  // are exactly w x h of them.
  static Image from_bgra(int w, int h, std::vector<unsigned char> bgra) {
    if (w < 0 || h < 0 || bgra.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4) {
      throw std::logic_error("Image bytes do not match its size.");
    }
    Image out;
    out.width = w;
    out.height = h;
    out.bgra_ = std::make_shared<std::vector<unsigned char>>(std::move(bgra));
    return out;
  }
  Rgb at(int x, int y) const {
    const unsigned char* p = data() + offset(x, y);
    return {p[2], p[1], p[0]};
  }
  void set(int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    if (bgra_.use_count() > 1) bgra_ = std::make_shared<std::vector<unsigned char>>(*bgra_);
    unsigned char* p = bgra_->data() + offset(x, y);
    p[0] = byte(c.b);
    p[1] = byte(c.g);
    p[2] = byte(c.r);
  }
  // 4 bytes a pixel, rows top to bottom; null for an image without pixels.
  const unsigned char* data() const { return bgra_ ? bgra_->data() : nullptr; }
  // The buffer itself, unchanged for as long as it is held.
  std::shared_ptr<const std::vector<unsigned char>> share() const { return bgra_; }

 private:
  static unsigned char byte(int channel) { return static_cast<unsigned char>(channel); }
  std::size_t offset(int x, int y) const {
    return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
  }

  std::shared_ptr<std::vector<unsigned char>> bgra_;
};

struct Window {
  std::int64_t id = 0;
  std::int64_t pid = 0;
  std::string title;  // UTF-8
  // Bounds in screen points; fractional values happen on macOS.
  double x = 0, y = 0, width = 0, height = 0;
  int layer = 0;
  double alpha = 1.0;
  bool minimized = false;
  bool maximized = false;
  bool hidden = false;                 // off screen: hidden or on another Space
  std::optional<std::int64_t> parent;  // child controls name their parent
  Rgb fill{40, 40, 40};
  Image image;  // drawn at (x, y); pixels beyond it show `fill`

  bool on_screen() const { return !minimized && !hidden; }
  bool contains(double px, double py) const { return x <= px && px < x + width && y <= py && py < y + height; }
};

// One posted input or system action, in the order it happened. `kind` names
// it ("mouse_move", "mouse_down", "mouse_up", "key_down", "key_up", "warp",
// "activate", ...); the other members carry what that kind needs.
struct Event {
  std::string kind;
  int code = 0;             // key code, scan code or button
  std::u16string text;      // Unicode carried by a key event
  double x = 0, y = 0;      // location of mouse events and warps
  std::int64_t count = 0;   // click state of mouse events
  std::int64_t flags = 0;   // platform flags as posted
  std::int64_t target = 0;  // window or process a request named
};

class World {
 public:
  // Front to back.
  std::vector<Window> windows;
  Rgb background{16, 16, 16};

  // The frontmost application (macOS) and foreground window (Windows).
  std::optional<std::int64_t> front_pid;
  std::optional<std::int64_t> foreground_window;
  // Whether a request to bring a window or application forward is granted.
  bool grant_activation = true;

  double cursor_x = 0, cursor_y = 0;

  // Keys down, in both code sets.
  std::set<int> vk_down;   // Windows virtual-key codes
  std::set<int> mac_down;  // macOS virtual key codes

  // Privacy permissions and what their system prompts do.
  bool accessibility = true;
  bool screen_recording = true;
  bool accessibility_prompt_grants = false;
  bool screen_request_grants = false;
  int accessibility_prompts = 0;
  int screen_requests = 0;

  double double_click_interval = 0.5;
  int backing_scale = 1;  // 2 on a high-density display

  std::vector<Event> events;
  // Called after every logged event; lets a test make the world react to
  // input (a dialog appears after a click, focus moves mid-typing, ...).
  std::vector<std::function<void(World&, const Event&)>> reactions;

  // System calls named here fail (or return null, for calls that can).
  std::set<std::string, std::less<>> failing;
  bool fails(std::string_view call) const { return failing.find(call) != failing.end(); }
  // Finer faults: a call that makes or posts an event also fails when this
  // answers true for (call name, the event it would make or post), so a test
  // can refuse, say, only the key-up of Control.
  std::function<bool(std::string_view, const Event&)> fail_when;
  bool fails(std::string_view call, const Event& e) const { return fails(call) || (fail_when && fail_when(call, e)); }

  Window& add_window(Window w);
  Window* find(std::int64_t id);
  const Window* find(std::int64_t id) const;
  void remove(std::int64_t id);
  // Moves the window to the front of the z-order and makes it and its
  // process the foreground.
  void bring_to_front(std::int64_t id);
  // The topmost on-screen top-level window containing the point.
  const Window* top_window_at(double x, double y) const;
  // What the screen shows at an integer point (top-level windows only).
  Rgb screen_pixel(int x, int y) const;
  // What the screen shows at a fractional point, as a high-density display
  // samples it: screen_pixel(x, y) is screen_pixel_at(x + 0.5, y + 0.5).
  Rgb screen_pixel_at(double x, double y) const;
  // The window whose image shows at every integer point of the box, with
  // nothing in front of it there, or null. May answer null for a box that
  // one image does cover (then the box is composed pixel by pixel instead),
  // never a window for a box it does not cover alone.
  const Window* sole_image_over(int left, int top, int width, int height) const;

  void log(Event e);
};

// Rows of the screen at fixed sample columns, for captures. Each row is
// exactly what screen_pixel_at gives at (columns[i], y), but the window
// search is done once per window span of a row instead of once per pixel,
// which is what makes a full-window grab affordable on every tick.
class ScreenRows {
 public:
  // `columns` must not decrease (sample points left to right). The world's
  // windows must not change while this object is used.
  ScreenRows(const World& world, std::vector<double> columns);

  std::size_t size() const { return columns_.size(); }
  // Writes size() pixels as blue, green, red, 255 to `out`.
  void bgra(double y, unsigned char* out);

 private:
  struct Span {
    const Window* window;
    std::size_t begin, end;              // columns inside the window
    std::size_t image_begin, image_end;  // of those, columns over its image
    int origin_x, origin_y;              // floor of the window's left and top
    bool unit_step;                      // image columns advance one per sample
  };
  void paint(const Span& span, double y, std::size_t begin, std::size_t end, unsigned char* out) const;

  const World* world_;
  std::vector<double> columns_;
  std::vector<int> floors_;  // floor of each sample column
  std::vector<Span> spans_;  // windows that can show, front to back
  // Scratch runs of a row, kept so rows allocate nothing.
  std::vector<std::pair<std::size_t, std::size_t>> open_, rest_;
};

}  // namespace corv::desktop::sim

// The practice screen: a top-level window of the host's own display that
// shows the simulated screen as the world composes it, and hands the person
// in front of it the simulated input. The real pointer over it is the
// simulated cursor, a button press and release over it is a click in the
// world, and the keys pressed while it has the focus are held in the world's
// key state (both code sets) and posted to it, so the game and anything that
// polls the keys see them as a person's.
//
// It redraws from a timer of its own, at most every kRefreshMs and only when
// something it shows changed, never from inside anyone else's work. Under
// the screen a strip holds the switches and buttons its owner offers (the
// program's practice game: its market behaviours). Told of another window,
// it opens wholly on the screen beside that one where both fit, else against
// the screen's right edge, shown smaller where the screen is smaller than it.
//
// The keys of the host's real keyboard are global, as on any desktop:
// host_key_down answers from the whole keymap of the display, whichever
// window has the focus.
#pragma once

#include <tcl.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/sim/world.h"
#include "desktop/types.h"
#include "tk/interp.h"
#include "tk/obj.h"

namespace corv::desktop::sim {

inline constexpr std::string_view kPracticeScreenTitle = "Corvelle practice screen";
inline constexpr int kRefreshMs = 50;

// One key as the world holds it: its Windows virtual-key code and its macOS
// key code. Nothing for a key the simulated keyboard does not have.
struct SimKey {
  int vk = 0;
  int mac = 0;
  bool operator==(const SimKey&) const = default;
};
std::optional<SimKey> sim_key(std::string_view keysym);

// A switch of the strip: its text, its state when the screen opens, and
// what flipping it does.
struct PracticeSwitch {
  std::string text;
  bool on = false;
  std::function<void(bool)> set;
};
// A button of the strip.
struct PracticeButton {
  std::string text;
  std::function<void()> press;
};
struct PracticeOptions {
  std::vector<PracticeSwitch> switches;
  std::vector<PracticeButton> buttons;
  // Called on every turn of the screen's timer, before it looks for
  // changes: lets the world move on its own while nobody touches it.
  std::function<void()> on_timer;
  // The Tk path of a window to open beside once it shows; empty: where the
  // window manager puts it, at once.
  std::string beside;
};

// A window's place and size on the screen.
struct ScreenBox {
  int x = 0, y = 0, width = 0, height = 0;
};
// A width and a height.
struct Extent {
  int width = 0, height = 0;
};
// Where a window of `size` (its frame included) goes on a screen of
// `screen` so that it and `main` can both be used: right of `main` where
// both fit side by side, else left of it, level with its top as far as the
// screen allows; otherwise against the screen's right edge, at the top or
// the bottom of the screen, whichever covers less of `main` (the bottom on
// a tie). Never past an edge unless the window is larger than the screen.
Point place_beside(const ScreenBox& main, Extent size, Extent screen);
// Room left between the two windows, for the window manager's frames.
inline constexpr int kBesideGap = 12;
// The scale at which a view of `content` with `chrome` around it (the strip,
// the window manager's frame) fits on `screen`: 1 wherever it fits as it
// is, else the largest that fits, never below kSmallestScale.
double fit_scale(Extent content, Extent chrome, Extent screen);
inline constexpr double kSmallestScale = 0.25;
// How long the screen waits for the window it opens beside before it opens
// where it is.
inline constexpr int kBesideWaitMs = 3000;

class PracticeScreen {
 public:
  // Opens the window in the Tk application of `interp`; TkError when that
  // has no Tk or the window cannot be made. The world must outlive this; the
  // interpreter lives at least as long as this.
  PracticeScreen(const tk::Interp& interp, World& world, PracticeOptions options = {});
  PracticeScreen(const PracticeScreen&) = delete;
  PracticeScreen& operator=(const PracticeScreen&) = delete;
  // Closes the window, if the person has not.
  ~PracticeScreen();

  // The window's Tk path; it may be gone (see open()).
  const std::string& path() const { return top_; }
  bool open() const { return open_; }

  // Redraws now when anything shown changed since the last drawing; answers
  // whether it drew. The timer calls this.
  bool refresh();

  // Whether the key of this macOS key code is down on the host's keyboard
  // (any key with that code's keysym); false once Tk is gone.
  bool host_key_down(int mac) const;

  // Pixels of the view per pixel of the simulated screen: 1 unless the
  // screen was too small to show it whole.
  double scale() const { return scale_; }

 private:
  static void on_timer(ClientData data);
  static void on_idle(ClientData data);

  void handle(const std::vector<std::string>& words);
  void motion(double x, double y);
  void button(bool down, double x, double y, long long time_ms);
  void key_down(const std::string& keysym, const std::string& text, long long time_ms);
  void key_up(const std::string& keysym, long long time_ms);
  void release_pending();
  void release_all();
  void release(const std::string& keysym);
  void post_key(bool down, int mac, std::u16string text);
  std::int64_t modifier_flags() const;
  void closed();
  void teardown();
  void stop_timer();

  void build_strip();
  void flip(std::size_t index);
  // A toplevel's frame (the window manager's decorations included; the
  // window itself without a window manager) and its inside, on the screen;
  // nothing when the X server cannot say.
  struct Framed {
    ScreenBox frame;
    ScreenBox inside;
  };
  std::optional<Framed> framed(const std::string& window) const;
  void place();
  std::string eval(std::initializer_list<tk::Obj> words);
  // The script that calls this screen's handler with `event` and Tk's
  // %-substitutions after it.
  std::string script(std::initializer_list<std::string_view> words) const;
  std::vector<std::int64_t> fingerprint() const;
  // The simulated screen's extent: from its origin to the far edges of its
  // windows.
  Extent content() const;
  void draw();

  tk::Interp tk_;
  Tcl_Interp* interp_;
  World* world_;
  PracticeOptions options_;
  std::string serial_;
  tk::Callback handler_;
  std::string top_;
  std::string label_;
  std::string photo_;
  bool open_ = false;
  bool placed_ = true;
  int place_waits_ = 0;
  Tcl_TimerToken timer_ = nullptr;
  bool idle_queued_ = false;

  double scale_ = 1;
  int width_ = 0;
  int height_ = 0;
  std::vector<std::int64_t> shown_;
  // The buffers of the images last drawn, held so that a later change to an
  // image gives it a buffer of its own, which the fingerprint then tells
  // apart.
  std::vector<std::shared_ptr<const std::vector<unsigned char>>> held_buffers_;
  std::vector<unsigned char> pixels_;

  // Keys held from this window, by keysym, and releases not yet applied,
  // with the moment of each (X server milliseconds).
  std::map<std::string, SimKey> held_;
  std::map<std::string, long long> pending_release_;

  // The last press, for pairing quick presses into double-clicks.
  std::optional<long long> last_press_time_;
  double last_press_x_ = 0, last_press_y_ = 0;
  std::int64_t last_count_ = 0;
  std::int64_t press_count_ = 0;

  // The display's keymap as last read, and when: every shortcut poll asks
  // for several keys, which one read answers.
  mutable char keymap_[32] = {};
  mutable std::optional<std::chrono::steady_clock::time_point> keymap_at_;
};

}  // namespace corv::desktop::sim

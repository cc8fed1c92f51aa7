// The window's sizes and steps, computed without a display; shell.cpp applies
// them through Tk.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace corv::app {

inline constexpr int kWindowWidth = 980;
inline constexpr int kMinWindowWidth = 820;
inline constexpr int kMinWindowHeight = 640;
inline constexpr int kMaxWindowHeight = 820;

inline constexpr std::string_view kTitleProduct = "Corvelle ";
inline constexpr std::string_view kTitleTail = " - Free Market assistant \u00b7 Mac beta";

std::string window_title(std::string_view version);

// The sizes above are a Mac's points, which are the pixels of a Windows
// display at 100 % (96 DPI). Windows at a larger display scale draws the
// window's fonts, whose sizes are points, larger by that scale: how much
// larger, from Tk's pixels per point, never less than 1, and 1 on every
// other windowing system. Rounded to hundredths, since Tk's figure comes
// from a screen size in whole millimetres.
double display_scale(std::string_view windowing_system, double pixels_per_point);

// The window's size and least size on a screen, at a display scale.
// At scale 1 the size is 980 x min(820, max(640, screen height - 100)) and
// the least size 820 x 640, whatever the screen. At a larger scale every
// figure grows by it, but neither the window nor its least size grows past
// the screen (its width, and its height less the scaled 100 left for the
// title bar and the task bar), nor shrinks below its size at scale 1.
struct WindowFrame {
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  // "<width>x<height>", without a position: the window manager places the
  // window.
  std::string geometry() const;
};
WindowFrame window_frame(int screen_width, int screen_height, double scale = 1.0);

// Below this canvas width a page is not laid out at all.
inline constexpr int kMinLayoutWidth = 100;
inline constexpr int kStartupWrapLength = 530;

int page_text_width(int canvas_width);
int button_line_limit(int text_width);
int checkbutton_line_limit(int text_width);

using Measure = std::function<int(std::string_view)>;

// Greedy word wrap of a button text: paragraphs at "\n", words at runs of
// white space, a word never broken (a word wider than the limit stands on its
// own line), empty paragraphs kept as empty lines.
std::string wrap_text(std::string_view full, int limit, const Measure& measure);

// A sidebar button needs its requested width or its text width plus 24.
int sidebar_need(int requested_width, int text_width);
// max(76, widest need) + 22; `needs` is never empty (six buttons).
int sidebar_shell_width(std::span<const int> needs);

// Units to scroll for a wheel delta: negative (up) for a positive delta, 0
// for a delta of 0, which scrolls nothing.
int wheel_units(int delta);
// Units that bring a control back into its container's view after Tab, from
// the control's top relative to the container and the two heights; 0 when it
// is visible.
int reveal_units(int top, int height, int container_height);
// The pixels one reveal unit stands for.
inline constexpr int kRevealUnitPixels = 16;

// The Tk path name of a widget's parent: "." for ".a", "" for ".".
std::string_view parent_path(std::string_view path);

}  // namespace corv::app

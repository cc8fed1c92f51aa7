// The window's frame and look: title, size, theme, named styles, and the
// images it draws itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/drawing.h"
#include "tk/interp.h"

namespace corv::app {

inline constexpr std::string_view kBackground = "#f6efd9";
inline constexpr std::string_view kTheme = "clam";
inline constexpr std::string_view kFontFamily = "Segoe UI";

// The four checkbox indicator images, kept alive for the window's life.
struct CheckboxImages {
  std::string off;
  std::string on;
  std::string disabled_off;
  std::string disabled_on;
};

// Title, size from the screen height, minimum size and background of ".".
void configure_window_frame(const tk::Interp& tk, std::string_view version);

// Selects the theme and configures every named style in order, drawing the
// checkbox images on the way; ends with the empty tab layout of the pages
// notebook.
CheckboxImages configure_styles(const tk::Interp& tk);

// The indicator images, the `Corv.Indicator` element and the style
// "Visible.TCheckbutton" around it.
CheckboxImages configure_visible_checkboxes(const tk::Interp& tk);

// A new 24 x 24 image of a page's line drawing.
std::string navigation_icon(const tk::Interp& tk, PageId page);

// A transparent photo image of the given size with the paints replayed.
std::string draw_image(const tk::Interp& tk, int size, const std::vector<Paint>& paints);

}  // namespace corv::app

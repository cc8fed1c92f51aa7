// What the page builders share: placing a widget with the packer or the
// grid, the few kinds of label the pages repeat, and their colours and
// fonts. Every word reaches Tk as an object of its own, so no text of a
// page or of a variable is ever read as script.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "settings/dialogs.h"
#include "tk/obj.h"
#include "tk/var.h"

namespace corv::app {

class CorvApp;

namespace pages::kit {

// Help lines under controls.
inline constexpr std::string_view kHelpColour = "#75624a";
// The pickup warning and a settings save that failed.
inline constexpr std::string_view kWarningColour = "#a12222";
// The run bar's note.
inline constexpr std::string_view kFooterNoteColour = "#7a6d59";

// ("Segoe UI", size) or ("Segoe UI", size, "bold").
tk::Obj font(int size, bool bold = false);
// A page heading: ("Segoe UI", 14, "bold").
tk::Obj heading_font();
// (before, after) of a padding option.
tk::Obj pair(int before, int after);

// `pack widget options...` and `grid widget options...`.
void pack(CorvApp& app, const std::string& widget, std::initializer_list<tk::Obj> options = {});
void grid(CorvApp& app, const std::string& widget, std::initializer_list<tk::Obj> options = {});

// A themed widget of `kind` in `parent` with the options; not placed.
std::string make(CorvApp& app, std::string_view kind, std::string_view parent,
                 std::initializer_list<tk::Obj> options = {});

// A themed label with a fixed text, or showing a variable; not placed.
std::string label(CorvApp& app, std::string_view parent, std::string_view text,
                  std::initializer_list<tk::Obj> options = {});
std::string text_label(CorvApp& app, std::string_view parent, const tk::StringVar& var,
                       std::initializer_list<tk::Obj> options = {});
// A help line in the help colour; not placed.
std::string help(CorvApp& app, std::string_view parent, std::string_view text);

// A check box in the drawn style "Visible.TCheckbutton"; not placed.
std::string visible_check(CorvApp& app, std::string_view parent, std::string_view text, const tk::BoolVar& var);
// A themed entry on a variable; not placed.
std::string entry(CorvApp& app, std::string_view parent, const tk::StringVar& var, int width);

// A capture state label without text, entered for `item` in the
// application's detail labels; not placed.
std::string detail_label(CorvApp& app, std::string_view parent, settings::CaptureItem item);

}  // namespace pages::kit
}  // namespace corv::app

// The main window's shell: frame and styles, the header with the emblem, the
// status card, the scrollable sidebar of page buttons, and a notebook without
// a tab strip holding six empty scrollable pages. The application object
// fills the pages (through `content` and `disclosure`), then calls
// `initialize_accessibility` and `navigate` once the pages are built.
//
// Everything here runs on the Tk main thread. The shell registers Tcl
// handlers that refer to it, so it neither moves nor copies; destroying it
// forgets them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/pages.h"
#include "app/styles.h"
#include "tk/interp.h"
#include "tk/var.h"

namespace corv::app {

inline constexpr std::string_view kBrandName = "Corvelle";
inline constexpr std::string_view kBrandTagline = "Free Market store assistant";
inline constexpr std::string_view kInitialHint = "Stopped";
inline constexpr std::string_view kNoPermitHint = "No permit position captured";
inline constexpr std::string_view kNoClicksMetric = "0 clicks sent";

// A disclosure section's toggle text is the sign followed by its title.
inline constexpr std::string_view kClosedSign = "+  ";
inline constexpr std::string_view kOpenSign = "-  ";

// The three capture badges, left to right.
enum class CaptureBadge { permit, name, retry };
inline constexpr std::array<CaptureBadge, 3> kCaptureBadges{CaptureBadge::permit, CaptureBadge::name,
                                                            CaptureBadge::retry};

struct Page {
  PageId id;
  std::string outer;    // the notebook page
  std::string canvas;   // its scroll canvas
  std::string content;  // where the page's controls go
};

// A widget that stands for one member of a closed set (a page, a badge).
template <class Key>
struct KeyedWidget {
  Key key;
  std::string path;
};

// The status card's texts. The application owns them, so they exist (and
// its operations can write them) also where no window is built.
struct StatusTexts {
  // `last_stop_text` is the first text of the last-stop line.
  StatusTexts(const tk::Interp& tk, std::string_view last_stop_text);
  tk::StringVar hint;
  tk::StringVar target_hint;  // shown by no control
  tk::StringVar metric;
  tk::StringVar last_stop_hint;  // shown on the Updates page
};

class Shell {
 public:
  // The card shows `texts.hint` and `texts.metric`, which must outlive it.
  Shell(tk::Interp tk, std::string_view version, const StatusTexts& texts);
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;
  ~Shell();

  const tk::Interp& tk() const { return tk_; }

  // The badge labels, in kCaptureBadges order.
  const std::vector<KeyedWidget<CaptureBadge>>& capture_badges() const { return badges_; }

  const std::string& box() const { return box_; }
  const std::string& workspace() const { return workspace_; }
  const std::string& tabs() const { return tabs_; }
  const std::string& sidebar_shell() const { return sidebar_shell_; }
  const std::string& sidebar_canvas() const { return sidebar_canvas_; }
  const std::string& sidebar_content() const { return sidebar_content_; }

  // In notebook order.
  const std::vector<Page>& pages() const { return pages_; }
  const Page& page(PageId id) const { return pages_.at(static_cast<std::size_t>(id)); }
  const std::string& content(PageId id) const { return page(id).content; }
  // The sidebar's buttons, in sidebar order.
  const std::vector<KeyedWidget<PageId>>& nav_buttons() const { return nav_buttons_; }
  // The pages' icon images, in notebook order.
  const std::vector<KeyedWidget<PageId>>& nav_icons() const { return nav_icons_; }
  const CheckboxImages& checkbox_images() const { return checkbox_images_; }

  // A collapsible section in `parent`, closed; returns the body to fill.
  std::string disclosure(std::string_view parent, std::string_view title);
  void reveal_details(const std::string& body);
  void hide_details(const std::string& body);
  bool is_open(const std::string& body) const;
  const std::string& disclosure_button(const std::string& body) const;

  // Shows a page and marks its sidebar button; returns Flow::stop so a key
  // binding ends there.
  tk::Flow navigate(PageId id);
  // The page the notebook shows.
  std::optional<PageId> current_page() const;

  // Re-wraps the page's labels, buttons and check buttons to the canvas's
  // width and sets its scroll region; nothing below a width of 100.
  void layout_page(const std::string& content, const std::string& canvas);
  // The font a widget is drawn in, as Tk can measure it.
  std::string widget_font(const std::string& widget) const;
  void fit_sidebar();
  // Wrap length 530 for every label, the sidebar fitted, wheel and Tab
  // reveal bound on the root window. Once, after the pages are built.
  void initialize_accessibility();
  // The page canvas or sidebar canvas a widget lives in.
  std::optional<std::string> page_canvas_for(std::string_view widget) const;
  tk::Flow scroll_page(std::string_view widget, int delta);
  void reveal_focus();

 private:
  struct WrapState {
    std::string full;
    std::optional<std::string> wrapped;
  };
  struct Section {
    std::string button;
    std::string title;
  };

  tk::Callback handler(tk::Handler fn);
  void scroll_by_pixels(const std::string& canvas, int pixels);
  tk::Callback command(std::function<void()> fn);
  void build_header();
  void build_status_card(const StatusTexts& texts);
  void build_sidebar();
  void build_pages();
  void build_nav_buttons();
  void tab_page(PageId id);
  void wrap_button(const std::string& widget, bool checkbutton, int text_width);
  int measure(const std::string& font, std::string_view text) const;
  int winfo(std::string_view what, const std::string& widget) const;
  void set_section_text(const Section& section, std::string_view sign);

  tk::Interp tk_;
  std::vector<std::uint64_t> handlers_;
  CheckboxImages checkbox_images_;
  std::vector<KeyedWidget<CaptureBadge>> badges_;
  std::string box_, header_, workspace_, tabs_;
  std::string sidebar_shell_, sidebar_canvas_, sidebar_content_, sidebar_item_;
  std::vector<Page> pages_;
  std::vector<KeyedWidget<PageId>> nav_buttons_;
  std::vector<KeyedWidget<PageId>> nav_icons_;
  std::unordered_map<std::string, WrapState> wrap_states_;
  std::unordered_map<std::string, Section> sections_;
};

}  // namespace corv::app

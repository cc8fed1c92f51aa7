#include "app/shell.h"

#include <algorithm>
#include <stdexcept>

#include "app/layout.h"
#include "app/pages.h"

namespace corv::app {

using tk::Obj;

namespace {

constexpr std::string_view kHeaderColour = "#284b54";
constexpr std::string_view kCanvasBackground = "#f6efd9";

CheckboxImages frame_and_styles(const tk::Interp& tk, std::string_view version) {
  configure_window_frame(tk, version);
  return configure_styles(tk);
}

Obj pair(int before, int after) { return Obj::list({before, after}); }

}  // namespace

StatusTexts::StatusTexts(const tk::Interp& tk, std::string_view last_stop_text)
    : hint(tk, kInitialHint),
      target_hint(tk, kNoPermitHint),
      metric(tk, kNoClicksMetric),
      last_stop_hint(tk, last_stop_text) {}

Shell::Shell(tk::Interp tk, std::string_view version, const StatusTexts& texts)
    : tk_(std::move(tk)), checkbox_images_(frame_and_styles(tk_, version)) {
  box_ = tk_.widget("ttk::frame", ".", {"-padding", 14});
  tk_.call({"pack", box_, "-fill", "both", "-expand", 1});
  build_header();
  build_status_card(texts);
  build_sidebar();
  build_pages();
  build_nav_buttons();
}

Shell::~Shell() {
  for (std::uint64_t id : handlers_) tk_.forget(id);
}

tk::Callback Shell::handler(tk::Handler fn) {
  tk::Callback cb = tk_.handler(std::move(fn));
  handlers_.push_back(cb.id);
  return cb;
}

tk::Callback Shell::command(std::function<void()> fn) {
  tk::Callback cb = tk_.command(std::move(fn));
  handlers_.push_back(cb.id);
  return cb;
}

void Shell::build_header() {
  header_ = tk_.widget("ttk::frame", box_, {"-style", "Shell.TFrame", "-padding", pair(14, 10)});
  tk_.call({"pack", header_, "-fill", "x", "-pady", pair(0, 10)});
  std::string emblem = tk_.widget(
      "canvas", header_, {"-width", 46, "-height", 50, "-background", kHeaderColour, "-highlightthickness", 0});
  tk_.call({"pack", emblem, "-side", "left", "-padx", pair(0, 14)});
  tk_.call({emblem, "create", "polygon", Obj::list({23, 3,  29, 16, 38, 10, 35, 25, 44, 24, 32, 36, 26, 36, 26,
                                                    46, 21, 46, 21, 36, 14, 36, 3,  24, 12, 25, 8,  10, 18, 16}),
            "-fill", "#f5a33a", "-outline", "#ffe2a7", "-width", 2});
  std::string brand = tk_.widget("ttk::frame", header_, {"-style", "Shell.TFrame"});
  tk_.call({"pack", brand, "-side", "left"});
  std::string name = tk_.widget("ttk::label", brand, {"-text", kBrandName, "-style", "Brand.TLabel"});
  tk_.call({"pack", name, "-anchor", "w"});
  std::string tagline = tk_.widget("ttk::label", brand, {"-text", kBrandTagline, "-style", "BrandMuted.TLabel"});
  tk_.call({"pack", tagline, "-anchor", "w"});
}

void Shell::build_status_card(const StatusTexts& texts) {
  std::string status = tk_.widget("ttk::frame", box_, {"-style", "Status.TFrame", "-padding", 10});
  tk_.call({"pack", status, "-fill", "x", "-pady", pair(0, 10)});
  std::string line = tk_.widget(
      "ttk::label", status,
      {"-textvariable", texts.hint.name(), "-style", "Card.TLabel", "-font", Obj::list({kFontFamily, 11, "bold"})});
  tk_.call({"pack", line, "-anchor", "w", "-pady", 6});
  std::string metric =
      tk_.widget("ttk::label", status, {"-textvariable", texts.metric.name(), "-style", "Muted.TLabel"});
  tk_.call({"pack", metric, "-anchor", "w"});
  std::string badges = tk_.widget("ttk::frame", status, {"-style", "Card.TFrame"});
  tk_.call({"pack", badges, "-fill", "x", "-pady", pair(8, 2)});
  for (CaptureBadge key : kCaptureBadges) {
    std::string badge = tk_.widget("ttk::label", badges, {"-style", "Missing.TLabel"});
    tk_.call({"pack", badge, "-side", "left", "-padx", pair(0, 6)});
    badges_.push_back({key, badge});
  }
}

void Shell::build_sidebar() {
  workspace_ = tk_.widget("ttk::frame", box_);
  tk_.call({"pack", workspace_, "-fill", "both", "-expand", 1});
  sidebar_shell_ = tk_.widget("ttk::frame", workspace_, {"-width", 108});
  tk_.call({"pack", "propagate", sidebar_shell_, 0});
  tk_.call({"pack", sidebar_shell_, "-side", "left", "-fill", "y", "-padx", pair(0, 10)});
  std::string scroll = tk_.widget("ttk::scrollbar", sidebar_shell_, {"-orient", "vertical"});
  tk_.call({"pack", scroll, "-side", "right", "-fill", "y"});
  sidebar_canvas_ = tk_.widget("canvas", sidebar_shell_,
                               {"-width", 86, "-highlightthickness", 0, "-background", kCanvasBackground,
                                "-yscrollcommand", Obj::list({scroll, "set"})});
  tk_.call({"pack", sidebar_canvas_, "-side", "left", "-fill", "both", "-expand", 1});
  tk_.call({scroll, "configure", "-command", Obj::list({sidebar_canvas_, "yview"})});
  sidebar_content_ = tk_.widget("ttk::frame", sidebar_canvas_);
  sidebar_item_ = tk_.call({sidebar_canvas_, "create", "window", 0, 0, "-window", sidebar_content_, "-anchor", "nw"});
  // The buttons always span the canvas, and the canvas scrolls over them.
  tk::Callback width = handler([this](const tk::Args& args) {
    if (!args.empty()) tk_.call({sidebar_canvas_, "itemconfigure", sidebar_item_, "-width", args[0]});
    return tk::Flow::proceed;
  });
  tk_.call({"bind", sidebar_canvas_, "<Configure>", tk_.binding(width, {"%w"})});
  tk::Callback region = command([this] {
    tk_.call({sidebar_canvas_, "configure", "-scrollregion", tk_.call_obj({sidebar_canvas_, "bbox", "all"})});
  });
  tk_.call({"bind", sidebar_content_, "<Configure>", tk_.binding(region)});
}

void Shell::build_pages() {
  tabs_ = tk_.widget("ttk::notebook", workspace_, {"-style", "Pages.TNotebook", "-takefocus", 0});
  tk_.call({"pack", tabs_, "-side", "left", "-fill", "both", "-expand", 1});
  for (PageId id : kPages) tab_page(id);
}

void Shell::tab_page(PageId id) {
  Page page{id, tk_.widget("ttk::frame", tabs_), {}, {}};
  std::string scroll = tk_.widget("ttk::scrollbar", page.outer, {"-orient", "vertical"});
  page.canvas = tk_.widget("canvas", page.outer,
                           {"-width", 500, "-height", 260, "-background", kCanvasBackground, "-highlightthickness", 0,
                            "-yscrollcommand", Obj::list({scroll, "set"})});
  tk_.call({scroll, "configure", "-command", Obj::list({page.canvas, "yview"})});
  tk_.call({"pack", scroll, "-side", "right", "-fill", "y"});
  tk_.call({"pack", page.canvas, "-side", "left", "-fill", "both", "-expand", 1});
  page.content = tk_.widget("ttk::frame", page.canvas, {"-padding", 16});
  std::string item = tk_.call({page.canvas, "create", "window", 0, 0, "-window", page.content, "-anchor", "nw"});
  tk::Callback layout = command([this, content = page.content, canvas = page.canvas] { layout_page(content, canvas); });
  tk_.call({"bind", page.content, "<Configure>", tk_.binding(layout)});
  tk::Callback width = handler([this, canvas = page.canvas, item](const tk::Args& args) {
    if (!args.empty()) tk_.call({canvas, "itemconfigure", item, "-width", args[0]});
    return tk::Flow::proceed;
  });
  tk_.call({"bind", page.canvas, "<Configure>", tk_.binding(width, {"%w"})});
  tk_.call({tabs_, "add", page.outer, "-text", page_title(id)});
  pages_.push_back(std::move(page));
}

void Shell::build_nav_buttons() {
  for (const Page& page : pages_) {
    nav_icons_.push_back({page.id, navigation_icon(tk_, page.id)});
  }
  int number = 1;
  for (PageId id : kSidebarOrder) {
    const std::string& icon = nav_icons_.at(static_cast<std::size_t>(id)).path;
    tk::Callback go = command([this, id] { navigate(id); });
    std::string button = tk_.widget("ttk::button", sidebar_content_,
                                    {"-text", sidebar_label(id), "-image", icon, "-compound", "top", "-style",
                                     "Nav.TButton", "-command", go.command});
    tk_.call({"pack", button, "-fill", "x", "-pady", 2});
    nav_buttons_.push_back({id, button});
    // The key leaves the focus where it was; in a field of the page just
    // hidden, the next keys typed would edit what the user cannot see.
    tk::Callback key = handler([this, id, button](const tk::Args&) {
      tk::Flow flow = navigate(id);
      tk_.call({"focus", button});
      return flow;
    });
    tk_.call({"bind", ".", "<Control-Key-" + std::to_string(number) + ">", tk_.binding(key)});
    ++number;
  }
}

// Disclosure sections -------------------------------------------------------

std::string Shell::disclosure(std::string_view parent, std::string_view title) {
  std::string wrapper = tk_.widget("ttk::frame", parent);
  tk_.call({"pack", wrapper, "-fill", "x", "-pady", 8});
  std::string body = tk_.widget("ttk::frame", wrapper, {"-padding", pair(0, 10)});
  // Open or closed is whether the packer manages the body, never a flag.
  tk::Callback toggle = command([this, body] {
    if (is_open(body)) {
      hide_details(body);
    } else {
      reveal_details(body);
    }
  });
  std::string button = tk_.widget(
      "ttk::button", wrapper,
      {"-text", std::string(kClosedSign) + std::string(title), "-style", "Quiet.TButton", "-command", toggle.command});
  tk_.call({"pack", button, "-anchor", "w"});
  sections_.emplace(body, Section{button, std::string(title)});
  return body;
}

bool Shell::is_open(const std::string& body) const { return tk_.call({"winfo", "manager", body}) == "pack"; }

const std::string& Shell::disclosure_button(const std::string& body) const { return sections_.at(body).button; }

void Shell::set_section_text(const Section& section, std::string_view sign) {
  tk_.call({section.button, "configure", "-text", std::string(sign) + section.title});
}

void Shell::reveal_details(const std::string& body) {
  const Section& section = sections_.at(body);
  if (!is_open(body)) tk_.call({"pack", body, "-fill", "x"});
  set_section_text(section, kOpenSign);
}

void Shell::hide_details(const std::string& body) {
  const Section& section = sections_.at(body);
  tk_.call({"pack", "forget", body});
  set_section_text(section, kClosedSign);
}

// Navigation ------------------------------------------------------------------

tk::Flow Shell::navigate(PageId id) {
  tk_.call({tabs_, "select", page(id).outer});
  for (const KeyedWidget<PageId>& button : nav_buttons_) {
    tk_.call({button.path, "configure", "-style", button.key == id ? "Selected.Nav.TButton" : "Nav.TButton"});
  }
  return tk::Flow::stop;
}

std::optional<PageId> Shell::current_page() const {
  std::string selected = tk_.call({tabs_, "select"});
  for (const Page& p : pages_) {
    if (p.outer == selected) return p.id;
  }
  return std::nullopt;
}

// Layout and scrolling --------------------------------------------------------

int Shell::winfo(std::string_view what, const std::string& widget) const {
  return std::stoi(tk_.call({"winfo", what, widget}));
}

int Shell::measure(const std::string& font, std::string_view text) const {
  return std::stoi(tk_.call({"font", "measure", font, "-displayof", ".", text}));
}

std::string Shell::widget_font(const std::string& widget) const {
  std::optional<std::string> font = tk_.try_call({widget, "cget", "-font"});
  if (!font) {
    std::string style = tk_.call({widget, "cget", "-style"});
    if (style.empty()) style = tk_.call({"winfo", "class", widget});
    font = tk_.call({"ttk::style", "lookup", style, "-font"});
  }
  return font->empty() ? std::string("TkDefaultFont") : *font;
}

void Shell::wrap_button(const std::string& widget, bool checkbutton, int text_width) {
  std::string text = tk_.call({widget, "cget", "-text"});
  WrapState& state = wrap_states_[widget];
  // A text that is not our last wrap was set by other code: it is the new
  // source of every wrap.
  if (!state.wrapped || text != *state.wrapped) state.full = text;
  std::string font = widget_font(widget);
  int limit = checkbutton ? checkbutton_line_limit(text_width) : button_line_limit(text_width);
  std::string wrapped = wrap_text(state.full, limit, [&](std::string_view line) { return measure(font, line); });
  if (wrapped != text) tk_.call({widget, "configure", "-text", wrapped});
  state.wrapped = std::move(wrapped);
}

void Shell::layout_page(const std::string& content, const std::string& canvas) {
  const int width = winfo("width", canvas);
  if (width < kMinLayoutWidth) return;
  const int text_width = page_text_width(width);
  // Depth first in creation order; bodies of closed sections included.
  std::vector<std::string> stack{content};
  while (!stack.empty()) {
    std::string widget = std::move(stack.back());
    stack.pop_back();
    std::string cls = tk_.call({"winfo", "class", widget});
    if (cls == "TLabel") {
      tk_.call({widget, "configure", "-wraplength", text_width});
    } else if (cls == "TButton" || cls == "TCheckbutton") {
      wrap_button(widget, cls == "TCheckbutton", text_width);
    }
    std::vector<std::string> children = tk_.call_list({"winfo", "children", widget});
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
  tk_.call({canvas, "configure", "-scrollregion", tk_.call_obj({canvas, "bbox", "all"})});
}

void Shell::fit_sidebar() {
  tk_.call({"update", "idletasks"});
  std::vector<int> needs;
  for (const KeyedWidget<PageId>& button : nav_buttons_) {
    std::string text = tk_.call({button.path, "cget", "-text"});
    needs.push_back(sidebar_need(winfo("reqwidth", button.path), measure(widget_font(button.path), text)));
  }
  tk_.call({sidebar_shell_, "configure", "-width", sidebar_shell_width(needs)});
}

void Shell::initialize_accessibility() {
  std::vector<std::string> stack{"."};
  while (!stack.empty()) {
    std::string widget = std::move(stack.back());
    stack.pop_back();
    if (tk_.call({"winfo", "class", widget}) == "TLabel") {
      tk_.call({widget, "configure", "-wraplength", kStartupWrapLength});
    }
    std::vector<std::string> children = tk_.call_list({"winfo", "children", widget});
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
  fit_sidebar();
  tk::Callback wheel = handler([this](const tk::Args& args) {
    if (args.size() < 2) return tk::Flow::proceed;
    return scroll_page(args[0], std::stoi(args[1]));
  });
  tk_.call({"bind", ".", "<MouseWheel>", tk_.binding(wheel, {"%W", "%D"})});
  // Tk 8.6 on X11 reports the wheel as buttons 4 and 5 instead.
  tk::Callback wheel_up =
      handler([this](const tk::Args& args) { return args.empty() ? tk::Flow::proceed : scroll_page(args[0], 120); });
  tk::Callback wheel_down =
      handler([this](const tk::Args& args) { return args.empty() ? tk::Flow::proceed : scroll_page(args[0], -120); });
  tk_.call({"bind", ".", "<Button-4>", tk_.binding(wheel_up, {"%W"})});
  tk_.call({"bind", ".", "<Button-5>", tk_.binding(wheel_down, {"%W"})});
  tk::Callback tab = command([this] { reveal_focus(); });
  tk_.call({"bind", ".", "<KeyRelease-Tab>", tk_.binding(tab)});
  // X11 reports Shift+Tab as ISO_Left_Tab, which "<KeyRelease-Tab>" never
  // matches; without this, tabbing backwards would leave the focus out of
  // view. Some X servers lack the keysym, as Tk's own bindings allow for.
  if (tk_.call({"tk", "windowingsystem"}) == "x11") {
    tk_.try_call({"bind", ".", "<KeyRelease-ISO_Left_Tab>", tk_.binding(tab)});
  }
}

std::optional<std::string> Shell::page_canvas_for(std::string_view widget) const {
  for (std::string_view w = widget; !w.empty(); w = parent_path(w)) {
    for (const Page& p : pages_) {
      if (p.canvas == w) return p.canvas;
    }
    if (!sidebar_canvas_.empty() && w == sidebar_canvas_) return sidebar_canvas_;
  }
  return std::nullopt;
}

tk::Flow Shell::scroll_page(std::string_view widget, int delta) {
  std::optional<std::string> canvas = page_canvas_for(widget);
  if (!canvas || delta == 0) return tk::Flow::proceed;
  tk_.call({*canvas, "yview", "scroll", wheel_units(delta), "units"});
  return tk::Flow::stop;
}

void Shell::reveal_focus() {
  std::string focused = tk_.call({"focus"});
  if (focused.empty()) return;
  std::optional<std::string> container = page_canvas_for(focused);
  if (!container) return;
  std::string cls = tk_.call({"winfo", "class", focused});
  if (cls == "Canvas" || cls == "Frame" || cls == "TFrame") return;
  int top = winfo("rooty", focused) - winfo("rooty", *container);
  int units = reveal_units(top, winfo("height", focused), winfo("height", *container));
  if (units != 0) scroll_by_pixels(*container, units * kRevealUnitPixels);
}

// The reveal step counts 16-pixel units, but a canvas without a scroll
// increment scrolls a tenth of its height per unit, which overshoots and can
// leave a far-off control out of view on the other side. Move the view by
// exactly that many pixels instead.
void Shell::scroll_by_pixels(const std::string& canvas, int pixels) {
  std::vector<std::string> region = tk_.call_list({canvas, "cget", "-scrollregion"});
  if (region.size() != 4) {
    tk_.call({canvas, "yview", "scroll", pixels > 0 ? 1 : -1, "units"});
    return;
  }
  const double y1 = std::stod(region[1]);
  const double span = std::stod(region[3]) - y1;
  if (span <= 0) return;
  const double top = std::stod(tk_.call({canvas, "canvasy", 0}));
  tk_.call({canvas, "yview", "moveto", (top + pixels - y1) / span});
}

}  // namespace corv::app

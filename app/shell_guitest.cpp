#include "app/shell.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "app/drawing.h"
#include "app/layout.h"
#include "app/pages.h"

namespace corv::app {
namespace {

using tk::Obj;

class ShellTest : public ::testing::Test {
 protected:
  ShellTest() : tk(tk::Interp::tk()), texts(tk, "Last line"), shell(tk, "1.19.1", texts) {
    tk.on_error([this](const std::string& text) { reports.push_back(text); });
  }
  void TearDown() override { EXPECT_TRUE(reports.empty()) << reports.front(); }

  void ready() {
    shell.initialize_accessibility();
    shell.navigate(PageId::updates);
    tk.call({"update"});
  }
  std::string cget(const std::string& w, std::string_view option) { return tk.call({w, "cget", option}); }
  int winfo(std::string_view what, const std::string& w) { return std::stoi(tk.call({"winfo", what, w})); }
  std::vector<std::string> selected_buttons() {
    std::vector<std::string> out;
    for (const KeyedWidget<PageId>& b : shell.nav_buttons()) {
      if (cget(b.path, "-style") == "Selected.Nav.TButton") out.emplace_back(page_title(b.key));
    }
    return out;
  }
  // Makes a page long enough to scroll.
  std::vector<std::string> fill(PageId page, int rows) {
    std::vector<std::string> buttons;
    for (int i = 0; i < rows; ++i) {
      std::string b = tk.widget("ttk::button", shell.content(page), {"-text", "Row"});
      tk.call({"pack", b, "-anchor", "w"});
      buttons.push_back(b);
    }
    return buttons;
  }
  double view_top(const std::string& canvas) { return std::stod(tk.call_list({canvas, "yview"}).at(0)); }

  tk::Interp tk;
  StatusTexts texts;
  Shell shell;
  std::vector<std::string> reports;
};

TEST_F(ShellTest, WindowFrame) {
  ready();
  EXPECT_EQ(tk.call({"wm", "title", "."}), "Corvelle 1.19.1 - Free Market assistant \xc2\xb7 Mac beta");
  EXPECT_EQ(winfo("height", "."), window_frame(winfo("screenwidth", "."), winfo("screenheight", ".")).height);
  EXPECT_EQ(winfo("width", "."), 980);
  EXPECT_EQ(tk.call({"wm", "minsize", "."}), "820 640");
  EXPECT_EQ(tk.call({"ttk::style", "theme", "use"}), "clam");
}

TEST_F(ShellTest, StyleLookupsForNormalAndStateValues) {
  struct Case {
    const char* style;
    const char* option;
    const char* state;
    const char* value;
  };
  const Case cases[] = {
      {".", "-background", "", "#f6efd9"},
      {"Primary.TButton", "-background", "", "#b64b13"},
      {"Primary.TButton", "-background", "active", "#963b0d"},
      {"Primary.TButton", "-background", "disabled", "#c9ad8d"},
      {"Primary.TButton", "-foreground", "", "white"},
      {"TButton", "-background", "active", "#f2c989"},
      {"TNotebook.Tab", "-background", "selected", "#ffffff"},
      {"TEntry", "-bordercolor", "focus", "#b64b13"},
      {"TSpinbox", "-bordercolor", "focus", "#b64b13"},
      {"TEntry", "-fieldbackground", "", "#fffdf6"},
      {"Nav.TButton", "-background", "active", "#ffe2a7"},
      {"Nav.TButton", "-foreground", "active", "#854014"},
      {"Selected.Nav.TButton", "-background", "", "#ffe2a7"},
      {"Selected.Nav.TButton", "-background", "active", "#ffe2a7"},  // shares the map
      {"Captured.TLabel", "-foreground", "", "#166534"},
      {"Missing.TLabel", "-background", "", "#fee2e2"},
      {"Status.TFrame", "-relief", "", "solid"},
      {"Visible.TCheckbutton", "-background", "", "#ffffff"},
      {"Visible.TCheckbutton", "-background", "active", "#eee3c8"},
      {"Visible.TCheckbutton", "-background", "selected active", "#ffe2a7"},
      {"Visible.TCheckbutton", "-background", "disabled selected", "#f6efd9"},
      {"Visible.TCheckbutton", "-foreground", "disabled", "#7a6d59"},
      {"Visible.TCheckbutton", "-foreground", "", "#493322"},
  };
  for (const Case& c : cases) {
    std::vector<Obj> words{"ttk::style", "lookup", c.style, c.option};
    if (*c.state != '\0') words.emplace_back(c.state);
    EXPECT_EQ(tk.call(words), c.value) << c.style << " " << c.option << " [" << c.state << "]";
  }
  EXPECT_EQ(tk.call({"ttk::style", "lookup", "Brand.TLabel", "-font"}), "{Segoe UI} 22 bold");
  EXPECT_EQ(tk.call({"ttk::style", "lookup", "TButton", "-padding"}), "12 8");
  std::string layout = tk.call({"ttk::style", "layout", "Visible.TCheckbutton"});
  EXPECT_NE(layout.find("Corv.Indicator -side left -sticky {}"), std::string::npos) << layout;
}

TEST_F(ShellTest, PagesNotebookHasNoTabStrip) {
  ready();
  ASSERT_EQ(shell.pages().size(), 6u);
  std::vector<std::string> tabs = tk.call_list({shell.tabs(), "tabs"});
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    EXPECT_EQ(tabs[i], shell.pages()[i].outer);
    EXPECT_EQ(tk.call({shell.tabs(), "tab", tabs[i], "-text"}), kPageTitles[i]);
  }
  // The page starts at the notebook's top edge: no room is given to tabs.
  const std::string& shown = shell.page(PageId::updates).outer;
  EXPECT_LE(winfo("y", shown), 4);
  // A notebook in the plain style would show them.
  std::string plain = tk.widget("ttk::notebook", ".");
  std::string page = tk.widget("ttk::frame", plain, {"-width", 50, "-height", 50});
  tk.call({plain, "add", page, "-text", "Tab"});
  tk.call({"pack", plain});
  tk.call({"update"});
  EXPECT_GT(winfo("y", page), 10);
}

TEST_F(ShellTest, CtrlKeysFollowTheSidebarOrderAndStopThere) {
  ready();
  tk.call({"bind", "all", "<Control-Key-4>", "set ::reached_all 1"});
  tk.call({"focus", "-force", "."});
  tk.call({"update"});
  EXPECT_EQ(shell.current_page(), PageId::updates);
  EXPECT_EQ(selected_buttons(), (std::vector<std::string>{"Updates"}));

  tk.call({"event", "generate", ".", "<Control-Key-4>"});
  EXPECT_EQ(shell.current_page(), PageId::pacing);
  EXPECT_EQ(selected_buttons(), (std::vector<std::string>{"Pacing"}));
  EXPECT_EQ(tk.call({"info", "exists", "::reached_all"}), "0");

  tk.call({"event", "generate", ".", "<Control-Key-5>"});
  EXPECT_EQ(shell.current_page(), PageId::shortcuts);
  EXPECT_EQ(selected_buttons(), (std::vector<std::string>{"Shortcuts"}));

  tk.call({"event", "generate", ".", "<Control-Key-1>"});
  EXPECT_EQ(shell.current_page(), PageId::clicker);
}

TEST_F(ShellTest, PageKeyTakesTheFocusOutOfThePageItHides) {
  ready();
  std::string entry = tk.widget("ttk::entry", shell.content(PageId::updates));
  tk.call({"pack", entry});
  tk.call({"focus", "-force", entry});
  tk.call({"update"});
  ASSERT_EQ(tk.call({"focus"}), entry);

  tk.call({"event", "generate", entry, "<Control-Key-2>"});
  tk.call({"update"});
  EXPECT_EQ(shell.current_page(), PageId::store_name);
  EXPECT_EQ(tk.call({"focus"}), shell.nav_buttons()[1].path);
  for (const char* key : {"<KeyPress-a>", "<KeyPress-b>"}) tk.call({"event", "generate", tk.call({"focus"}), key});
  tk.call({"update"});
  EXPECT_EQ(tk.call({entry, "get"}), "");
  EXPECT_EQ(shell.current_page(), PageId::store_name);
}

TEST_F(ShellTest, SidebarButtonsAndNavigate) {
  ready();
  std::vector<std::string> labels;
  for (const KeyedWidget<PageId>& b : shell.nav_buttons()) {
    labels.push_back(cget(b.path, "-text"));
    EXPECT_EQ(cget(b.path, "-compound"), "top");
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Home", "Name", "Retry", "Pacing", "Keys", "Account"}));
  tk.call({shell.nav_buttons()[1].path, "invoke"});
  EXPECT_EQ(shell.current_page(), PageId::store_name);
  EXPECT_EQ(shell.navigate(PageId::store_name), tk::Flow::stop);  // again: no change
  EXPECT_EQ(selected_buttons(), (std::vector<std::string>{"Store name"}));
  // Buttons span the sidebar canvas.
  EXPECT_EQ(winfo("width", shell.nav_buttons()[0].path), winfo("width", shell.sidebar_canvas()));
  EXPECT_GE(std::stoi(cget(shell.sidebar_shell(), "-width")), 98);
}

TEST_F(ShellTest, StatusCardStartsStoppedWithMissingBadges) {
  ready();
  EXPECT_EQ(texts.hint.get(), "Stopped");
  EXPECT_EQ(texts.metric.get(), "0 clicks sent");
  EXPECT_EQ(texts.target_hint.get(), "No permit position captured");
  EXPECT_EQ(texts.last_stop_hint.get(), "Last line");
  std::vector<CaptureBadge> keys;
  for (const KeyedWidget<CaptureBadge>& badge : shell.capture_badges()) {
    keys.push_back(badge.key);
    EXPECT_EQ(cget(badge.path, "-style"), "Missing.TLabel");
    EXPECT_EQ(cget(badge.path, "-text"), "");
  }
  EXPECT_EQ(keys, (std::vector<CaptureBadge>{CaptureBadge::permit, CaptureBadge::name, CaptureBadge::retry}));
}

TEST_F(ShellTest, DisclosureToggleAndReveal) {
  const std::string& page = shell.content(PageId::store_name);
  std::string first = shell.disclosure(page, "Manual capture (optional)");
  std::string second = shell.disclosure(page, "Manual capture (optional)");
  std::string inside = tk.widget("ttk::label", first, {"-text", "kept"});
  tk.call({"pack", inside});
  ready();
  const std::string button = shell.disclosure_button(first);
  auto text = [&](const std::string& body) { return cget(shell.disclosure_button(body), "-text"); };

  EXPECT_FALSE(shell.is_open(first));
  EXPECT_EQ(winfo("ismapped", inside), 0);

  shell.navigate(PageId::store_name);
  tk.call({button, "invoke"});
  EXPECT_TRUE(shell.is_open(first));
  EXPECT_EQ(text(first), "-  Manual capture (optional)");
  tk.call({"update"});  // the page's layout then joins the sign with one space
  EXPECT_EQ(text(first), "- Manual capture (optional)");
  EXPECT_EQ(winfo("ismapped", inside), 1);
  EXPECT_GT(winfo("y", first), winfo("y", button));  // below its button
  EXPECT_FALSE(shell.is_open(second));               // same title, its own state

  tk.call({button, "invoke"});
  EXPECT_FALSE(shell.is_open(first));
  EXPECT_EQ(text(first), "+  Manual capture (optional)");

  shell.reveal_details(first);
  std::string packed = tk.call({"pack", "slaves", tk.call({"winfo", "parent", first})});
  shell.reveal_details(first);  // already open: not packed again
  EXPECT_EQ(tk.call({"pack", "slaves", tk.call({"winfo", "parent", first})}), packed);
  EXPECT_EQ(text(first), "-  Manual capture (optional)");
  tk.call({button, "invoke"});  // reads the packing, not a flag
  EXPECT_FALSE(shell.is_open(first));

  shell.hide_details(second);
  EXPECT_FALSE(shell.is_open(second));
  EXPECT_EQ(text(second), "+  Manual capture (optional)");
  EXPECT_EQ(cget(inside, "-text"), "kept");
}

// A page-like canvas of an exact width, outside the notebook.
struct TestCanvas {
  std::string canvas;
  std::string content;
};

TestCanvas make_canvas(const tk::Interp& tk, int width) {
  std::string top = tk.widget("toplevel", ".");
  std::string canvas =
      tk.widget("canvas", top, {"-width", width, "-height", 200, "-highlightthickness", 0, "-borderwidth", 0});
  tk.call({"pack", canvas});
  std::string content = tk.widget("ttk::frame", canvas, {"-padding", 16});
  tk.call({canvas, "create", "window", 0, 0, "-window", content, "-anchor", "nw"});
  return {canvas, content};
}

TEST_F(ShellTest, LayoutWrapsToTheCanvasWidth) {
  ready();
  auto build = [&](int width) {
    TestCanvas t = make_canvas(tk, width);
    std::string label = tk.widget("ttk::label", t.content, {"-text", "Some text"});
    std::string button = tk.widget("ttk::button", t.content, {"-text", "Go"});
    std::string check = tk.widget("ttk::checkbutton", t.content, {"-text", "On"});
    for (const auto& w : {label, button, check}) tk.call({"pack", w});
    tk.call({"update"});
    return std::make_tuple(t, label, button, check);
  };
  {
    auto [t, label, button, check] = build(99);
    tk.call({t.canvas, "configure", "-scrollregion", Obj::list({0, 0, 1, 1})});
    std::string before = cget(label, "-wraplength");
    shell.layout_page(t.content, t.canvas);
    EXPECT_EQ(cget(label, "-wraplength"), before);
    EXPECT_EQ(cget(t.canvas, "-scrollregion"), "0 0 1 1");
  }
  {
    auto [t, label, button, check] = build(500);
    shell.layout_page(t.content, t.canvas);
    EXPECT_EQ(cget(label, "-wraplength"), "464");
    EXPECT_EQ(cget(button, "-text"), "Go");
    EXPECT_NE(cget(t.canvas, "-scrollregion"), "");
  }
  {
    auto [t, label, button, check] = build(100);
    shell.layout_page(t.content, t.canvas);
    EXPECT_EQ(cget(label, "-wraplength"), "100");
  }
}

TEST_F(ShellTest, ButtonTextsWrapRejoinAndFollowOtherCode) {
  ready();
  TestCanvas narrow = make_canvas(tk, 160);  // button line limit 88
  const std::string long_text = "Capture enabled Open Store button (5s)";
  std::string button = tk.widget("ttk::button", narrow.content, {"-text", long_text});
  std::string section = shell.disclosure(narrow.content, "Pacing help");
  std::string hidden = tk.widget("ttk::label", section, {"-text", "inside a closed section"});
  tk.call({"pack", button});
  tk.call({"pack", hidden});
  tk.call({"update"});
  shell.layout_page(narrow.content, narrow.canvas);

  std::string wrapped = cget(button, "-text");
  EXPECT_NE(wrapped.find('\n'), std::string::npos);
  std::string font = shell.widget_font(button);
  std::size_t start = 0;
  while (start <= wrapped.size()) {  // every line of several words fits
    std::size_t end = std::min(wrapped.find('\n', start), wrapped.size());
    std::string line = wrapped.substr(start, end - start);
    if (line.find(' ') != std::string::npos) {
      EXPECT_LE(std::stoi(tk.call({"font", "measure", font, line})), 88) << line;
    }
    start = end + 1;
  }
  EXPECT_EQ(cget(shell.disclosure_button(section), "-text").rfind("+ Pacing", 0), 0u);
  EXPECT_EQ(cget(hidden, "-wraplength"), "124");  // laid out while hidden

  // Repeating the pass at the same width changes nothing.
  shell.layout_page(narrow.content, narrow.canvas);
  EXPECT_EQ(cget(button, "-text"), wrapped);

  // Wider: the lines join again, from the full text.
  tk.call({narrow.canvas, "configure", "-width", 900});
  tk.call({"update"});
  shell.layout_page(narrow.content, narrow.canvas);
  EXPECT_EQ(cget(button, "-text"), long_text);

  // Text set by other code becomes the new source ...
  tk.call({button, "configure", "-text", "Start relisting loop (5s) \xc2\xb7 Ctrl+Alt+L"});
  shell.layout_page(narrow.content, narrow.canvas);
  EXPECT_EQ(cget(button, "-text"), "Start relisting loop (5s) \xc2\xb7 Ctrl+Alt+L");
  // ... unless it equals the last wrap, which keeps the earlier source.
  tk.call({narrow.canvas, "configure", "-width", 160});
  tk.call({"update"});
  shell.layout_page(narrow.content, narrow.canvas);
  std::string narrow_text = cget(button, "-text");
  tk.call({button, "configure", "-text", narrow_text});
  tk.call({narrow.canvas, "configure", "-width", 900});
  tk.call({"update"});
  shell.layout_page(narrow.content, narrow.canvas);
  EXPECT_EQ(cget(button, "-text"), "Start relisting loop (5s) \xc2\xb7 Ctrl+Alt+L");
}

TEST_F(ShellTest, PagesLayOutThemselvesAndSettle) {
  const std::string& content = shell.content(PageId::clicker);
  std::string label = tk.widget("ttk::label", content, {"-text", "A label on the page"});
  std::string body = shell.disclosure(content, "Sell-out and relisting loop (optional)");
  tk.call({"pack", label});
  ready();
  shell.navigate(PageId::clicker);
  tk.call({"update"});
  const std::string& canvas = shell.page(PageId::clicker).canvas;
  int width = winfo("width", canvas);
  ASSERT_GE(width, 100);
  EXPECT_EQ(cget(label, "-wraplength"), std::to_string(page_text_width(width)));
  EXPECT_EQ(winfo("width", content), width);  // the item follows the canvas

  std::string button = shell.disclosure_button(body);
  std::string region = cget(canvas, "-scrollregion");
  shell.reveal_details(body);
  for (int i = 0; i < 30; ++i) {
    std::string row = tk.widget("ttk::label", body, {"-text", "row"});
    tk.call({"pack", row});
  }
  tk.call({"update"});
  std::string grown = cget(canvas, "-scrollregion");
  EXPECT_NE(grown, region);
  EXPECT_EQ(cget(button, "-text"), "- Sell-out and relisting loop (optional)");
  // Another pass at the same width is a fixed point.
  std::string texts = cget(button, "-text") + cget(label, "-wraplength");
  shell.layout_page(content, canvas);
  tk.call({"update"});
  EXPECT_EQ(cget(button, "-text") + cget(label, "-wraplength"), texts);
  EXPECT_EQ(cget(canvas, "-scrollregion"), grown);
}

TEST_F(ShellTest, WheelScrollsTheContainerUnderThePointer) {
  std::vector<std::string> rows = fill(PageId::clicker, 60);
  ready();
  shell.navigate(PageId::clicker);
  tk.call({"update"});
  const std::string& canvas = shell.page(PageId::clicker).canvas;
  EXPECT_EQ(view_top(canvas), 0.0);

  EXPECT_EQ(shell.scroll_page(rows[3], 0), tk::Flow::proceed);
  EXPECT_EQ(view_top(canvas), 0.0);
  tk.call({"event", "generate", rows[3], "<MouseWheel>", "-delta", -240});
  double down = view_top(canvas);
  EXPECT_GT(down, 0.0);
  tk.call({"event", "generate", rows[3], "<MouseWheel>", "-delta", 120});
  double up = view_top(canvas);
  EXPECT_LT(up, down);
  EXPECT_GT(up, 0.0);

  EXPECT_EQ(shell.scroll_page(shell.box(), -120), tk::Flow::proceed);  // no container
  EXPECT_EQ(shell.page_canvas_for(shell.nav_buttons()[2].path), shell.sidebar_canvas());
  EXPECT_EQ(shell.scroll_page(shell.nav_buttons()[2].path, -120), tk::Flow::stop);
  EXPECT_EQ(shell.page_canvas_for(shell.capture_badges()[0].path), std::nullopt);
}

TEST_F(ShellTest, TabRevealsTheFocusedControl) {
  std::vector<std::string> rows = fill(PageId::pacing, 60);
  ready();
  shell.navigate(PageId::pacing);
  tk.call({"update"});
  const std::string& canvas = shell.page(PageId::pacing).canvas;
  auto top_of = [&](const std::string& w) { return winfo("rooty", w) - winfo("rooty", canvas); };
  auto visible = [&](const std::string& w) {
    return top_of(w) >= 0 && top_of(w) + winfo("height", w) <= winfo("height", canvas);
  };
  auto tab_to = [&](const std::string& w) {
    tk.call({"focus", "-force", w});
    tk.call({"update"});
    shell.reveal_focus();
    tk.call({"update"});
  };
  // The control that Tab reaches next below the view: just cut off.
  std::size_t next = 0;
  while (visible(rows[next])) ++next;
  ASSERT_GT(next, 0u);
  tab_to(rows[next]);
  EXPECT_GT(view_top(canvas), 0.0);
  EXPECT_TRUE(visible(rows[next]));

  double before = view_top(canvas);
  tab_to(rows[next]);  // visible now: nothing moves
  EXPECT_EQ(view_top(canvas), before);

  // Scroll on, then back up to the control just above the view.
  tk.call({canvas, "yview", "moveto", 0.5});
  tk.call({"update"});
  std::size_t above = rows.size() - 1;
  while (above > 0 && top_of(rows[above]) >= 0) --above;
  ASSERT_LT(top_of(rows[above]), 0);
  tab_to(rows[above]);
  EXPECT_TRUE(visible(rows[above]));

  before = view_top(canvas);
  tab_to(shell.content(PageId::pacing));  // a frame: nothing moves
  EXPECT_EQ(view_top(canvas), before);

  // Focus that jumps far away (Tab wrapping round) still lands in view.
  for (std::size_t far : {rows.size() - 1, std::size_t{0}, rows.size() / 2}) {
    tab_to(rows[far]);
    EXPECT_TRUE(visible(rows[far])) << far;
  }
}

TEST_F(ShellTest, TabAndShiftTabReleasesRevealThroughTheBinding) {
  std::vector<std::string> rows = fill(PageId::pacing, 60);
  ready();
  shell.navigate(PageId::pacing);
  tk.call({"update"});
  const std::string& canvas = shell.page(PageId::pacing).canvas;
  auto top_of = [&](const std::string& w) { return winfo("rooty", w) - winfo("rooty", canvas); };
  auto release = [&](const std::string& w, int state) {
    tk.call({"focus", "-force", w});
    tk.call({"update"});
    // Shift held: X11 reports the key as ISO_Left_Tab rather than Tab.
    tk.call({"event", "generate", w, "<KeyRelease>", "-keysym", "Tab", "-state", state});
    tk.call({"update"});
  };
  release(rows.back(), 0);
  EXPECT_GE(top_of(rows.back()), 0);
  EXPECT_LE(top_of(rows.back()) + winfo("height", rows.back()), winfo("height", canvas));
  release(rows.front(), 1);
  EXPECT_GE(top_of(rows.front()), 0);
}

void expect_image(const tk::Interp& tk, const std::string& image, int size, const std::vector<Paint>& paints) {
  Raster expected(size, size);
  expected.paint(paints);
  EXPECT_EQ(tk.call({image, "cget", "-width"}), std::to_string(size));
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      bool transparent = tk.call({image, "transparency", "get", x, y}) == "1";
      std::optional<std::string_view> colour = expected.at(x, y);
      ASSERT_EQ(transparent, !colour) << image << " at " << x << "," << y;
      if (!colour) continue;
      std::vector<std::string> rgb = tk.call_list({image, "get", x, y});
      char hex[8];
      std::snprintf(hex, sizeof hex, "#%02x%02x%02x", std::stoi(rgb[0]), std::stoi(rgb[1]), std::stoi(rgb[2]));
      ASSERT_EQ(std::string_view(hex), *colour) << image << " at " << x << "," << y;
    }
  }
}

TEST_F(ShellTest, DrawnImagesReadBackPixelForPixel) {
  const CheckboxImages& images = shell.checkbox_images();
  expect_image(tk, images.off, kIndicatorSize, indicator_paints({}));
  expect_image(tk, images.on, kIndicatorSize, indicator_paints({.selected = true}));
  expect_image(tk, images.disabled_off, kIndicatorSize, indicator_paints({.disabled = true}));
  expect_image(tk, images.disabled_on, kIndicatorSize, indicator_paints({.selected = true, .disabled = true}));
  ASSERT_EQ(shell.nav_icons().size(), 6u);
  for (const KeyedWidget<PageId>& icon : shell.nav_icons()) {
    expect_image(tk, icon.path, kIconSize, icon_paints(icon.key));
  }
}

}  // namespace
}  // namespace corv::app

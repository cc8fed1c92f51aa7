#include "app/styles.h"

#include "app/layout.h"

namespace corv::app {

using tk::Obj;

namespace {

Obj font(int size, bool bold = false) {
  return bold ? Obj::list({kFontFamily, size, "bold"}) : Obj::list({kFontFamily, size});
}

Obj pad(int horizontal, int vertical) { return Obj::list({horizontal, vertical}); }

void style(const tk::Interp& tk, std::string_view verb, std::string_view name, std::initializer_list<Obj> options) {
  std::vector<Obj> words{"ttk::style", verb, name};
  words.insert(words.end(), options.begin(), options.end());
  tk.call(words);
}

void configure(const tk::Interp& tk, std::string_view name, std::initializer_list<Obj> options) {
  style(tk, "configure", name, options);
}

void map(const tk::Interp& tk, std::string_view name, std::string_view option,
         std::initializer_list<Obj> state_values) {
  tk.call({"ttk::style", "map", name, option, Obj::list(state_values)});
}

}  // namespace

std::string draw_image(const tk::Interp& tk, int size, const std::vector<Paint>& paints) {
  std::string image = tk.call({"image", "create", "photo", "-width", size, "-height", size});
  for (const Paint& p : paints) {
    tk.call({image, "put", p.colour, "-to", p.left, p.top, p.right, p.bottom});
  }
  return image;
}

void configure_window_frame(const tk::Interp& tk, std::string_view version) {
  tk.call({"wm", "title", ".", window_title(version)});
  const double scale = display_scale(tk.call({"tk", "windowingsystem"}), std::stod(tk.call({"tk", "scaling"})));
  const WindowFrame frame = window_frame(std::stoi(tk.call({"winfo", "screenwidth", "."})),
                                         std::stoi(tk.call({"winfo", "screenheight", "."})), scale);
  tk.call({"wm", "geometry", ".", frame.geometry()});
  tk.call({"wm", "minsize", ".", frame.min_width, frame.min_height});
  tk.call({".", "configure", "-background", kBackground});
}

CheckboxImages configure_visible_checkboxes(const tk::Interp& tk) {
  CheckboxImages images{
      draw_image(tk, kIndicatorSize, indicator_paints({})),
      draw_image(tk, kIndicatorSize, indicator_paints({.selected = true})),
      draw_image(tk, kIndicatorSize, indicator_paints({.disabled = true})),
      draw_image(tk, kIndicatorSize, indicator_paints({.selected = true, .disabled = true})),
  };
  tk.call({"ttk::style", "element", "create", "Corv.Indicator", "image",
           Obj::list({images.off, Obj::list({"disabled", "selected"}), images.disabled_on, "disabled",
                      images.disabled_off, "selected", images.on})});
  Obj label = Obj::list({"Checkbutton.label", "-sticky", "nswe"});
  // A flat list: element name followed by its options, element after element.
  std::vector<Obj> children{"Corv.Indicator", "-side", "left",    "-sticky", "",          "Checkbutton.focus",
                            "-side",          "left",  "-sticky", "w",       "-children", label};
  tk.call({"ttk::style", "layout", "Visible.TCheckbutton",
           Obj::list({"Checkbutton.padding", "-sticky", "nswe", "-children", Obj::list(children)})});
  configure(tk, "Visible.TCheckbutton",
            {"-font", font(10, true), "-padding", pad(10, 9), "-background", "#ffffff", "-foreground", "#493322",
             "-focuscolor", "#b64b13"});
  map(tk, "Visible.TCheckbutton", "-background", {"disabled", "#f6efd9", "selected", "#ffe2a7", "active", "#eee3c8"});
  map(tk, "Visible.TCheckbutton", "-foreground", {"disabled", "#7a6d59"});
  return images;
}

CheckboxImages configure_styles(const tk::Interp& tk) {
  tk.call({"ttk::style", "theme", "use", kTheme});

  configure(tk, ".", {"-background", kBackground, "-foreground", "#493322", "-font", font(11)});
  configure(tk, "TNotebook", {"-background", kBackground, "-borderwidth", 0});
  configure(tk, "TNotebook.Tab", {"-background", "#e8dcc0", "-padding", pad(18, 9)});
  map(tk, "TNotebook.Tab", "-background", {"selected", "#ffffff"});

  configure(tk, "Card.TFrame", {"-background", "#fffbef"});
  configure(tk, "Card.TLabel", {"-background", "#fffbef"});
  configure(tk, "Muted.TLabel", {"-background", "#fffbef", "-foreground", "#75624a"});
  configure(tk, "Captured.TLabel",
            {"-background", "#dcfce7", "-foreground", "#166534", "-font", font(9, true), "-padding", pad(8, 5)});
  configure(tk, "Missing.TLabel",
            {"-background", "#fee2e2", "-foreground", "#991b1b", "-font", font(9, true), "-padding", pad(8, 5)});
  configure(tk, "Optional.TLabel",
            {"-background", "#eee3c8", "-foreground", "#6b5944", "-font", font(9), "-padding", pad(8, 5)});

  configure(tk, "TButton",
            {"-background", "#ead9b4", "-padding", pad(12, 8), "-borderwidth", 1, "-focuscolor", "#854014",
             "-focusthickness", 2});
  map(tk, "TButton", "-background", {"active", "#f2c989"});
  configure(tk, "Primary.TButton",
            {"-background", "#b64b13", "-foreground", "white", "-font", font(11, true), "-padding", pad(16, 12)});
  map(tk, "Primary.TButton", "-background", {"active", "#963b0d", "disabled", "#c9ad8d"});
  configure(tk, "Stop.TButton", {"-background", "#fbe4e8", "-foreground", "#a1253c", "-padding", pad(16, 12)});

  configure(tk, "TEntry", {"-fieldbackground", "#fffdf6", "-foreground", "#493322", "-padding", 7});
  configure(tk, "TSpinbox", {"-fieldbackground", "#fffdf6", "-foreground", "#493322"});
  map(tk, "TEntry", "-bordercolor", {"focus", "#b64b13"});
  map(tk, "TSpinbox", "-bordercolor", {"focus", "#b64b13"});

  CheckboxImages images = configure_visible_checkboxes(tk);

  configure(tk, "Shell.TFrame", {"-background", "#284b54"});
  configure(tk, "Brand.TLabel", {"-background", "#284b54", "-foreground", "#ffffff", "-font", font(22, true)});
  configure(tk, "BrandMuted.TLabel", {"-background", "#284b54", "-foreground", "#eee0bd"});
  configure(tk, "Nav.TButton",
            {"-background", kBackground, "-foreground", "#6b5944", "-font", font(9, true), "-padding", pad(6, 5),
             "-anchor", "center", "-justify", "center"});
  map(tk, "Nav.TButton", "-background", {"active", "#ffe2a7"});
  map(tk, "Nav.TButton", "-foreground", {"active", "#854014"});
  configure(tk, "Selected.Nav.TButton", {"-background", "#ffe2a7", "-foreground", "#854014"});

  configure(tk, "Quiet.TButton", {"-background", kBackground, "-padding", pad(10, 7)});
  configure(tk, "Status.TFrame", {"-background", "#fffbef", "-borderwidth", 1, "-relief", "solid"});

  // No tab strip: the sidebar chooses the page. Tk refuses an empty layout
  // list, so the tab is one element that draws nothing and has no size.
  tk.call({"ttk::style", "layout", "Pages.TNotebook.Tab", "null"});
  return images;
}

std::string navigation_icon(const tk::Interp& tk, PageId page) {
  std::vector<Paint> paints = icon_paints(page);
  return draw_image(tk, kIconSize, paints);
}

}  // namespace corv::app

#include "app/pages/page_kit.h"

#include "app/corv_app.h"
#include "app/styles.h"

namespace corv::app::pages::kit {

using tk::Obj;

Obj font(int size, bool bold) { return bold ? Obj::list({kFontFamily, size, "bold"}) : Obj::list({kFontFamily, size}); }

Obj heading_font() { return font(14, true); }

Obj pair(int before, int after) { return Obj::list({before, after}); }

namespace {

void place(CorvApp& app, std::string_view manager, const std::string& widget, std::initializer_list<Obj> options) {
  std::vector<Obj> words{manager, widget};
  words.insert(words.end(), options.begin(), options.end());
  app.root().call(words);
}

}  // namespace

void pack(CorvApp& app, const std::string& widget, std::initializer_list<Obj> options) {
  place(app, "pack", widget, options);
}

void grid(CorvApp& app, const std::string& widget, std::initializer_list<Obj> options) {
  place(app, "grid", widget, options);
}

std::string make(CorvApp& app, std::string_view kind, std::string_view parent, std::initializer_list<Obj> options) {
  return app.root().widget(kind, parent, options);
}

namespace {

std::string labelled(CorvApp& app, std::string_view parent, std::vector<Obj> words,
                     std::initializer_list<Obj> options) {
  std::string path = app.root().child_path(parent);
  words.insert(words.begin(), {"ttk::label", path});
  words.insert(words.end(), options.begin(), options.end());
  app.root().call(words);
  return path;
}

}  // namespace

std::string label(CorvApp& app, std::string_view parent, std::string_view text, std::initializer_list<Obj> options) {
  return labelled(app, parent, {"-text", text}, options);
}

std::string text_label(CorvApp& app, std::string_view parent, const tk::StringVar& var,
                       std::initializer_list<Obj> options) {
  return labelled(app, parent, {"-textvariable", var.name()}, options);
}

std::string help(CorvApp& app, std::string_view parent, std::string_view text) {
  return label(app, parent, text, {"-foreground", kHelpColour});
}

std::string visible_check(CorvApp& app, std::string_view parent, std::string_view text, const tk::BoolVar& var) {
  return make(app, "ttk::checkbutton", parent,
              {"-text", text, "-variable", var.name(), "-style", "Visible.TCheckbutton"});
}

std::string entry(CorvApp& app, std::string_view parent, const tk::StringVar& var, int width) {
  return make(app, "ttk::entry", parent, {"-textvariable", var.name(), "-width", width});
}

std::string detail_label(CorvApp& app, std::string_view parent, settings::CaptureItem item) {
  std::string path = make(app, "ttk::label", parent, {"-style", "Missing.TLabel"});
  app.calibration().add_detail_label(item, path);
  return path;
}

}  // namespace corv::app::pages::kit

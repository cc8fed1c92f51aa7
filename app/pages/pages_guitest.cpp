// The six pages, the relisting-loop section and the run bar as built: each
// against a dump of its widget tree, their first states, the dependent
// inputs on the real controls, the Pacing page's texts and the run bar in
// a small window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_probe.h"
#include "app/app_testing.h"
#include "app/corv_app.h"
#include "app/pages.h"
#include "app/pages/page_builders.h"
#include "testkit/temp_folder.h"
#include "updates/fetch/identity.h"

namespace corv::app::pages {
namespace {

namespace fs = std::filesystem;
using testing::Harness;

// The application with its window on a settings folder that outlives it, so
// a test can build it again on what the last one saved.
class PagesTest : public ::testing::Test {
 protected:
  PagesTest() { build(); }
  ~PagesTest() override { app.reset(); }
  void TearDown() override { EXPECT_TRUE(h.reports.empty()) << h.reports.front(); }

  void build() {
    app.reset();
    root = std::make_unique<tk::Interp>(tk::Interp::tk());
    root->on_error([this](const std::string& text) { h.reports.push_back(text); });
    app = std::make_unique<CorvApp>(*root, h.deps());
  }

  std::string call(std::initializer_list<tk::Obj> words) { return root->call(words); }
  std::vector<std::string> children(const std::string& w) { return root->call_list({"winfo", "children", w}); }
  std::string cls(const std::string& w) { return call({"winfo", "class", w}); }
  std::string state(const std::string& w) { return call({w, "cget", "-state"}); }
  // Runs the Tcl command a control carries, as pressing it would.
  void press(const std::string& w) { call({"uplevel", "#0", call({w, "cget", "-command"})}); }
  // Shows the window at its size, with the page on top.
  void show(PageId page) {
    app->navigate(page);
    call({"update"});
  }

  // Every widget under `parent`, depth first in creation order.
  std::vector<std::string> tree(const std::string& parent) {
    std::vector<std::string> out;
    for (const std::string& child : children(parent)) {
      out.push_back(child);
      for (const std::string& below : tree(child)) out.push_back(below);
    }
    return out;
  }
  std::string find(const std::string& parent, std::string_view kind, std::string_view text) {
    for (const std::string& w : tree(parent)) {
      if (cls(w) == kind && root->try_call({w, "cget", "-text"}).value_or("") == text) return w;
    }
    ADD_FAILURE() << "no " << kind << " \"" << text << "\" under " << parent;
    return {};
  }

  // The body of the page's collapsible section with that title.
  std::string section_body(PageId page, std::string_view title) {
    for (const std::string& w : tree(app->window()->content(page))) {
      if (cls(w) != "TButton" || call({w, "cget", "-style"}) != "Quiet.TButton") continue;
      std::string text = call({w, "cget", "-text"});
      if (!text.ends_with(title)) continue;
      for (const std::string& sibling : children(call({"winfo", "parent", w}))) {
        if (sibling != w) return sibling;
      }
    }
    ADD_FAILURE() << "no section " << title;
    return {};
  }

  Harness h;
  std::unique_ptr<tk::Interp> root;
  std::unique_ptr<CorvApp> app;
};

// --- dumps of the widget trees -------------------------------------------------------

// Names of the application's variables and widget fields, so a dump says
// which field a control shows or is.
class Names {
 public:
  explicit Names(CorvApp& app) {
    auto var = [this](const tk::Var& v, std::string name) { vars_[v.name()] = std::move(name); };
    var(app.clicker_page().rate, "rate");
    var(app.clicker_page().seconds, "seconds");
    var(app.clicker_page().confirm_enter, "confirm_enter");
    var(app.clicker_page().until_success, "until_success");
    var(app.calibration().loop_quantity(), "loop_quantity");
    var(app.calibration().loop_price(), "loop_price");
    var(app.calibration().loop_confirm(), "loop_confirm");
    var(app.calibration().loop_hint(), "loop_hint");
    var(app.store_name_page().auto_enabled, "auto_enabled");
    var(app.store_name_page().store_name, "store_name");
    var(app.calibration().name_dialog().hint, "dialog_hint");
    var(app.retry_popup_page().retry_enabled, "retry_enabled");
    var(app.calibration().failure_popup().hint, "retry_hint");
    for (std::size_t i = 0; i < app.shortcut_editing().page().shortcut_vars.size(); ++i) {
      var(app.shortcut_editing().page().shortcut_vars[i], "shortcut_vars[" + std::to_string(i) + "]");
    }
    var(app.shortcut_editing().page().loop_shortcut, "loop_shortcut");
    var(app.shortcut_editing().page().active_hotkeys, "active_hotkeys");
    var(app.shortcut_editing().page().pickup_shortcut, "pickup_shortcut");
    var(app.shortcut_editing().page().pickup_rate, "pickup_rate");
    var(app.shortcut_editing().page().pickup_warning, "pickup_warning");
    // The switches by the names the window's first version gave their
    // variables; the entries by their fields, speeds apart from breaks.
    using settings::PacingSwitch;
    var(app.settings_control().switch_var(PacingSwitch::breaks), "break_enabled");
    var(app.settings_control().switch_var(PacingSwitch::slow), "slow_enabled");
    var(app.settings_control().switch_var(PacingSwitch::vary), "vary_enabled");
    for (settings::PacingEntry field : settings::kPacingEntryFields) {
      const std::string table = settings::is_speed(field) ? "pace_vars[" : "break_vars[";
      var(app.settings_control().entry_var(field), table + std::string(settings::pacing_name(field)) + "]");
    }
    var(app.settings_control().break_hint(), "break_hint");
    var(app.break_progress(), "break_progress");
    var(app.settings_control().settings_hint(), "settings_hint");
    var(app.permission_hint(), "permission_hint");
    var(app.update_control().hint(), "update_hint");
    var(app.last_stop_hint(), "last_stop_hint");

    auto field = [this](const std::string& w, std::string name) { fields_[w] += " [" + name + "]"; };
    field(app.clicker_page().capture_button, "capture_button");
    field(app.clicker_page().fixed_rate_input, "fixed_rate_input");
    field(app.clicker_page().time_limit_input, "time_limit_input");
    field(app.clicker_page().test_button, "test_button");
    field(app.clicker_page().loop_start_button, "loop_start_button");
    field(app.clicker_page().start_button, "start_button");
    field(app.clicker_page().reopen_button, "reopen_button");
    field(app.store_name_page().store_name_input, "store_name_input");
    field(app.update_control().widgets().install_button, "install_button");
    field(app.update_control().widgets().restart_button, "restart_button");
    field(app.update_control().widgets().panel, "update_panel");
    for (const KeyedWidget<settings::CaptureItem>& w : app.calibration().indicators().details) {
      field(w.path, "capture_details " + std::string(settings::capture_item_name(w.key)));
    }
    for (const KeyedWidget<settings::PacingEntry>& w : app.settings_control().pacing_inputs()) {
      field(w.path, "pacing_inputs " + std::string(settings::pacing_name(w.key)));
    }
    for (const std::string& w : app.calibration().indicators().mouse_buttons) field(w, "mouse_capture_buttons");
  }
  std::string var(const std::string& name) const {
    auto found = vars_.find(name);
    return found == vars_.end() ? "?" + name : found->second;
  }
  std::string field(const std::string& widget) const {
    auto found = fields_.find(widget);
    return found == fields_.end() ? "" : found->second;
  }

 private:
  std::map<std::string, std::string> vars_;
  std::map<std::string, std::string> fields_;
};

std::string in_quotes(std::string_view text) {
  std::string out = "\"";
  for (char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out + "\"";
}

// A button's text as written, whatever the page's wrapping made of its
// spaces and line breaks.
std::string unwrapped(std::string_view text) {
  std::string out;
  bool space = false;
  for (char c : text) {
    if (c == ' ' || c == '\n') {
      space = true;
      continue;
    }
    if (space && !out.empty()) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

class Dump {
 public:
  Dump(const tk::Interp& root, const Names& names) : root_(root), names_(names) {}

  // One line per widget below `top`: class, the options that differ from
  // their defaults, where it is placed; children in packing order, then the
  // grid's in row and column order, then those never placed.
  std::string below(const std::string& top) {
    out_.str("");
    for (const std::string& child : ordered(top)) widget(child, 0);
    return out_.str();
  }
  // As `below`, with `top` itself first.
  std::string whole(const std::string& top) {
    out_.str("");
    widget(top, 0);
    return out_.str();
  }

 private:
  std::vector<std::string> ordered(const std::string& parent) {
    std::vector<std::string> out = root_.call_list({"pack", "slaves", parent});
    std::vector<std::pair<std::pair<int, int>, std::string>> gridded;
    for (const std::string& w : root_.call_list({"grid", "slaves", parent})) {
      std::map<std::string, std::string> info = options(root_.call_list({"grid", "info", w}));
      gridded.push_back({{std::stoi(info["-row"]), std::stoi(info["-column"])}, w});
    }
    std::sort(gridded.begin(), gridded.end());
    for (const auto& [cell, w] : gridded) out.push_back(w);
    for (const std::string& w : root_.call_list({"winfo", "children", parent})) {
      if (std::find(out.begin(), out.end(), w) == out.end()) out.push_back(w);
    }
    return out;
  }

  static std::map<std::string, std::string> options(const std::vector<std::string>& flat) {
    std::map<std::string, std::string> out;
    for (std::size_t i = 0; i + 1 < flat.size(); i += 2) out[flat[i]] = flat[i + 1];
    return out;
  }

  void widget(const std::string& w, int depth) {
    const std::string kind = root_.call({"winfo", "class", w});
    out_ << std::string(static_cast<std::size_t>(depth) * 2, ' ') << kind << names_.field(w);
    // A label that shows a variable shows what that variable's writers put
    // there; the dump names the variable instead.
    const bool shows_variable = !root_.try_call({w, "cget", "-textvariable"}).value_or("").empty();
    for (const std::string& spec : root_.call_list({w, "configure"})) {
      std::vector<std::string> parts = root_.call_list({"lrange", spec, 0, "end"});
      if (parts.size() != 5 || parts[3] == parts[4]) continue;
      const std::string& name = parts[0];
      std::string value = parts[4];
      if (name == "-command" || name == "-wraplength" || (name == "-text" && shows_variable)) continue;
      if (name == "-textvariable" || name == "-variable") {
        value = names_.var(value);
      } else if (name == "-text" && (kind == "TButton" || kind == "TCheckbutton")) {
        value = in_quotes(unwrapped(value));
      } else if (name == "-text") {
        value = in_quotes(value);
      } else if (name == "-cursor" && value == "ibeam" && windows_) {
        // Tk names the entries' text cursor after the windowing system
        // ("ibeam" on Windows, "xterm" on X11); the dumps are the X11 build's.
        value = "xterm";
      }
      out_ << ' ' << name << ' ' << value;
    }
    out_ << " | " << placement(w) << '\n';
    for (const std::string& child : ordered(w)) widget(child, depth + 1);
  }

  std::string placement(const std::string& w) {
    const std::string manager = root_.call({"winfo", "manager", w});
    if (manager.empty()) return "not placed";
    // What the manager does by default is left out.
    static const std::map<std::string, std::string> defaults{
        {"-anchor", "center"}, {"-expand", "0"},  {"-fill", "none"}, {"-ipadx", "0"},
        {"-ipady", "0"},       {"-padx", "0"},    {"-pady", "0"},    {"-side", "top"},
        {"-columnspan", "1"},  {"-rowspan", "1"}, {"-sticky", ""},   {"-in", ""}};
    std::string out = manager;
    std::vector<std::string> flat = root_.call_list({manager, "info", w});
    for (std::size_t i = 0; i + 1 < flat.size(); i += 2) {
      auto found = defaults.find(flat[i]);
      if (flat[i] == "-in" || (found != defaults.end() && found->second == flat[i + 1])) continue;
      out += ' ' + flat[i] + ' ' + (flat[i + 1].find(' ') != std::string::npos ? "{" + flat[i + 1] + "}" : flat[i + 1]);
    }
    return out;
  }

  const tk::Interp& root_;
  const Names& names_;
  const bool windows_ = root_.call({"tk", "windowingsystem"}) == "win32";
  std::ostringstream out_;
};

fs::path golden_path(std::string_view name) { return fs::path(CORV_PAGE_GOLDENS) / (std::string(name) + ".txt"); }

// Compares with the stored dump; CORV_UPDATE_GOLDENS=1 writes it instead.
void expect_golden(std::string_view name, const std::string& dump) {
  const fs::path path = golden_path(name);
  if (std::getenv("CORV_UPDATE_GOLDENS")) {
    std::ofstream(path, std::ios::binary) << dump;
    return;
  }
  ASSERT_TRUE(fs::exists(path)) << path;
  EXPECT_EQ(dump, testkit::slurp(path)) << name;
}

TEST_F(PagesTest, EachPageMatchesItsDump) {
  Names names(*app);
  Dump dump(*root, names);
  const std::pair<PageId, std::string_view> pages[] = {
      {PageId::clicker, "clicker"},     {PageId::store_name, "store_name"}, {PageId::retry_popup, "retry_popup"},
      {PageId::shortcuts, "shortcuts"}, {PageId::pacing, "pacing"},         {PageId::updates, "updates"}};
  for (const auto& [title, file] : pages) {
    std::string text = dump.below(app->window()->content(title));
    // The release number changes with every release; the line around it
    // does not.
    const std::string version(updates::VERSION);
    if (auto at = text.find("Installed version " + version); at != std::string::npos) {
      text.replace(at + 18, version.size(), "VERSION");
    }
    expect_golden(file, text);
  }
  // The run bar: the frame of the Start button's row, in the window's box.
  const std::string footer = call({"winfo", "parent", call({"winfo", "parent", app->clicker_page().start_button})});
  EXPECT_EQ(call({"winfo", "parent", footer}), app->window()->box());
  expect_golden("run_bar", dump.whole(footer));
  // Packed ahead of the workspace, so the packer sizes it first.
  std::vector<std::string> packed = root->call_list({"pack", "slaves", app->window()->box()});
  auto at = [&](const std::string& w) { return std::find(packed.begin(), packed.end(), w) - packed.begin(); };
  EXPECT_LT(at(footer), at(app->window()->workspace()));
}

// --- first states ---------------------------------------------------------------------

TEST_F(PagesTest, OnlyTheRunButtonsStartDisabledAndEverySectionClosed) {
  // The three run buttons wait for the update pump; Install and Restart for
  // the update flow.
  const std::vector<std::string> run{app->clicker_page().start_button, app->clicker_page().test_button,
                                     app->clicker_page().reopen_button, app->update_control().widgets().install_button,
                                     app->update_control().widgets().restart_button};
  for (const std::string& w : tree(".")) {
    const std::string kind = cls(w);
    if (kind != "TButton" && kind != "TCheckbutton") continue;
    const bool run_button = std::find(run.begin(), run.end(), w) != run.end();
    // Which of the mouse-only captures are enabled is the confirmation
    // mode's to say.
    const bool mouse_only = std::find(app->calibration().indicators().mouse_buttons.begin(),
                                      app->calibration().indicators().mouse_buttons.end(),
                                      w) != app->calibration().indicators().mouse_buttons.end();
    if (mouse_only) continue;
    EXPECT_EQ(call({w, "instate", "disabled"}), run_button ? "1" : "0") << w << " " << call({w, "cget", "-text"});
  }
  // Every section is closed: its toggle reads "+" and its body is not packed.
  int sections = 0;
  for (const std::string& w : tree(".")) {
    if (cls(w) != "TButton" || call({w, "cget", "-style"}) != "Quiet.TButton") continue;
    ++sections;
    EXPECT_EQ(call({w, "cget", "-text"}).substr(0, 1), "+") << w;
    for (const std::string& sibling : children(call({"winfo", "parent", w}))) {
      if (sibling != w) {
        EXPECT_EQ(call({"winfo", "manager", sibling}), "") << sibling;
      }
    }
  }
  EXPECT_EQ(sections, 6);  // loop, two manual captures, pacing help, app updates, support
  std::vector<settings::CaptureItem> keys;
  for (const KeyedWidget<settings::CaptureItem>& w : app->calibration().indicators().details) keys.push_back(w.key);
  EXPECT_THAT(keys, ::testing::ElementsAreArray(settings::kCaptureItems));
  EXPECT_EQ(call({"winfo", "manager", app->calibration().indicators().details.at(0).path}), "");
  EXPECT_EQ(call({app->store_name_page().store_name_input, "get"}), "S");
  // The lines the pages show before anything has been captured or checked.
  EXPECT_EQ(app->calibration().name_dialog().hint.get(),
            "Not configured. Capture or auto-detect the store-name message.");
  EXPECT_EQ(app->calibration().failure_popup().hint.get(),
            "Not configured. Capture or auto-detect the failure message.");
  EXPECT_EQ(app->update_control().hint().get(), "Checks automatically. Settings stay saved.");
  EXPECT_EQ(app->permission_hint().get(), "");
}

TEST_F(PagesTest, EnterModeDisablesOnlyTheMouseOnlyCaptures) {
  const std::string name_page = app->window()->content(PageId::store_name);
  const std::string retry_page = app->window()->content(PageId::retry_popup);
  struct Capture {
    std::string button;
    bool mouse_only;
  };
  const Capture captures[] = {
      {find(name_page, "TButton", "1. Capture dialog header (5s)"), false},
      {find(name_page, "TButton", "2. Capture name field (5s)"), true},
      {find(name_page, "TButton", "3. Capture OK button (5s)"), true},
      {find(retry_page, "TButton", "1. Capture failure message \u00b7 5s"), false},
      {find(retry_page, "TButton", "2. Capture failure OK button (mouse mode only)"), true},
  };
  for (const bool enter : {true, false, true}) {
    AppProbe::clicker_page(*app).confirm_enter.set(enter);
    app->calibration().refresh_capture_indicators();
    for (const Capture& c : captures) {
      EXPECT_EQ(state(c.button), enter && c.mouse_only ? "disabled" : "normal")
          << call({c.button, "cget", "-text"}) << (enter ? " in Enter mode" : " in mouse mode");
    }
  }
}

// --- dependent inputs -----------------------------------------------------------------

TEST_F(PagesTest, InputsFollowTheirSwitches) {
  auto states = [&] {
    std::string out;
    for (const std::string* w : {&app->clicker_page().fixed_rate_input, &app->clicker_page().time_limit_input,
                                 &app->store_name_page().store_name_input}) {
      out += state(*w) == "normal" ? '+' : '-';
    }
    out += ' ';
    for (const KeyedWidget<settings::PacingEntry>& w : app->settings_control().pacing_inputs()) {
      out += state(w.path) == "normal" ? '+' : '-';
    }
    return out;
  };
  // Fixed speed, time limit, store name; then rate_min, rate_max,
  // rate_interval, the four break counts and the break speed.
  EXPECT_EQ(states(), "++- --------");
  AppProbe::pacing_switch(*app, settings::PacingSwitch::vary).set(true);
  EXPECT_EQ(states(), "-+- +++-----");
  AppProbe::clicker_page(*app).until_success.set(true);
  AppProbe::store_name_page(*app).auto_enabled.set(true);
  EXPECT_EQ(states(), "--+ +++-----");
  AppProbe::pacing_switch(*app, settings::PacingSwitch::slow).set(true);
  EXPECT_EQ(states(), "--+ +++-----");
  AppProbe::pacing_switch(*app, settings::PacingSwitch::breaks).set(true);
  EXPECT_EQ(states(), "--+ ++++++++");
  // Typed text is kept while its entry is disabled.
  AppProbe::store_name_page(*app).store_name.set("My Shop");
  AppProbe::store_name_page(*app).auto_enabled.set(false);
  EXPECT_EQ(states(), "--- ++++++++");
  EXPECT_EQ(call({app->store_name_page().store_name_input, "get"}), "My Shop");
  // A click on the check box itself runs the same pass.
  call({find(app->window()->content(PageId::pacing), "TCheckbutton", "Enable scheduled breaks"), "invoke"});
  EXPECT_EQ(states(), "--- +++-----");
}

// --- the Pacing page ------------------------------------------------------------------

std::vector<std::string> entry_texts(CorvApp& app) {
  std::vector<std::string> out;
  for (const KeyedWidget<settings::PacingEntry>& w : app.settings_control().pacing_inputs()) {
    out.push_back(app.root().call({w.path, "get"}));
  }
  return out;
}

TEST_F(PagesTest, PacingShowsEachStoredNumberAsTheFileGaveIt) {
  std::vector<std::string> order;
  for (const KeyedWidget<settings::PacingEntry>& w : app->settings_control().pacing_inputs()) {
    order.emplace_back(settings::pacing_name(w.key));
  }
  EXPECT_THAT(order, ::testing::ElementsAre("rate_min", "rate_max", "rate_interval", "click_min", "click_max",
                                            "seconds_min", "seconds_max", "slow_rate"));
  EXPECT_THAT(entry_texts(*app), ::testing::ElementsAre("3", "10", "3", "3000", "5000", "60", "180", "1"));
  const std::string page = app->window()->content(PageId::pacing);
  for (std::string_view text :
       {"Vary normal speed within a range", "Enable scheduled breaks", "Keep trying slowly during breaks"}) {
    EXPECT_EQ(call({find(page, "TCheckbutton", text), "instate", "selected"}), "0") << text;
  }
  press(find(page, "TButton", "Save pacing settings"));
  EXPECT_EQ(app->settings_control().break_hint().get(),
            "Pacing settings saved. They will be used next time you press Start.");
  build();
  // Saved from the page, the speeds are decimal numbers and the counts whole.
  EXPECT_THAT(entry_texts(*app), ::testing::ElementsAre("3.0", "10.0", "3.0", "3000", "5000", "60", "180", "1.0"));
}

TEST_F(PagesTest, FailedSavesShowInTheirVisibleLines) {
  const std::string page = app->window()->content(PageId::pacing);
  const std::string save = find(page, "TButton", "Save pacing settings");
  const std::vector<std::string> widgets = tree(page);
  std::string explicit_line;
  std::string automatic_line;
  for (std::size_t i = 0; i + 1 < widgets.size(); ++i) {
    if (cls(widgets[i]) == "TLabel" &&
        call({widgets[i], "cget", "-textvariable"}) == app->settings_control().break_hint().name()) {
      explicit_line = widgets[i];
      automatic_line = widgets[i + 1];
    }
  }
  ASSERT_FALSE(automatic_line.empty());
  auto automatic = [&] { return call({automatic_line, "cget", "-text"}); };
  show(PageId::pacing);
  EXPECT_EQ(call({"winfo", "ismapped", explicit_line}), "1");
  // At first the line above says alone that changes save automatically.
  EXPECT_EQ(app->settings_control().break_hint().get(), "Changes save automatically and apply at the next Start.");
  EXPECT_EQ(automatic(), "");

  using settings::PacingEntry;
  auto var = [&](PacingEntry field) -> tk::StringVar& { return AppProbe::pacing_entry(*app, field); };
  struct Case {
    std::vector<std::pair<PacingEntry, std::string>> values;
    std::string message;
  };
  const Case cases[] = {
      {{{PacingEntry::rate_min, "abc"}}, "Use whole numbers for break counts/durations and numbers for speeds."},
      {{{PacingEntry::click_min, "12.5"}}, "Use whole numbers for break counts/durations and numbers for speeds."},
      {{{PacingEntry::rate_min, "12"}, {PacingEntry::rate_max, "5"}},
       "Normal speed range must be 1-20 attempts/second, minimum first."},
  };
  for (const Case& c : cases) {
    var(PacingEntry::rate_min).set("3");
    var(PacingEntry::rate_max).set("10");
    var(PacingEntry::click_min).set("3000");
    for (const auto& [name, value] : c.values) var(name).set(value);
    press(save);
    EXPECT_EQ(app->settings_control().break_hint().get(), "Not saved: " + c.message);
    h.scheduler->advance(500);
    EXPECT_EQ(app->settings_control().settings_hint().get(), "Not saved: Pacing: " + c.message);
    // The page shows the failure once, not again with "Pacing: " before it.
    EXPECT_EQ(automatic(), "");
  }
  // A failure of another step still shows, in the warning colour.
  AppProbe::clicker_page(*app).rate.set("25");
  h.scheduler->advance(500);
  EXPECT_EQ(automatic(), "Not saved: Clicker: Use a rate of 1\u201320 double-click attempts per second.");
  EXPECT_EQ(call({automatic_line, "cget", "-foreground"}), "#a12222");
  AppProbe::clicker_page(*app).rate.set("5");

  // Saved automatically at last, the pacing no longer reads as not saved.
  var(PacingEntry::rate_min).set("3");
  var(PacingEntry::rate_max).set("10");
  h.scheduler->advance(500);
  EXPECT_EQ(app->settings_control().settings_hint().get(), "Settings saved - restored after reopening or updating.");
  EXPECT_EQ(automatic(), "Settings saved - restored after reopening or updating.");
  EXPECT_EQ(app->settings_control().break_hint().get(),
            "Pacing settings saved. They will be used next time you press Start.");
  EXPECT_EQ(call({automatic_line, "cget", "-foreground"}), "#75624a");
}

// --- the Shortcuts page ---------------------------------------------------------------

TEST_F(PagesTest, ShortcutsShowTheKeysInForceAndASavedPickupThatCannotBeUsed) {
  const std::string page = app->window()->content(PageId::shortcuts);
  auto entries = [&] {
    std::vector<std::string> out;
    for (const std::string& w : tree(page)) {
      if (cls(w) == "TEntry") out.push_back(call({w, "get"}));
    }
    return out;
  };
  auto warning_line = [&] {
    for (const std::string& w : tree(page)) {
      if (cls(w) == "TLabel" &&
          call({w, "cget", "-textvariable"}) == app->shortcut_editing().page().pickup_warning.name())
        return w;
    }
    return std::string();
  };
  EXPECT_THAT(entries(),
              ::testing::ElementsAre("Ctrl+Alt+S", "Ctrl+Alt+X", "Ctrl+Alt+R", "Ctrl+Alt+L", "Alt+B", "6.0"));
  EXPECT_EQ(call({warning_line(), "cget", "-text"}), "");

  // An older version's bare function key: shown as saved, out of force.
  std::ofstream(h.folder.file("Corvelle Pickup.json")) << R"({"shortcut": "F6", "rate": 6.0})";
  build();
  EXPECT_THAT(entries(), ::testing::ElementsAre("Ctrl+Alt+S", "Ctrl+Alt+X", "Ctrl+Alt+R", "Ctrl+Alt+L", "F6", "6.0"));
  const std::string line = warning_line();
  EXPECT_EQ(call({line, "cget", "-text"}),
            "Pickup disabled: Bare function keys can toggle laptop controls. Use Alt+B for pickup instead.");
  EXPECT_EQ(call({line, "cget", "-foreground"}), "#a12222");
  EXPECT_FALSE(app->shortcut_editing().pickup_hotkey().has_value());
}

// --- the window ---------------------------------------------------------------------

TEST_F(PagesTest, TheRunBarStaysWholeInTheSmallestWindow) {
  call({"wm", "geometry", ".", "820x640"});
  show(PageId::clicker);
  // With the long relisting section open the page scrolls; the bar stays.
  app->reveal_details(section_body(PageId::clicker, kLoopSectionTitle));
  call({"update"});
  ASSERT_EQ(call({"winfo", "width", "."}), "820");
  ASSERT_EQ(call({"winfo", "height", "."}), "640");
  const int window_bottom = std::stoi(call({"winfo", "rooty", "."})) + 640;
  const std::string footer = call({"winfo", "parent", call({"winfo", "parent", app->clicker_page().start_button})});
  const std::string stop = find(footer, "TButton", "Stop session / cancel");
  for (const std::string& w : {footer, app->clicker_page().start_button, app->clicker_page().reopen_button, stop}) {
    EXPECT_EQ(call({"winfo", "ismapped", w}), "1") << w;
    const int bottom = std::stoi(call({"winfo", "rooty", w})) + std::stoi(call({"winfo", "height", w}));
    EXPECT_LE(bottom, window_bottom);
  }
}

}  // namespace
}  // namespace corv::app::pages

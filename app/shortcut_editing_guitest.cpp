// The shortcut recorder's window: real key events, Escape, the window
// manager's close request, one recorder at a time, and its grab.
#include "app/shortcut_editing.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/app_probe.h"
#include "app/app_testing.h"
#include "app/commands.h"
#include "app/corv_app.h"
#include "desktop/null_desktop.h"

namespace corv::app {
namespace {

using testing::borrowed;
using testing::Harness;

class KeyDesktop : public desktop::NullDesktop {
 public:
  std::set<int> down;
  bool pressed(int vk) override { return down.count(vk) > 0; }
};

class RecorderWindowTest : public ::testing::Test {
 protected:
  RecorderWindowTest() : root(tk::Interp::tk()) {
    root.on_error([this](const std::string& text) { h.reports.push_back(text); });
    app = std::make_unique<CorvApp>(root, h.deps(borrowed(desk)));
    root.process_events();
  }
  void TearDown() override { EXPECT_TRUE(h.reports.empty()) << h.reports.front(); }

  // The page's "Record" buttons, rows 0 to 3.
  std::vector<std::string> record_buttons() {
    std::vector<std::string> out;
    collect(".", out);
    return out;
  }
  void collect(const std::string& parent, std::vector<std::string>& out) {
    for (const std::string& child : root.call_list({"winfo", "children", parent})) {
      if (root.call({"winfo", "class", child}) == "TButton" && root.call({child, "cget", "-text"}) == kRecordText) {
        out.push_back(child);
      }
      collect(child, out);
    }
  }
  void press(const std::string& widget) { root.call({"uplevel", "#0", root.call({widget, "cget", "-command"})}); }
  // Toplevels other than the main window.
  std::vector<std::string> recorders() {
    std::vector<std::string> out;
    for (const std::string& child : root.call_list({"winfo", "children", "."})) {
      if (root.call({"winfo", "class", child}) == "Toplevel") out.push_back(child);
    }
    return out;
  }
  // A key as the keyboard sends it, to the recorder that has the focus.
  void key(const std::string& keysym, int state = 0) {
    const std::string window = app->shortcut_editing().recorder_window();
    root.call({"focus", "-force", window});
    root.process_events();
    root.call({"event", "generate", window, "<KeyPress>", "-keysym", keysym, "-state", state});
    root.process_events();
  }
  std::string prompt() {
    const std::string window = app->shortcut_editing().recorder_window();
    return root.call({root.call_list({"winfo", "children", window}).at(0), "cget", "-text"});
  }

  Harness h;
  KeyDesktop desk;
  tk::Interp root;
  std::unique_ptr<CorvApp> app;
};

constexpr int kCtrlAlt = 4 | 8;  // ControlMask | Mod1Mask

TEST_F(RecorderWindowTest, RecordsCancelsClosesAndStaysAlone) {
  const std::vector<std::string> buttons = record_buttons();
  ASSERT_EQ(buttons.size(), 4u);

  // Row 0: a real Ctrl+Alt+S; the modifiers alone change nothing.
  press(buttons[0]);
  root.process_events();
  const std::string window = app->shortcut_editing().recorder_window();
  ASSERT_FALSE(window.empty());
  EXPECT_EQ(root.call({"wm", "title", window}), kRecorderTitle);
  EXPECT_EQ(prompt(), kRecorderPrompt);
  EXPECT_EQ(root.call({"grab", "current"}), window);
  // A second recorder is refused.
  press(buttons[3]);
  EXPECT_EQ(recorders(), std::vector<std::string>{window});
  desk.down = {17, 18};
  key("Control_L", 0);
  key("Alt_L", 4);
  EXPECT_TRUE(AppProbe::recording_shortcut(*app));
  key("s", kCtrlAlt);
  EXPECT_FALSE(AppProbe::recording_shortcut(*app));
  EXPECT_TRUE(recorders().empty());
  EXPECT_EQ(root.call({"grab", "current"}), "");
  EXPECT_EQ(app->shortcut_editing().page().shortcut_vars[0].get(), "Ctrl+Alt+S");

  // Row 1: the desktop cannot see the Ctrl and Alt the keyboard sent, so
  // nothing is recorded and the recorder says why; Escape then cancels.
  desk.down.clear();
  AppProbe::shortcuts_page(*app).shortcut_vars[1].set("F7");
  press(buttons[1]);
  root.process_events();
  key("x", kCtrlAlt);
  EXPECT_TRUE(AppProbe::recording_shortcut(*app));
  EXPECT_EQ(prompt(), kModifiersUnreadable);
  EXPECT_EQ(app->shortcut_editing().page().shortcut_vars[1].get(), "F7");
  key("Escape", kCtrlAlt);
  EXPECT_FALSE(AppProbe::recording_shortcut(*app));
  EXPECT_TRUE(recorders().empty());
  EXPECT_EQ(app->shortcut_editing().page().shortcut_vars[1].get(), "F7");

  // Row 3: the title bar's close button cancels.
  press(buttons[3]);
  root.process_events();
  const std::string loop_window = app->shortcut_editing().recorder_window();
  root.call({"uplevel", "#0", root.call({"wm", "protocol", loop_window, "WM_DELETE_WINDOW"})});
  EXPECT_FALSE(AppProbe::recording_shortcut(*app));
  EXPECT_TRUE(recorders().empty());
  EXPECT_EQ(app->shortcut_editing().page().loop_shortcut.get(), "Ctrl+Alt+L");

  // Recording installed nothing; applying does.
  EXPECT_EQ(app->shortcut_editing().hotkeys().toggle.label, "Ctrl+Alt+S");
  AppProbe::shortcuts_page(*app).shortcut_vars[0].set("ctrl+alt+q");
  AppProbe::shortcuts_page(*app).loop_shortcut.set("ctrl+alt+k");
  app->shortcut_editing().apply_hotkeys();
  EXPECT_EQ(root.call({app->clicker_page().loop_start_button, "cget", "-text"}),
            "Start relisting loop (5s) \u00b7 Ctrl+Alt+K");
}

// "Record" stops a countdown as a stop does; with nothing running there is
// no stop to report, and the status card keeps what it said.
TEST_F(RecorderWindowTest, RecordWritesAStopOnlyWhenSomethingRan) {
  const std::vector<std::string> buttons = record_buttons();
  ASSERT_EQ(buttons.size(), 4u);
  app->hint().set("Shortcuts saved.");
  press(buttons[0]);
  root.process_events();
  EXPECT_EQ(recorders().size(), 1u);
  EXPECT_EQ(app->hint().get(), "Shortcuts saved.");
  EXPECT_EQ(app->metric().get(), "0 clicks sent");
  key("Escape");

  AppProbe::countdown(*app) = app->after(1000, [] {});
  press(buttons[0]);
  root.process_events();
  EXPECT_FALSE(app->run().counting_down());
  EXPECT_EQ(app->hint().get(), "Stopped by user. Clicks sent: 0.");
  key("Escape");
}

TEST_F(RecorderWindowTest, TakesTheGrabOnceAnotherApplicationLetsGo) {
  // Another application on the display holds a grab, so the recorder's own
  // grab fails at first.
  tk::Interp other = tk::Interp::tk();
  other.call({"toplevel", ".held"});
  other.process_events();
  other.call({"grab", "set", ".held"});

  const std::size_t timers = h.scheduler->pending();
  app->shortcut_editing().record_hotkey(2);
  root.process_events();
  const std::string window = app->shortcut_editing().recorder_window();
  EXPECT_EQ(root.call({"grab", "status", window}), "none");
  h.scheduler->advance(100);
  EXPECT_EQ(root.call({"grab", "status", window}), "none");

  other.call({"grab", "release", ".held"});
  h.scheduler->advance(100);
  EXPECT_EQ(root.call({"grab", "status", window}), "local");

  // Keys work either way; closing leaves no retry behind.
  desk.down = {16};
  key("r", 1);
  EXPECT_EQ(app->shortcut_editing().page().shortcut_vars[2].get(), "Shift+R");
  EXPECT_FALSE(AppProbe::recording_shortcut(*app));
  h.scheduler->advance(15);
  EXPECT_LE(h.scheduler->pending(), timers);
}

TEST_F(RecorderWindowTest, OpensOverTheMiddleOfTheMainWindow) {
  root.call({"wm", "geometry", ".", "+150+90"});
  root.call({"update"});
  app->shortcut_editing().record_hotkey(0);
  root.call({"update"});
  const std::string window = app->shortcut_editing().recorder_window();
  const auto middle = [&](const std::string& w, const char* at, const char* size) {
    return std::stoi(root.call({"winfo", at, w})) + std::stoi(root.call({"winfo", size, w})) / 2;
  };
  EXPECT_NEAR(middle(window, "rootx", "width"), middle(".", "rootx", "width"), 2);
  EXPECT_NEAR(middle(window, "rooty", "height"), middle(".", "rooty", "height"), 2);
  key("Escape");
}

}  // namespace
}  // namespace corv::app

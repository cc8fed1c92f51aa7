// The application with its window: the first page, the close request, the
// control commands, the clipboard copy, the hidden render check and the
// start-up failure box.
#include "app/corv_app.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/app_probe.h"
#include "app/app_testing.h"
#include "app/commands.h"
#include "app/pages.h"
#include "app/startup.h"
#include "core/errors.h"
#include "core/instance_lock.h"
#include "desktop/macos/mac_system.h"
#include "desktop/null_desktop.h"
#include "settings/preferences.h"
#include "testkit/temp_folder.h"

namespace corv::app {
namespace {

namespace fs = std::filesystem;
using testing::Harness;

class WindowTest : public ::testing::Test {
 protected:
  WindowTest() : root(tk::Interp::tk()) {
    root.on_error([this](const std::string& text) { h.reports.push_back(text); });
    app = std::make_unique<CorvApp>(root, h.deps());
  }
  void TearDown() override { EXPECT_TRUE(h.reports.empty()) << h.reports.front(); }

  // Every widget under `parent`, in creation order.
  std::vector<std::string> widgets(const std::string& parent = ".") {
    std::vector<std::string> out;
    for (const std::string& child : root.call_list({"winfo", "children", parent})) {
      out.push_back(child);
      for (const std::string& below : widgets(child)) out.push_back(below);
    }
    return out;
  }
  // The buttons (and check buttons) whose text is `text`, in creation order.
  std::vector<std::string> controls(std::string_view text) {
    std::vector<std::string> out;
    for (const std::string& w : widgets()) {
      std::string kind = root.call({"winfo", "class", w});
      if ((kind == "TButton" || kind == "TCheckbutton") && root.call({w, "cget", "-text"}) == text) {
        out.push_back(w);
      }
    }
    return out;
  }
  // Runs the Tcl command a control carries, as pressing it would.
  void press(const std::string& widget) { root.call({"uplevel", "#0", root.call({widget, "cget", "-command"})}); }

  Harness h;
  tk::Interp root;
  std::unique_ptr<CorvApp> app;
};

TEST_F(WindowTest, OpensOnTheUpdatesPageWithThreeTimers) {
  ASSERT_NE(app->window(), nullptr);
  EXPECT_EQ(app->window()->current_page(), PageId::updates);
  EXPECT_EQ(h.scheduler->pending(), 3u);
  EXPECT_EQ(app->calibration().indicators().badges.size(), 3u);
  EXPECT_EQ(root.call({"wm", "title", "."}), "Corvelle 1.19.1 - Free Market assistant \u00b7 Mac beta");
  for (const std::string* button :
       {&app->clicker_page().start_button, &app->clicker_page().test_button, &app->clicker_page().reopen_button}) {
    EXPECT_EQ(root.call({*button, "cget", "-state"}), "disabled") << *button;
  }
  EXPECT_EQ(root.call({app->clicker_page().loop_start_button, "cget", "-text"}),
            "Start relisting loop (5s) \u00b7 Ctrl+Alt+L");
}

TEST_F(WindowTest, RunButtonsFollowTheRunGate) {
  auto states = [&] {
    std::vector<std::string> out;
    for (const std::string* b : {&app->clicker_page().start_button, &app->clicker_page().test_button,
                                 &app->clicker_page().reopen_button, &app->clicker_page().loop_start_button}) {
      out.push_back(root.call({*b, "cget", "-state"}));
    }
    return out;
  };
  h.scheduler->advance(200);
  EXPECT_THAT(states(), ::testing::ElementsAre("normal", "normal", "normal", "normal"));
  AppProbe::update_required(*app) = true;
  h.scheduler->advance(200);
  // The relisting start stays enabled; arming it is refused by the gate.
  EXPECT_THAT(states(), ::testing::ElementsAre("disabled", "disabled", "disabled", "normal"));
}

TEST_F(WindowTest, TheWindowManagersCloseRequestCloses) {
  std::string script = root.call({"wm", "protocol", ".", "WM_DELETE_WINDOW"});
  root.call({"uplevel", "#0", script});
  EXPECT_TRUE(app->closed());
  EXPECT_EQ(h.scheduler->pending(), 0u);
  // The root window is gone, and with it every window of the application.
  EXPECT_FALSE(root.try_call({"winfo", "exists", "."}));
}

// One value the save refuses blocks the whole preferences record; a close
// that would drop every other edit stays open once and says why.
TEST_F(WindowTest, ACloseWhoseSaveFailsStaysOpenOnceOnThePageOfTheBadValue) {
  const std::string close_script = root.call({"wm", "protocol", ".", "WM_DELETE_WINDOW"});
  auto request_close = [&] { root.call({"uplevel", "#0", close_script}); };
  const fs::path preferences = h.folder.file("Corvelle Preferences.json");
  struct Case {
    std::string rate;
    std::string name;
    PageId page;
    std::string failure;
  };
  const Case cases[] = {
      {"25", "Shop", PageId::clicker, "Not saved: Clicker: Use a rate of 1\u201320 double-click attempts per second."},
      {"5", "", PageId::store_name, "Not saved: Clicker: Enter a store name with 1\u201340 visible characters."},
  };
  for (const Case& c : cases) {
    AppProbe::clicker_page(*app).rate.set(c.rate);
    AppProbe::store_name_page(*app).store_name.set(c.name);
    request_close();
    EXPECT_FALSE(app->closed()) << c.rate;
    EXPECT_EQ(app->hint().get(), c.failure);
    EXPECT_EQ(app->window()->current_page(), c.page);
    // Mended, the next save clears the failure and a close saves again.
    AppProbe::clicker_page(*app).rate.set("5");
    AppProbe::store_name_page(*app).store_name.set("Shop");
    h.scheduler->advance(500);
  }
  AppProbe::store_name_page(*app).store_name.set("Maple Shop");
  AppProbe::clicker_page(*app).rate.set("25");
  request_close();
  ASSERT_FALSE(app->closed());
  AppProbe::clicker_page(*app).rate.set("6");
  request_close();
  EXPECT_TRUE(app->closed());
  EXPECT_EQ(settings::read_preferences(preferences).store_name, "Maple Shop");
}

TEST_F(WindowTest, ASecondCloseOnTheSameFailureCloses) {
  AppProbe::clicker_page(*app).rate.set("25");
  app->close();
  ASSERT_FALSE(app->closed());
  app->close();
  EXPECT_TRUE(app->closed());
  EXPECT_FALSE(root.try_call({"winfo", "exists", "."}));
}

// The settings hint has a line on the Pacing page only; a failed automatic
// save must reach the user wherever the window stands.
TEST_F(WindowTest, AFailedAutomaticSaveShowsOnTheStatusCardUntilASaveSucceeds) {
  const std::string failure = "Not saved: Clicker: Use a rate of 1\u201320 double-click attempts per second.";
  AppProbe::clicker_page(*app).rate.set("25");
  h.scheduler->advance(500);
  EXPECT_EQ(app->settings_control().settings_hint().get(), failure);
  EXPECT_EQ(app->hint().get(), failure);
  AppProbe::clicker_page(*app).rate.set("5");
  h.scheduler->advance(500);
  EXPECT_EQ(app->hint().get(), "Settings saved - restored after reopening or updating.");

  // A newer text on the line is not replaced by the save's success.
  AppProbe::clicker_page(*app).rate.set("25");
  h.scheduler->advance(500);
  app->hint().set("Shortcuts saved.");
  AppProbe::clicker_page(*app).rate.set("5");
  h.scheduler->advance(500);
  EXPECT_EQ(app->hint().get(), "Shortcuts saved.");
}

// Settings that exist but cannot be read are replaced by defaults; the
// window says so once at start. Absent files are a first start and say
// nothing.
TEST(StartupNoticeTest, NamesTheSettingsFilesThatCouldNotBeRead) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;
    std::string hint;
  };
  const Case cases[] = {
      {{}, "Stopped"},
      {{{"Corvelle Preferences.json", "{\"version\": 1, \"settings\": {\"rate\": 3}}"}}, "Stopped"},
      {{{"Corvelle Breaks.json", "{broken"}},
       "Could not read Corvelle Breaks.json; defaults are in use. At the first save it is kept as "
       "Corvelle Breaks.json.invalid."},
      {{{"Corvelle Preferences.json", "{\"version\": 1, \"settings\": {\"confirm_enter\": \"yes\"}}"},
        {"Corvelle Breaks.json", "[]"},
        {"Corvelle Loop.json", ""}},
       "Could not read Corvelle Preferences.json, Corvelle Breaks.json and Corvelle Loop.json; defaults are in use. "
       "At the first save they are kept as Corvelle Preferences.json.invalid, Corvelle Breaks.json.invalid and "
       "Corvelle Loop.json.invalid."},
  };
  for (const Case& c : cases) {
    Harness h;
    for (const auto& [name, bytes] : c.files) std::ofstream(h.folder.file(name), std::ios::binary) << bytes;
    tk::Interp root = tk::Interp::tk();
    root.on_error([&](const std::string& text) { h.reports.push_back(text); });
    {
      CorvApp app(root, h.deps());
      EXPECT_EQ(app.hint().get(), c.hint);
      // The first save keeps each as the notice says.
      app.settings_control().save_settings();
      if (c.hint != "Stopped") {
        for (const auto& [name, bytes] : c.files) {
          EXPECT_TRUE(fs::exists(h.folder.file(name + ".invalid"))) << name;
        }
      }
    }
    EXPECT_TRUE(h.reports.empty()) << h.reports.front();
  }
}

// macOS quits through its own command, which must go through close: save,
// and refuse while an update installs.
TEST_F(WindowTest, TheMacQuitCommandCloses) {
  ASSERT_EQ(root.call({"info", "commands", "::tk::mac::Quit"}), "::tk::mac::Quit");
  AppProbe::store_name_page(*app).store_name.set("Quit Shop");
  AppProbe::update_busy(*app) = true;
  root.call({"::tk::mac::Quit"});
  EXPECT_FALSE(app->closed());
  EXPECT_EQ(app->hint().get(), "Update in progress. Wait before closing.");
  AppProbe::update_busy(*app) = false;
  root.call({"::tk::mac::Quit"});
  EXPECT_TRUE(app->closed());
  EXPECT_EQ(settings::read_preferences(h.folder.file("Corvelle Preferences.json")).store_name, "Quit Shop");
}

// Each write of a shown variable lays its label out again; with nothing
// running, the poll loop has nothing new to show.
TEST_F(WindowTest, IdlePollsWriteNoVariable) {
  h.scheduler->advance(100);
  int writes = 0;
  for (tk::StringVar* var : {&app->metric(), &app->break_progress(), &app->hint()}) {
    var->trace_write([&] { ++writes; });
  }
  h.scheduler->advance(3000);
  EXPECT_EQ(writes, 0);
}

TEST_F(WindowTest, EveryControlReachesItsOwnOperationWithItsOwnValue) {
  std::vector<std::string> calls;
  auto record = [&](std::string name) { return [&calls, name] { calls.push_back(name); }; };
  app->ops().arm = [&](ArmAction action) { calls.push_back("arm " + action_name(action)); };
  app->ops().record_hotkey = [&](int row) { calls.push_back("record_hotkey " + std::to_string(row)); };
  app->ops().stop = record("stop");
  app->ops().change_confirmation_mode = record("change_confirmation_mode");
  app->ops().save_break_settings = record("save_break_settings");
  app->ops().apply_hotkeys = record("apply_hotkeys");
  app->ops().save_pickup = record("save_pickup");
  app->ops().check_for_updates = record("check_for_updates");
  app->ops().install_update = record("install_update");
  app->ops().restart = record("restart");
  app->ops().copy_run_diagnostics = record("copy_run_diagnostics");
  app->ops().request_mac_permissions = record("request_mac_permissions");

  struct Row {
    std::string text;
    std::vector<std::string> expected;  // one call per control with that text, in creation order
  };
  const Row rows[] = {
      {"Capture permit (5s)", {"arm capture"}},
      {"Auto-detect visible shop dialog (5s)", {"arm detect"}},
      {"Test one double-click (5s)", {"arm test"}},
      {"Capture selected Etc tab (5s)", {"arm loop_etc"}},
      {"Capture item icon in Etc inventory (5s)", {"arm loop_item"}},
      {"Capture selected Cash tab (5s)", {"arm loop_cash"}},
      {"Capture enabled Open Store button (5s)", {"arm loop_open"}},
      {"Capture opening-confirmation message (5s)", {"arm loop_confirm_header"}},
      {"Capture opening-confirmation OK button (5s)", {"arm loop_confirm_ok"}},
      {"Capture TO SELL quantity / price reference (5s)", {"arm loop_sale"}},
      {"Start relisting loop (5s) \u00b7 Ctrl+Alt+L", {"arm loop_start"}},
      {"Auto-detect the visible dialog (5s)", {"arm detect", "arm detect"}},
      {"1. Capture dialog header (5s)", {"arm header"}},
      {"2. Capture name field (5s)", {"arm field"}},
      {"3. Capture OK button (5s)", {"arm ok"}},
      {"1. Capture failure message \u00b7 5s", {"arm retry_header"}},
      {"2. Capture failure OK button (mouse mode only)", {"arm retry_ok"}},
      {"Start session (5s)", {"arm start"}},
      {"Close & reopen (5s)", {"arm reopen"}},
      {"Stop session / cancel", {"stop"}},
      {"Record", {"record_hotkey 0", "record_hotkey 1", "record_hotkey 2", "record_hotkey 3"}},
      {"Use Enter to confirm dialogs", {"change_confirmation_mode"}},
      {"Save pacing settings", {"save_break_settings"}},
      {"Apply & save shortcuts", {"apply_hotkeys"}},
      {"Save pickup settings", {"save_pickup"}},
      {"Mac permissions", {"request_mac_permissions"}},
      {"Check for updates", {"check_for_updates"}},
      {"Install update", {"install_update"}},
      {"Restart Corvelle", {"restart"}},
      {"Copy run diagnostics", {"copy_run_diagnostics"}},
  };
  for (const Row& row : rows) {
    calls.clear();
    std::vector<std::string> found = controls(row.text);
    EXPECT_EQ(found.size(), row.expected.size()) << row.text;
    for (const std::string& control : found) press(control);
    EXPECT_EQ(calls, row.expected) << row.text;
  }
  // The disabled run buttons carry their handlers from the start.
  for (const std::string* button :
       {&app->clicker_page().start_button, &app->clicker_page().test_button, &app->clicker_page().reopen_button}) {
    EXPECT_EQ(root.call({*button, "cget", "-state"}), "disabled");
  }
  EXPECT_EQ(app->calibration().indicators().mouse_buttons,
            (std::vector<std::string>{controls("2. Capture name field (5s)").at(0),
                                      controls("3. Capture OK button (5s)").at(0),
                                      controls("2. Capture failure OK button (mouse mode only)").at(0)}));
}

TEST_F(WindowTest, PageButtonsAndKeysFollowTheSidebarOrder) {
  const std::pair<int, PageId> keys[] = {{1, PageId::clicker}, {2, PageId::store_name}, {3, PageId::retry_popup},
                                         {4, PageId::pacing},  {5, PageId::shortcuts},  {6, PageId::updates}};
  for (const auto& [number, title] : keys) {
    app->navigate(PageId::updates == title ? PageId::clicker : PageId::updates);
    std::string script = root.call({"bind", ".", "<Control-Key-" + std::to_string(number) + ">"});
    // The key's handler ends the key press there ("break" is code 3).
    EXPECT_EQ(root.call({"catch", script}), "3") << number;
    EXPECT_EQ(app->window()->current_page(), title) << number;
  }
  for (const KeyedWidget<PageId>& button : app->window()->nav_buttons()) {
    app->navigate(PageId::updates == button.key ? PageId::clicker : PageId::updates);
    press(button.path);
    EXPECT_EQ(app->window()->current_page(), button.key);
  }
}

TEST_F(WindowTest, CopyRunDiagnosticsFillsTheClipboard) {
  app->records().copy_run_diagnostics();
  EXPECT_EQ(root.call({"clipboard", "get"}), "Corvelle 1.19.1 local run diagnostics\nNo run records yet.");
  EXPECT_EQ(app->hint().get(), "Run diagnostics copied. Paste them into this chat to investigate the stop.");
  for (int i = 0; i < 120; ++i) AppProbe::run_journal(*app).record("heartbeat", {{"phase", "RUNNING"}, {"n", i}});
  app->records().copy_run_diagnostics();
  std::string text = root.call({"clipboard", "get"});
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 50);
  EXPECT_THAT(text, ::testing::EndsWith("\"n\": 119}"));
  EXPECT_THAT(text, ::testing::HasSubstr("\"n\": 70}"));
  EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("\"n\": 69}")));
}

// --- start-up with a display ----------------------------------------------------

// TMPDIR pointed at a folder of the test's own for as long as it lives.
class TempDir {
 public:
  TempDir() {
    const char* old = std::getenv("TMPDIR");
    if (old) old_ = old;
    ::setenv("TMPDIR", folder_.path().c_str(), 1);
  }
  ~TempDir() {
    if (old_) {
      ::setenv("TMPDIR", old_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  const fs::path& path() const { return folder_.path(); }

 private:
  testkit::TempFolder folder_{"corv-tmpdir"};
  std::optional<std::string> old_;
};

TEST(StartupWindowTest, RenderCheckBuildsTheWindowAndLeavesNothing) {
  TempDir tmp;
  std::ostringstream out;
  Startup s;
  s.arguments = {"--render-check"};
  s.out = &out;
  std::shared_ptr<desktop::DesktopAdapter> desktop;
  std::shared_ptr<ThreadStarter> threads;
  bool had_window = false;
  fs::path settings;
  s.on_built = [&](CorvApp& app) {
    desktop = AppProbe::desktop(app);
    threads = app.threads();
    had_window = app.window() != nullptr;
    settings = app.settings_path();
  };
  EXPECT_EQ(run_program(std::move(s)), 0);
  EXPECT_EQ(out.str(), "Corvelle hidden render check passed; no game input or network.\n");
  EXPECT_TRUE(had_window);
  EXPECT_EQ(settings.parent_path().parent_path(), tmp.path());
  EXPECT_EQ(settings.parent_path().filename().string().rfind("corv-render-", 0), 0u);
  EXPECT_TRUE(fs::is_empty(tmp.path()));
  auto* null = dynamic_cast<desktop::NullDesktop*>(desktop.get());
  ASSERT_NE(null, nullptr);
  EXPECT_EQ(null->input_calls(), 0);
  auto* none = dynamic_cast<NoThreads*>(threads.get());
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->refused(), 1u);  // the diagnostics sender
}

TEST(StartupWindowTest, AFailingConstructionShowsTheSetupBoxAndFails) {
  struct Case {
    const char* what;
    std::function<void(AppDeps&)> break_it;
    std::string text;
  };
  const Case cases[] = {
      {"migration",
       [](AppDeps& deps) {
         deps.settings_path.reset();
         deps.native_target = "macos-x64";
         deps.compiled_settings = []() -> fs::path {
           throw OsError("Previous Corvelle folder was not found. No settings migrated.");
         };
       },
       "Previous Corvelle folder was not found. No settings migrated."},
      {"platform interfaces", [](AppDeps& deps) { deps.desktop = nullptr; },
       "Run Start Corvelle.command to install the Mac dependencies."},
  };
  desktop::macos::set_mac_system_loader(nullptr);
  for (const Case& c : cases) {
    Harness h;
    std::vector<std::string> boxes;
    bool looped = false;
    Startup s;
    s.native_target = "";
    s.prepare_desktop = [] {};
    s.app_deps = [&] {
      AppDeps deps = h.deps();
      c.break_it(deps);
      return deps;
    };
    s.show_setup_error = [&](const tk::Interp& root, const std::string& text) {
      EXPECT_EQ(root.call({"wm", "state", "."}), "withdrawn");
      boxes.push_back(text);
    };
    s.main_loop = [&](const tk::Interp&) { looped = true; };
    EXPECT_EQ(run_program(std::move(s)), 1) << c.what;
    EXPECT_THAT(boxes, ::testing::ElementsAre(c.text)) << c.what;
    EXPECT_FALSE(looped) << c.what;
  }
}

// The lock is taken here by a second opening of the lock file, which
// conflicts with this process's own as with another process's (two real
// processes contend in the lock's own tests).
TEST(StartupBox, SecondStartOverOneFolderShowsTheBoxAndFails) {
  Harness h;
  std::optional<InstanceLock> held =
      InstanceLock::acquire(h.folder.file("Corvelle.lock"), std::chrono::milliseconds(0));
  ASSERT_TRUE(held.has_value());
  std::vector<std::string> boxes;
  bool built = false;
  Startup s;
  s.native_target = "";
  s.prepare_desktop = [] {};
  s.app_deps = [&] { return h.deps(); };
  s.instance_wait = std::chrono::milliseconds(200);
  s.on_built = [&](CorvApp&) { built = true; };
  s.show_setup_error = [&](const tk::Interp& root, const std::string& text) {
    EXPECT_EQ(root.call({"wm", "state", "."}), "withdrawn");
    boxes.push_back(text);
  };
  s.main_loop = [](const tk::Interp&) { FAIL() << "main loop of a second copy"; };
  EXPECT_EQ(run_program(std::move(s)), 1);
  // With a release identity every copy shares the data folder's settings,
  // so the box names the folder rather than the one started from.
  EXPECT_THAT(boxes, ::testing::ElementsAre("Corvelle is already running.\nSettings folder: " +
                                            h.folder.path().string()));
  EXPECT_FALSE(built);
}

}  // namespace
}  // namespace corv::app

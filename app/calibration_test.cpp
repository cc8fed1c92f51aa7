// Calibration over the simulated game: hover captures and auto-detection of
// the shop dialogs, the dialog-capture file, the relisting captures and
// settings, the permit capture and following the game window, and the
// indicators' texts. Every screen is drawn by the scene kit and read through
// the real desktop adapter.
#include "app/calibration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_probe.h"
#include "app/app_testing.h"
#include "app/corv_app.h"
#include "app/game_rig_testing.h"
#include "core/json.h"
#include "recognition/readback.h"
#include "recognition/scene/scene.h"
#include "sessions/practice/game.h"
#include "settings/dialogs.h"
#include "settings/loop_settings.h"
#include "testkit/temp_folder.h"

namespace corv::app {
namespace {

namespace fs = std::filesystem;
using Point = desktop::Point;
using desktop::Rgb;
using desktop::WindowRect;
using sessions::practice::Game;
using sessions::practice::Overlay;
using settings::BoundWindow;
using settings::DialogCalibration;
using settings::DialogPart;
using settings::ShopDialog;
using ::testing::ElementsAre;
using testing::Rig;
using ::testing::StartsWith;

constexpr std::int64_t kCover = 90;
constexpr std::int64_t kOtherApp = 91;

// The game's desktop, counting cursor reads and whole-window captures, with
// a hook right after each capture.
class HookedDesktop : public testing::ProxyDesktop {
 public:
  using ProxyDesktop::ProxyDesktop;
  std::function<void()> after_frame;
  int cursor_reads = 0;
  int frames = 0;
  Point cursor() override {
    ++cursor_reads;
    return ProxyDesktop::cursor();
  }
  desktop::ScreenFrame frame(const desktop::WindowIdentity& t) override {
    ++frames;
    desktop::ScreenFrame f = ProxyDesktop::frame(t);
    if (after_frame) after_frame();
    return f;
  }
};

// One application over one simulated game, with a settings folder of its
// own. Tables build one per case, so no case sees another's state.
struct Bench {
  explicit Bench(sessions::practice::GameOptions options = {}) : game(options), desk(game.desktop()) {
    app = std::make_unique<CorvApp>(tk::Interp::tcl(), h.deps(testing::borrowed(desk)));
  }
  Bench(const Bench&) = delete;

  desktop::sim::World& world() { return game.world(); }
  desktop::sim::Window& game_window() { return *world().find(Game::kWindowId); }
  void permit() { AppProbe::target(*app) = game.target(); }
  BoundWindow bound() const {
    const sessions::Target t = game.target();
    return {t.identity, t.rect};
  }
  Point at(int x, int y) const { return {game.options().left + x, game.options().top + y}; }
  void hover(Point p) {
    world().cursor_x = p.x;
    world().cursor_y = p.y;
  }
  // A window of another application above the game over a screen
  // rectangle; the game keeps the focus. With `same_pixels` it shows what
  // was under it, so a capture of the screen looks the same.
  void cover(int left, int top, int width, int height, bool same_pixels = true) {
    desktop::sim::Window w;
    w.id = kCover;
    w.pid = 900;
    w.x = left;
    w.y = top;
    w.width = width;
    w.height = height;
    w.fill = {200, 30, 30};
    if (same_pixels) {
      w.image = desktop::sim::Image(width, height);
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) w.image.set(x, y, world().screen_pixel(left + x, top + y));
      }
    }
    world().add_window(std::move(w));
  }
  // Another application comes to the front, away from the game.
  void focus_elsewhere() {
    desktop::sim::Window w;
    w.id = kOtherApp;
    w.pid = 910;
    w.title = "Notes";
    w.x = 1600;
    w.y = 900;
    w.width = 200;
    w.height = 150;
    world().add_window(std::move(w));
    world().bring_to_front(kOtherApp);
  }
  // Moves the game window on screen; the captured target stays where it was.
  void move_window(int dx, int dy) {
    game_window().x += dx;
    game_window().y += dy;
  }
  std::string file(const fs::path& path) const { return testkit::slurp(path); }

  testing::Harness h;
  Game game;
  HookedDesktop desk;
  std::unique_ptr<CorvApp> app;
};

// What a failed capture must leave exactly as it was.
struct DialogState {
  DialogCalibration name, retry;
  std::optional<BoundWindow> name_target, retry_target;
  std::string dialog_hint, retry_hint, hint, file;

  static DialogState of(Bench& b) {
    CorvApp& a = *b.app;
    return {a.calibration().name_dialog().calibration,
            a.calibration().failure_popup().calibration,
            a.calibration().name_dialog().binding,
            a.calibration().failure_popup().binding,
            a.calibration().name_dialog().hint.get(),
            a.calibration().failure_popup().hint.get(),
            a.hint().get(),
            b.file(a.calibration().dialog_file())};
  }
  friend bool operator==(const DialogState&, const DialogState&) = default;
};

std::string error_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const ValueError& e) {
    return e.what();
  } catch (const OsError& e) {
    return std::string("OsError: ") + e.what();
  }
  return "(no error)";
}

// --- shop dialogs by hovering ----------------------------------------------------

// Both dialogs' hover captures refuse the same way, each in its own words.
TEST(CaptureDialog, EachRefusalChangesNothing) {
  struct Case {
    const char* what;
    ShopDialog dialog;
    DialogPart part;
    bool seeded;  // complete calibrations exist beforehand
    std::function<void(Bench&)> setup;
    const char* error;
  };
  constexpr ShopDialog name = ShopDialog::name, popup = ShopDialog::failure;
  auto header = [](Bench& b) { return *b.game.name_calibration().header; };
  auto popup_header = [](Bench& b) { return *b.game.popup_calibration().header; };
  const Case cases[] = {
      {"no permit captured", name, DialogPart::header, true,
       [&](Bench& b) {
         AppProbe::target(*b.app).reset();
         b.hover(header(b));
       },
       "Capture the permit first."},
      {"another application in front", name, DialogPart::header, true,
       [&](Bench& b) {
         b.hover(header(b));
         b.focus_elsewhere();
       },
       "Focus the captured game; recapture if the window moved."},
      {"game window moved", name, DialogPart::field, true,
       [&](Bench& b) {
         b.hover(header(b));
         b.move_window(7, 0);
       },
       "Focus the captured game; recapture if the window moved."},
      {"cursor beside the game", name, DialogPart::header, true, [&](Bench& b) { b.hover(b.at(-3, 300)); },
       "Hover inside the game dialog."},
      {"cursor over a window above the game", name, DialogPart::header, true,
       [&](Bench& b) {
         const Point p = header(b);
         b.cover(p.x - 20, p.y - 20, 40, 40);
         b.hover(p);
       },
       "Hover inside the game dialog."},
      {"header over a plain panel", name, DialogPart::header, true, [&](Bench& b) { b.hover(b.at(100, 420)); },
       "Header sample is a solid color. Hover over the dialog title TEXT and try again."},
      {"field before any header", name, DialogPart::field, false,
       [&](Bench& b) { b.hover(*b.game.name_calibration().field); }, "Capture the dialog header first."},
      {"ok once the dialog closed", name, DialogPart::ok, true,
       [&](Bench& b) {
         b.hover(*b.game.name_calibration().ok);
         b.game.show_overlay(Overlay::none);
       },
       "Captured header is not visible. Keep the same empty name dialog open."},
      {"popup, no permit captured", popup, DialogPart::header, true,
       [&](Bench& b) {
         AppProbe::target(*b.app).reset();
         b.hover(popup_header(b));
       },
       "Capture the permit first."},
      {"popup, another application in front", popup, DialogPart::ok, true,
       [&](Bench& b) {
         b.hover(popup_header(b));
         b.focus_elsewhere();
       },
       "Focus the captured game; recapture if the window moved."},
      {"popup, cursor over a window above the game", popup, DialogPart::header, true,
       [&](Bench& b) {
         const Point p = popup_header(b);
         b.cover(p.x - 5, p.y - 5, 10, 10);
         b.hover(p);
       },
       "Hover inside the failure popup."},
      {"popup message over a plain background", popup, DialogPart::header, true,
       [&](Bench& b) { b.hover(b.at(100, 420)); }, "Capture the failure TEXT, not a solid background."},
      {"popup OK before any message", popup, DialogPart::ok, false,
       [&](Bench& b) { b.hover(*b.game.popup_calibration().ok); }, "Capture the failure message first."},
      {"popup OK once the popup closed", popup, DialogPart::ok, true,
       [&](Bench& b) {
         b.hover(*b.game.popup_calibration().ok);
         b.game.show_overlay(Overlay::none);
       },
       "The captured failure message is no longer visible."},
  };
  for (const Case& c : cases) {
    Bench b;
    b.permit();
    b.game.show_overlay(c.dialog == name ? Overlay::name : Overlay::popup);
    if (c.seeded) {
      AppProbe::name_dialog(*b.app).calibration = b.game.name_calibration();
      AppProbe::name_dialog(*b.app).binding = b.bound();
      AppProbe::failure_popup(*b.app).calibration = b.game.popup_calibration();
      AppProbe::failure_popup(*b.app).binding = b.bound();
    }
    c.setup(b);
    const DialogState before = DialogState::of(b);
    b.desk.cursor_reads = 0;
    EXPECT_EQ(error_of([&] { b.app->calibration().capture_dialog(c.dialog, c.part); }), c.error) << c.what;
    EXPECT_TRUE(DialogState::of(b) == before) << c.what;
    // Nothing is read from the pointer until the window checks passed.
    const std::string error = c.error;
    const bool window_refusal = error == "Capture the permit first." || error.rfind("Focus", 0) == 0;
    EXPECT_EQ(b.desk.cursor_reads == 0, window_refusal) << c.what;
  }
}

TEST(CaptureDialog, MouseModeWalksThroughHeaderFieldAndOk) {
  Bench b;
  AppProbe::clicker_page(*b.app).confirm_enter.set(false);
  b.permit();
  b.game.show_overlay(Overlay::name);
  const DialogCalibration drawn = b.game.name_calibration();
  CorvApp& app = *b.app;

  b.hover(*drawn.header);
  app.calibration().capture_dialog(ShopDialog::name, DialogPart::header);
  EXPECT_EQ(app.calibration().name_dialog().calibration.header, drawn.header);
  EXPECT_EQ(app.calibration().name_dialog().calibration.sample, drawn.sample);
  EXPECT_THAT(app.calibration().name_dialog().calibration.order, ElementsAre("header", "sample"));
  EXPECT_EQ(app.calibration().name_dialog().binding, b.bound());
  EXPECT_EQ(app.calibration().name_dialog().hint.get(), "Captured header. Continue with the remaining captures.");
  EXPECT_EQ(app.hint().get(), "Dialog capture saved for this session. No typing or clicking was sent.");

  b.hover(*drawn.field);
  app.calibration().capture_dialog(ShopDialog::name, DialogPart::field);
  EXPECT_EQ(app.calibration().name_dialog().hint.get(), "Captured field. Continue with the remaining captures.");
  b.hover(*drawn.ok);
  app.calibration().capture_dialog(ShopDialog::name, DialogPart::ok);
  EXPECT_EQ(app.calibration().name_dialog().calibration, drawn);
  EXPECT_EQ(app.calibration().name_dialog().hint.get(),
            "All captures ready. Review the name, enable automation, then return to Clicker.");
  // Both calibrations are in the file after every capture.
  auto saved = settings::read_dialog_captures(app.calibration().dialog_file(), b.game.target().rect);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->name, drawn);
  EXPECT_TRUE(saved->retry.empty());

  // A new header starts over, dropping field and OK.
  b.hover(*drawn.header);
  app.calibration().capture_dialog(ShopDialog::name, DialogPart::header);
  EXPECT_THAT(app.calibration().name_dialog().calibration.order, ElementsAre("header", "sample"));
  EXPECT_FALSE(app.calibration().name_dialog().calibration.field || app.calibration().name_dialog().calibration.ok);
  EXPECT_EQ(app.calibration().name_dialog().hint.get(), "Captured header. Continue with the remaining captures.");
}

TEST(CaptureDialog, EnterModeIsReadyWithTheHeaderAlone) {
  Bench b;
  AppProbe::clicker_page(*b.app).confirm_enter.set(true);
  b.permit();
  b.game.show_overlay(Overlay::name);
  b.hover(*b.game.name_calibration().header);
  b.app->calibration().capture_dialog(ShopDialog::name, DialogPart::header);
  EXPECT_EQ(b.app->calibration().name_dialog().hint.get(),
            "All captures ready. Review the name, enable automation, then return to Clicker.");
  // Points captured in Enter mode are stored all the same.
  b.hover(*b.game.name_calibration().ok);
  b.app->calibration().capture_dialog(ShopDialog::name, DialogPart::ok);
  EXPECT_EQ(b.app->calibration().name_dialog().calibration.ok, b.game.name_calibration().ok);
}

TEST(CaptureRetry, MessageThenOkInMouseMode) {
  Bench b;
  AppProbe::clicker_page(*b.app).confirm_enter.set(false);
  b.permit();
  b.game.show_overlay(Overlay::popup);
  const DialogCalibration drawn = b.game.popup_calibration();
  CorvApp& app = *b.app;

  b.hover(*drawn.header);
  app.calibration().capture_dialog(ShopDialog::failure, DialogPart::header);
  EXPECT_EQ(app.calibration().failure_popup().hint.get(), "Message captured. Now capture this popup\u2019s OK button.");
  EXPECT_EQ(app.hint().get(), "Failure-popup capture saved. No click was sent.");
  EXPECT_EQ(app.calibration().failure_popup().binding, b.bound());
  EXPECT_TRUE(app.calibration().name_dialog().calibration.empty());

  b.hover(*drawn.ok);
  app.calibration().capture_dialog(ShopDialog::failure, DialogPart::ok);
  EXPECT_EQ(app.calibration().failure_popup().hint.get(), "Ready. Enable retry, then return to Clicker.");
  // A second OK capture replaces the first.
  const Point later{drawn.ok->x + 3, drawn.ok->y + 1};
  b.hover(later);
  app.calibration().capture_dialog(ShopDialog::failure, DialogPart::ok);
  EXPECT_EQ(app.calibration().failure_popup().calibration.ok, later);
  EXPECT_THAT(app.calibration().failure_popup().calibration.order, ElementsAre("header", "sample", "ok"));

  // Only the failure popup is captured: the store-name one is written empty.
  const Json doc = *read_json(b.file(app.calibration().dialog_file()));
  EXPECT_EQ(doc["name"], Json::object());
  EXPECT_EQ(doc["retry"]["ok"], Json::array({later.x, later.y}));
}

TEST(CaptureRetry, EnterModeIsReadyWithTheMessageAlone) {
  Bench b;
  AppProbe::clicker_page(*b.app).confirm_enter.set(true);
  b.permit();
  b.game.show_overlay(Overlay::popup);
  b.hover(*b.game.popup_calibration().header);
  b.app->calibration().capture_dialog(ShopDialog::failure, DialogPart::header);
  EXPECT_EQ(b.app->calibration().failure_popup().hint.get(), "Ready. Enable retry, then return to Clicker.");
}

// --- auto-detection ------------------------------------------------------------------

TEST(DetectVisibleDialog, StoreNameDialogReplacesAManualCalibrationWhole) {
  Bench b;
  b.permit();
  b.game.show_overlay(Overlay::name);
  const DialogCalibration drawn = b.game.name_calibration();
  CorvApp& app = *b.app;
  // A manual header elsewhere, from an earlier hover capture.
  b.hover(*drawn.header);
  app.calibration().capture_dialog(ShopDialog::name, DialogPart::header);
  AppProbe::name_dialog(app).calibration.header = Point{drawn.header->x + 1, drawn.header->y};

  app.calibration().detect_visible_dialog();
  EXPECT_EQ(app.calibration().name_dialog().calibration.header, drawn.header);
  EXPECT_EQ(app.calibration().name_dialog().calibration.field, drawn.field);
  EXPECT_EQ(app.calibration().name_dialog().calibration.ok, drawn.ok);
  EXPECT_EQ(app.calibration().name_dialog().calibration.sample, drawn.sample);
  EXPECT_THAT(app.calibration().name_dialog().calibration.order, ElementsAre("header", "field", "ok", "sample"));
  EXPECT_EQ(app.calibration().name_dialog().binding, b.bound());
  EXPECT_TRUE(app.calibration().failure_popup().calibration.empty());
  EXPECT_EQ(app.calibration().name_dialog().hint.get(),
            "Auto-detected name field and OK button. Saved for this window layout.");
  EXPECT_EQ(app.calibration().failure_popup().hint.get(),
            "Not configured. Capture or auto-detect the failure message.");
  EXPECT_EQ(app.hint().get(), "Detected store-name dialog. Locations saved; no click or typing sent.");
  auto saved = settings::read_dialog_captures(app.calibration().dialog_file(), b.game.target().rect);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->name, app.calibration().name_dialog().calibration);
}

TEST(DetectVisibleDialog, TheDialogOnScreenDecidesWhichCalibrationIsWritten) {
  Bench b;
  b.permit();
  CorvApp& app = *b.app;
  // Pressed on the store-name page, but the failure popup is open.
  AppProbe::name_dialog(app).calibration = b.game.name_calibration();
  AppProbe::name_dialog(app).binding = b.bound();
  const DialogCalibration name_before = app.calibration().name_dialog().calibration;
  b.game.show_overlay(Overlay::popup);

  app.calibration().detect_visible_dialog();
  EXPECT_EQ(app.calibration().name_dialog().calibration, name_before);
  const DialogCalibration drawn = b.game.popup_calibration();
  EXPECT_EQ(app.calibration().failure_popup().calibration.header, drawn.header);
  EXPECT_EQ(app.calibration().failure_popup().calibration.ok, drawn.ok);
  EXPECT_EQ(app.calibration().failure_popup().calibration.sample, drawn.sample);
  EXPECT_THAT(app.calibration().failure_popup().calibration.order, ElementsAre("header", "ok", "sample"));
  EXPECT_EQ(app.calibration().failure_popup().binding, b.bound());
  EXPECT_EQ(app.calibration().failure_popup().hint.get(),
            "Auto-detected failure message and OK button. Saved for this window layout.");
  EXPECT_EQ(app.calibration().name_dialog().hint.get(),
            "Not configured. Capture or auto-detect the store-name message.");
  EXPECT_EQ(app.hint().get(), "Detected failure popup. Locations saved; no click or typing sent.");
}

TEST(DetectVisibleDialog, RefusalsChangeNothing) {
  const char* none = "No unique supported shop dialog found. Keep it visible, or use the manual capture buttons.";
  struct Case {
    const char* what;
    std::function<void(Bench&)> setup;
    const char* error;
  };
  const Case cases[] = {
      {"no permit captured", [](Bench& b) { AppProbe::target(*b.app).reset(); },
       "Capture the permit first so the game window is known."},
      {"another application in front", [](Bench& b) { b.focus_elsewhere(); },
       "Focus the captured game. Recapture the permit if its window moved."},
      {"game window moved", [](Bench& b) { b.move_window(0, -4); },
       "Focus the captured game. Recapture the permit if its window moved."},
      {"no dialog", [](Bench& b) { b.game.show_overlay(Overlay::none); }, none},
      {"both dialogs",
       [](Bench& b) {
         sessions::practice::Canvas canvas(b.game.options().width, b.game.options().height);
         sessions::practice::draw_shop_dialog(canvas, sessions::practice::DialogKind::name, 100, 120, 1.0);
         sessions::practice::draw_shop_dialog(canvas, sessions::practice::DialogKind::retry, 760, 420, 1.0);
         b.game_window().image = canvas.image();
       },
       none},
      {"OK button under another window",
       [](Bench& b) {
         const Point ok = *b.game.name_calibration().ok;
         b.cover(ok.x - 4, ok.y - 3, 8, 6);
       },
       "Part of the detected dialog is covered. Uncover it and try again."},
      {"title under a window that shows the same pixels",
       [](Bench& b) {
         const Point header = *b.game.name_calibration().header;
         b.cover(header.x - 2, header.y - 2, 4, 4);
       },
       "Part of the detected dialog is covered. Uncover it and try again."},
  };
  for (const Case& c : cases) {
    Bench b;
    b.permit();
    AppProbe::failure_popup(*b.app).calibration = b.game.popup_calibration();
    AppProbe::failure_popup(*b.app).binding = b.bound();
    b.game.show_overlay(Overlay::name);
    c.setup(b);
    const DialogState before = DialogState::of(b);
    b.desk.frames = 0;
    EXPECT_EQ(error_of([&] { b.app->calibration().detect_visible_dialog(); }), c.error) << c.what;
    EXPECT_TRUE(DialogState::of(b) == before) << c.what;
    // Nothing is captured until the window checks passed.
    const std::string error = c.error;
    const bool window_refusal = error.rfind("Capture the permit", 0) == 0 || error.rfind("Focus", 0) == 0;
    EXPECT_EQ(b.desk.frames == 0, window_refusal) << c.what;
  }
}

TEST(DetectVisibleDialog, ADialogThatGoesBetweenTheTwoReadsIsRefused) {
  // The frame finds the popup; by the time the small live capture is taken
  // it has closed, so the two reads disagree.
  Bench b;
  b.permit();
  b.game.show_overlay(Overlay::popup);
  b.desk.after_frame = [&] { b.game.show_overlay(Overlay::none); };
  const DialogState before = DialogState::of(b);
  EXPECT_EQ(error_of([&] { b.app->calibration().detect_visible_dialog(); }),
            "The dialog changed during detection. Keep it open and try again.");
  EXPECT_TRUE(DialogState::of(b) == before);
}

// --- the dialog-capture file ---------------------------------------------------------

// Both dialogs auto-detected on the captured game window.
void detect_both(Bench& b) {
  b.permit();
  b.game.show_overlay(Overlay::name);
  b.app->calibration().detect_visible_dialog();
  b.game.show_overlay(Overlay::popup);
  b.app->calibration().detect_visible_dialog();
  b.game.show_overlay(Overlay::none);
}

// The application as a new start finds it: nothing calibrated, the same
// settings folder.
void restart(Bench& b) {
  b.app.reset();
  b.app = std::make_unique<CorvApp>(tk::Interp::tcl(), b.h.deps(testing::borrowed(b.desk)));
}

// A permit capture in the game window where it is now.
sessions::Target retarget(Bench& b) {
  const desktop::sim::Window& w = b.game_window();
  const int dx = static_cast<int>(w.x) - b.game.options().left, dy = static_cast<int>(w.y) - b.game.options().top;
  const sessions::Target before = b.game.target();
  sessions::Target t{before.identity,
                     {before.point.x + dx, before.point.y + dy},
                     {static_cast<int>(w.x), static_cast<int>(w.y), static_cast<int>(w.x + w.width),
                      static_cast<int>(w.y + w.height)}};
  AppProbe::target(*b.app) = t;
  return t;
}

TEST(DialogCaptureFile, ARestartOnAMovedWindowOfTheSameSizeRestoresBothWithTheOffset) {
  Bench b;
  detect_both(b);
  const DialogCalibration name = b.app->calibration().name_dialog().calibration,
                          retry = b.app->calibration().failure_popup().calibration;
  restart(b);
  b.move_window(200, 30);
  const sessions::Target t = retarget(b);

  b.app->calibration().restore_dialog_captures();
  EXPECT_EQ(b.app->calibration().name_dialog().calibration, settings::move_calibration(name, 200, 30));
  EXPECT_EQ(b.app->calibration().failure_popup().calibration, settings::move_calibration(retry, 200, 30));
  EXPECT_EQ(b.app->calibration().name_dialog().binding, BoundWindow(t.identity, t.rect));
  EXPECT_EQ(b.app->calibration().failure_popup().binding, BoundWindow(t.identity, t.rect));
  EXPECT_EQ(b.app->calibration().name_dialog().hint.get(),
            "Saved store-name locations restored. Check the same dialog layout before use.");
  EXPECT_EQ(b.app->calibration().failure_popup().hint.get(),
            "Saved failure-popup locations restored. Check the same dialog layout before use.");
}

TEST(DialogCaptureFile, AWindowOfAnotherSizeRestoresNothing) {
  Bench b;
  detect_both(b);
  restart(b);
  b.game_window().width -= 1;
  retarget(b);
  const DialogState before = DialogState::of(b);
  b.app->calibration().restore_dialog_captures();
  EXPECT_TRUE(DialogState::of(b) == before);
  EXPECT_TRUE(b.app->calibration().name_dialog().calibration.empty() &&
              b.app->calibration().failure_popup().calibration.empty());
}

TEST(DialogCaptureFile, ACalibrationStillBoundToTheWindowBeatsTheFile) {
  Bench b;
  detect_both(b);
  // The store-name calibration in memory differs from the file; the
  // failure popup's was dropped, as a permit capture on another window
  // drops it.
  AppProbe::name_dialog(*b.app).calibration.ok = Point{b.app->calibration().name_dialog().calibration.ok->x + 2,
                                                       b.app->calibration().name_dialog().calibration.ok->y};
  const DialogCalibration live = b.app->calibration().name_dialog().calibration;
  const DialogCalibration saved_retry = b.app->calibration().failure_popup().calibration;
  AppProbe::failure_popup(*b.app).calibration = {};
  AppProbe::failure_popup(*b.app).binding.reset();
  AppProbe::name_dialog(*b.app).hint.set("kept");

  b.app->calibration().restore_dialog_captures();
  EXPECT_EQ(b.app->calibration().name_dialog().calibration, live);
  EXPECT_EQ(b.app->calibration().name_dialog().hint.get(), "kept");
  EXPECT_EQ(b.app->calibration().failure_popup().calibration, saved_retry);
  EXPECT_EQ(b.app->calibration().failure_popup().binding, b.bound());
}

TEST(DialogCaptureFile, AFileWithOnlyTheFailurePopupRestoresOnlyThat) {
  Bench b;
  b.permit();
  settings::write_dialog_captures(b.app->calibration().dialog_file(), b.game.target().rect, {},
                                  b.game.popup_calibration());
  b.app->calibration().restore_dialog_captures();
  EXPECT_TRUE(b.app->calibration().name_dialog().calibration.empty());
  EXPECT_FALSE(b.app->calibration().name_dialog().binding);
  EXPECT_EQ(b.app->calibration().name_dialog().hint.get(),
            "Not configured. Capture or auto-detect the store-name message.");
  EXPECT_EQ(b.app->calibration().failure_popup().calibration, b.game.popup_calibration());
}

TEST(DialogCaptureFile, AFolderThatCannotBeWrittenKeepsTheCaptureForTheSession) {
  Bench b;
  AppProbe::dialog_file(*b.app) = b.h.folder.file("missing") / "Corvelle Dialogs.json";
  AppProbe::clicker_page(*b.app).confirm_enter.set(false);
  b.permit();
  b.game.show_overlay(Overlay::name);
  b.hover(*b.game.name_calibration().header);
  b.app->calibration().capture_dialog(ShopDialog::name, DialogPart::header);
  EXPECT_THAT(b.app->hint().get(), StartsWith("Capture works for this session, but could not be saved: "));
  EXPECT_GT(b.app->hint().get().size(), std::string("Capture works for this session, but could not be saved: ").size());
  EXPECT_EQ(b.app->calibration().name_dialog().calibration.header, b.game.name_calibration().header);
  EXPECT_EQ(b.app->calibration().name_dialog().hint.get(), "Captured header. Continue with the remaining captures.");

  b.game.show_overlay(Overlay::popup);
  b.app->calibration().detect_visible_dialog();
  EXPECT_THAT(b.app->hint().get(), StartsWith("Capture works for this session, but could not be saved: "));
  EXPECT_FALSE(b.app->calibration().failure_popup().calibration.empty());
}

// --- relisting captures --------------------------------------------------------------

// A relisting capture by the name of its key, or the sale reference.
void capture_named(Bench& b, std::string_view key) {
  if (key == "sale") {
    b.app->calibration().capture_sale();
  } else {
    b.app->calibration().capture_loop(settings::parse_loop_key(key).value());
  }
}

std::string loop_error(Bench& b, std::string_view key) {
  return error_of([&] { capture_named(b, key); });
}

void capture_at(Bench& b, std::string_view key, Point p) {
  b.hover(p);
  capture_named(b, key);
}

struct LoopState {
  settings::LoopSettings config;
  std::string loop_hint, hint, file;
  static LoopState of(Bench& b) {
    return {b.app->calibration().loop_config(), b.app->calibration().loop_hint().get(), b.app->hint().get(),
            b.file(b.app->calibration().loop_file())};
  }
  friend bool operator==(const LoopState&, const LoopState&) = default;
};

// The TO SELL dialog over the game as the scene kit draws it, with what the
// fields show.
sessions::practice::DrawnSaleDialog show_sale(Bench& b, sessions::practice::SaleDialogStyle style = {}) {
  sessions::practice::Canvas canvas(b.game.options().width, b.game.options().height);
  const sessions::practice::DrawnSaleDialog drawn = sessions::practice::draw_sale_dialog(canvas, 700, 300, 1.0, style);
  b.game_window().image = canvas.image();
  return drawn;
}

TEST(CaptureLoop, EachRefusalChangesNothing) {
  struct Case {
    const char* what;
    const char* key;
    std::function<void(Bench&)> setup;
    const char* error;
  };
  const char* hover = "Hover over the loop control inside the captured game.";
  const char* confirm = "Show and capture the opening-confirmation message before its OK button.";
  const Case cases[] = {
      {"reference without a permit", "sale", [](Bench& b) { AppProbe::target(*b.app).reset(); },
       "Capture the permit first."},
      {"game not in front", "etc", [](Bench& b) { b.focus_elsewhere(); }, "Focus the captured game window."},
      {"game window moved", "etc", [](Bench& b) { b.move_window(5, 0); }, "Game window moved/resized. Capture again."},
      {"permit covered", "etc", [](Bench& b) { b.cover(b.game.permit().x - 5, b.game.permit().y - 5, 10, 10, false); },
       "Permit position is covered or outside the game."},
      {"cursor beside the game", "etc", [](Bench& b) { b.hover(b.at(-1, 100)); }, hover},
      {"cursor over a window above the game", "etc",
       [](Bench& b) {
         const Point tab = b.game.etc_tab();
         b.cover(tab.x - 30, tab.y - 20, 60, 40);
         b.hover(tab);
       },
       hover},
      {"cursor at x = right", "etc", [](Bench& b) { b.hover(b.at(b.game.options().width, 100)); }, hover},
      {"cursor at y = bottom", "etc", [](Bench& b) { b.hover(b.at(100, b.game.options().height)); }, hover},
      {"item within 10 pixels of the left edge", "item", [](Bench& b) { b.hover(b.at(9, 300)); },
       "Hover over the center of the item icon."},
      {"plain background", "cash", [](Bench& b) { b.hover(b.at(100, 420)); },
       "Choose the control text or item icon, not a solid background."},
      {"Open Store without the own store", "open", [](Bench& b) { b.hover(b.game.etc_tab()); },
       "No unique owner store found. Keep your own store window visible with Close Store and Sold Items."},
      {"Open Store off the Close Store column", "open",
       [](Bench& b) {
         b.game.show_store(false);
         b.hover({b.game.owner_points().button.x + 21, b.game.open_store().y});
       },
       "Capture Open Store between Sold Items and Close Store in your own shop."},
      {"confirmation OK before its message", "confirm_ok",
       [](Bench& b) {
         b.game.show_overlay(Overlay::open_confirm);
         b.hover(b.game.open_confirm_ok());
       },
       confirm},
      {"confirmation OK once the message closed", "confirm_ok",
       [](Bench& b) {
         b.game.show_overlay(Overlay::open_confirm);
         capture_at(b, "confirm_header", b.game.open_confirm_header());
         b.game.show_overlay(Overlay::none);
         b.hover(b.game.open_confirm_ok());
       },
       confirm},
      {"reference with a price typed with commas", "sale",
       [](Bench& b) {
         show_sale(b, {.quantity = "1", .price = "1000"});
         AppProbe::loop_price(*b.app).set("1,000");
       },
       "Use whole quantity and meso price values without commas."},
      {"reference without TO SELL", "sale", [](Bench&) {},
       "No unique TO SELL dialog found. Loop stopped without listing an item."},
      {"reference with bundle selling ticked", "sale",
       [](Bench& b) { show_sale(b, {.quantity = "1", .price = "1000", .bundle_ticked = true}); },
       "Bundle selling is not supported by the relisting loop. Uncheck Sell in a bundle."},
      {"reference with empty fields", "sale", [](Bench& b) { show_sale(b); },
       "Enter the desired quantity and price in TO SELL before capturing its reference."},
  };
  for (const Case& c : cases) {
    Bench b;
    b.permit();
    AppProbe::loop_price(*b.app).set("1000");
    // Earlier captures, in memory and on disk.
    b.game.select_cash(false);
    capture_at(b, "etc", b.game.etc_tab());
    capture_at(b, "item", b.game.item());
    c.setup(b);
    const LoopState before = LoopState::of(b);
    EXPECT_EQ(loop_error(b, c.key), c.error) << c.what;
    EXPECT_TRUE(LoopState::of(b) == before) << c.what;
  }
}

TEST(CaptureLoop, ACaptureWhoseSaveFailsIsNotKept) {
  Bench b;
  b.permit();
  b.game.select_cash(false);
  capture_at(b, "etc", b.game.etc_tab());
  AppProbe::loop_file(*b.app) = b.h.folder.file("missing") / "Corvelle Loop.json";
  const LoopState before = LoopState::of(b);
  b.hover(b.game.item());
  EXPECT_THAT(loop_error(b, "item"), StartsWith("OsError: "));
  EXPECT_TRUE(LoopState::of(b) == before);
}

TEST(CaptureLoop, CapturesKeepTheOrderTheyWereFirstTakenIn) {
  Bench b;
  b.permit();
  CorvApp& app = *b.app;
  app.hint().set("before");
  b.game.select_cash(false);
  capture_at(b, "etc", b.game.etc_tab());
  // The very first capture binds the record to the window.
  const WindowRect r = b.game.target().rect;
  EXPECT_EQ(app.calibration().loop_config().to_json()["rect"], Json::array({r.left, r.top, r.right, r.bottom}));
  EXPECT_EQ(app.calibration().loop_config().to_json()["captures"].size(), 1u);
  EXPECT_EQ(app.calibration().loop_hint().get(), "Captured: etc. Start with Cash selected.");
  EXPECT_EQ(app.hint().get(), "Relisting capture saved. No game input sent.");

  capture_at(b, "item", b.game.item());
  b.game.select_cash(true);
  capture_at(b, "cash", b.game.cash_tab());
  b.game.select_cash(false);
  capture_at(b, "etc", b.game.etc_tab());
  EXPECT_EQ(app.calibration().loop_hint().get(), "Captured: etc, item, cash. Start with Cash selected.");
  EXPECT_EQ(b.file(app.calibration().loop_file()), settings::loop_settings_bytes(app.calibration().loop_config()));

  // What each capture stored: the point, and the colours around it.
  const Json item = app.calibration().loop_config().to_json()["captures"]["item"];
  const Point p = b.game.item();
  EXPECT_EQ(item["point"], Json::array({p.x, p.y}));
  ASSERT_EQ(item["sample"].size(), 400u);
  const Rgb first = b.world().screen_pixel(p.x - 10, p.y - 10), last = b.world().screen_pixel(p.x + 9, p.y + 9);
  EXPECT_EQ(item["sample"][0], Json::array({first.r, first.g, first.b}));
  EXPECT_EQ(item["sample"][399], Json::array({last.r, last.g, last.b}));
  EXPECT_EQ(app.calibration().loop_config().to_json()["captures"]["etc"]["sample"].size(), 48u);
}

TEST(CaptureLoop, HoverAndItemBoundaries) {
  Bench b;
  b.permit();
  // A busy picture everywhere, so every sample is distinctive.
  desktop::sim::Image& image = b.game_window().image;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      image.set(x, y, ((x / 4 + y / 4) % 2) ? Rgb{30, 40, 200} : Rgb{240, 230, 60});
    }
  }
  const int w = b.game.options().width, h = b.game.options().height;
  const char* hover = "Hover over the loop control inside the captured game.";
  const char* center = "Hover over the center of the item icon.";
  struct Case {
    const char* key;
    int x, y;
    const char* error;  // nullptr: accepted
  };
  const Case cases[] = {
      {"etc", 0, 300, nullptr},       {"etc", 300, 0, nullptr},       {"etc", w - 1, h - 1, nullptr},
      {"etc", w, 300, hover},         {"etc", 300, h, hover},         {"etc", -1, 300, hover},
      {"item", 9, 300, center},       {"item", 10, 300, nullptr},     {"item", w - 10, 300, center},
      {"item", w - 11, 300, nullptr}, {"item", 300, 9, center},       {"item", 300, 10, nullptr},
      {"item", 300, h - 10, center},  {"item", 300, h - 11, nullptr},
  };
  for (const Case& c : cases) {
    b.hover(b.at(c.x, c.y));
    const std::string got = loop_error(b, c.key);
    EXPECT_EQ(got, c.error ? c.error : "(no error)") << c.key << " at " << c.x << "," << c.y;
    if (!c.error) {
      EXPECT_EQ(b.app->calibration().loop_config().to_json()["captures"][c.key]["point"],
                Json::array({b.at(c.x, c.y).x, b.at(c.x, c.y).y}));
    }
  }
}

TEST(CaptureLoop, OpenStoreLiesBetweenSoldItemsAndCloseStore) {
  Bench b;
  b.permit();
  b.game.show_store(false);
  const sessions::OwnerPoints owner = b.game.owner_points();
  const int y = b.game.open_store().y;
  // Letters in the store window beside the Sold Items label, so samples
  // taken level with it show detail.
  for (int dx : {-55, -45, 45, 55}) {
    for (int dy : {-9, -3, 3, 9}) {
      for (int i = -1; i <= 1; ++i) {
        for (int j = -1; j <= 1; ++j) {
          b.game_window().image.set(owner.button.x + dx + i - b.game.options().left,
                                    owner.sold.y + dy + j - b.game.options().top, sessions::practice::kTextWhite);
        }
      }
    }
  }
  const char* refused = "Capture Open Store between Sold Items and Close Store in your own shop.";
  struct Case {
    int x, y;
    const char* error;
  };
  const Case cases[] = {
      {owner.button.x + 20, y, nullptr},           {owner.button.x - 20, y, nullptr},
      {owner.button.x + 21, y, refused},           {owner.button.x - 21, y, refused},
      {owner.button.x, owner.sold.y, refused},     {owner.button.x, owner.button.y, refused},
      {owner.button.x, owner.sold.y + 1, nullptr}, {owner.button.x, owner.button.y - 1, nullptr},
  };
  for (const Case& c : cases) {
    b.hover({c.x, c.y});
    EXPECT_EQ(loop_error(b, "open"), c.error ? c.error : "(no error)") << c.x << "," << c.y;
  }
}

TEST(CaptureLoop, ConfirmationOkNeedsItsMessageOnScreenButNoDetail) {
  Bench b;
  b.permit();
  b.game.show_overlay(Overlay::open_confirm);
  capture_at(b, "confirm_header", b.game.open_confirm_header());
  // The OK button is one flat colour with the panel around it.
  capture_at(b, "confirm_ok", b.game.open_confirm_ok());
  EXPECT_TRUE(b.app->calibration().loop_config().to_json()["captures"].contains("confirm_ok"));
  EXPECT_EQ(b.app->calibration().loop_hint().get(), "Captured: confirm_header, confirm_ok. Start with Cash selected.");
}

TEST(CaptureLoop, ACaptureInAnotherRectangleStartsTheRecordOver) {
  Bench b;
  b.permit();
  CorvApp& app = *b.app;
  AppProbe::loop_quantity(app).set("12");
  AppProbe::loop_price(app).set("3500");
  AppProbe::loop_confirm(app).set(false);
  b.game.select_cash(false);
  capture_at(b, "etc", b.game.etc_tab());
  capture_at(b, "item", b.game.item());
  show_sale(b, {.quantity = "12", .price = "3500"});
  capture_at(b, "sale", b.game.etc_tab());
  ASSERT_FALSE(app.calibration().loop_config().to_json()["sale_reference"].is_null());

  b.game.select_cash(true);  // draws the game again
  b.move_window(40, 25);
  const sessions::Target t = retarget(b);
  capture_at(b, "cash", {b.game.cash_tab().x + 40, b.game.cash_tab().y + 25});
  EXPECT_EQ(app.calibration().loop_config().to_json()["rect"],
            Json::array({t.rect.left, t.rect.top, t.rect.right, t.rect.bottom}));
  EXPECT_EQ(app.calibration().loop_config().to_json()["captures"].size(), 1u);
  EXPECT_TRUE(app.calibration().loop_config().to_json()["captures"].contains("cash"));
  EXPECT_TRUE(app.calibration().loop_config().to_json()["sale_reference"].is_null());
  EXPECT_EQ(app.calibration().loop_config().to_json()["version"], 1);
  EXPECT_EQ(app.calibration().loop_config().to_json()["quantity"], "12");
  EXPECT_EQ(app.calibration().loop_config().to_json()["price"], "3500");
  EXPECT_EQ(app.calibration().loop_config().to_json()["confirm"], false);
}

TEST(CaptureLoop, AFailedCaptureAfterAResizeKeepsEveryEarlierCapture) {
  Bench b;
  b.permit();
  CorvApp& app = *b.app;
  b.game.select_cash(false);
  capture_at(b, "etc", b.game.etc_tab());
  capture_at(b, "item", b.game.item());
  const settings::LoopSettings earlier = app.calibration().loop_config();

  // The game now runs in a smaller window and the permit was captured
  // there; the next capture misses the window.
  b.game_window().width -= 100;
  retarget(b);
  b.hover(b.at(-5, 100));
  EXPECT_EQ(loop_error(b, "cash"), "Hover over the loop control inside the captured game.");
  EXPECT_EQ(app.calibration().loop_config(), earlier);

  // The next save of any kind still writes them.
  app.settings_control().save_settings();
  EXPECT_EQ(app.settings_control().settings_hint().get(), "Settings saved - restored after reopening or updating.");
  EXPECT_EQ(settings::read_loop_settings(app.calibration().loop_file()), earlier);
}

TEST(CaptureLoop, TheSaleReferenceIsSavedFromTheFieldsAndSaysSo) {
  Bench b;
  b.permit();
  CorvApp& app = *b.app;
  AppProbe::loop_quantity(app).set(" 12 ");
  AppProbe::loop_price(app).set("3500");
  app.hint().set("before");
  const sessions::practice::DrawnSaleDialog drawn = show_sale(b, {.quantity = "12", .price = "3500"});
  capture_at(b, "sale", b.at(-50, -50));  // the cursor plays no part

  EXPECT_EQ(app.hint().get(), "Relisting capture saved. No game input sent.");
  EXPECT_EQ(app.calibration().loop_hint().get(),
            "Quantity/price reference captured. Cancel TO SELL manually, then select Cash.");
  const Json ref = app.calibration().loop_config().to_json()["sale_reference"];
  EXPECT_EQ(ref["quantity"], "12");
  EXPECT_EQ(ref["price"], "3500");
  const desktop::ScreenFrame frame = b.game.desktop().frame(b.game.identity());
  EXPECT_EQ(ref["quantity_mask"], recognition::sale_field_mask(frame, drawn.quantity, 1.0));
  EXPECT_EQ(ref["price_mask"], recognition::sale_field_mask(frame, drawn.price, 1.0));
  EXPECT_EQ(b.file(app.calibration().loop_file()), settings::loop_settings_bytes(app.calibration().loop_config()));
}

TEST(CaptureLoop, FourDarkPixelsInEachFieldAreEnough) {
  struct Case {
    int quantity_dots, price_dots;
    bool accepted;
  };
  const Case cases[] = {{4, 4, true}, {3, 4, false}, {4, 3, false}, {0, 0, false}};
  for (const Case& c : cases) {
    Bench b;
    b.permit();
    AppProbe::loop_price(*b.app).set("1");
    sessions::practice::Canvas canvas(b.game.options().width, b.game.options().height);
    const sessions::practice::DrawnSaleDialog drawn = sessions::practice::draw_sale_dialog(canvas, 700, 300, 1.0);
    for (int i = 0; i < c.quantity_dots; ++i)
      canvas.set(drawn.quantity.x + 2 * i, drawn.quantity.y, sessions::practice::kInk);
    for (int i = 0; i < c.price_dots; ++i) canvas.set(drawn.price.x + 2 * i, drawn.price.y, sessions::practice::kInk);
    b.game_window().image = canvas.image();
    const std::string got = loop_error(b, "sale");
    if (c.accepted) {
      EXPECT_EQ(got, "(no error)");
      const Json ref = b.app->calibration().loop_config().to_json()["sale_reference"];
      for (const char* mask : {"quantity_mask", "price_mask"}) {
        const std::string& text = ref[mask].get_ref<const std::string&>();
        EXPECT_EQ(std::count(text.begin(), text.end(), '1'), 4) << mask;
      }
    } else {
      EXPECT_EQ(got, "Enter the desired quantity and price in TO SELL before capturing its reference.")
          << c.quantity_dots << "/" << c.price_dots;
    }
  }
}

// --- relisting settings ----------------------------------------------------------------

// Everything a loop start asks for besides the relisting record.
void ready_for_a_loop(Bench& b) {
  b.permit();
  AppProbe::store_name_page(*b.app).store_name.set("Corner shop");
  AppProbe::store_name_page(*b.app).auto_enabled.set(true);
  AppProbe::retry_popup_page(*b.app).retry_enabled.set(true);
  AppProbe::name_dialog(*b.app).calibration = b.game.name_calibration();
  AppProbe::name_dialog(*b.app).binding = b.bound();
  AppProbe::failure_popup(*b.app).calibration = b.game.popup_calibration();
  AppProbe::failure_popup(*b.app).binding = b.bound();
}

std::string settings_error(Bench& b, bool for_start) {
  return error_of([&] {
    if (for_start) {
      b.app->calibration().loop_settings_for_start();
    } else {
      b.app->calibration().current_loop_settings();
    }
  });
}

TEST(LoopSettings, TheRecordCarriesThePageTrimmed) {
  Bench b;
  CorvApp& app = *b.app;
  AppProbe::loop_quantity(app).set("\u3000 12\t");
  AppProbe::loop_price(app).set("\u00a0 3500 \u2029");
  AppProbe::loop_confirm(app).set(false);
  app.calibration().save_loop_settings();
  EXPECT_EQ(app.calibration().loop_config().to_json()["quantity"], "12");
  EXPECT_EQ(app.calibration().loop_config().to_json()["price"], "3500");
  EXPECT_EQ(app.calibration().loop_config().to_json()["confirm"], false);
  // The page keeps what was typed.
  EXPECT_EQ(app.calibration().loop_quantity().get(), "\u3000 12\t");
  EXPECT_EQ(b.file(app.calibration().loop_file()),
            "{\"version\": 1, \"rect\": [], \"captures\": {}, \"quantity\": \"12\", \"price\": \"3500\", "
            "\"confirm\": false, \"sale_reference\": null}");
}

TEST(LoopSettings, AnEmptyPriceIsSavedButStartsNoLoop) {
  Bench b;
  ready_for_a_loop(b);
  AppProbe::loop_price(*b.app).set("  ");
  b.app->calibration().save_loop_settings();
  EXPECT_EQ(b.app->calibration().loop_config().to_json()["price"], "");
  EXPECT_EQ(settings_error(b, true), "Enter a positive quantity and meso price within game limits.");
}

TEST(LoopSettings, WhatALoopStartAsksFirst) {
  const char* options = "Enable automatic store name and Retry popup before starting the loop.";
  struct Case {
    bool permit, auto_name, retry;
    const char* error;
  };
  const Case cases[] = {
      {false, true, true, "Capture the permit first."},
      {false, false, false, "Capture the permit first."},
      {true, false, true, options},
      {true, true, false, options},
      {true, false, false, options},
  };
  for (const Case& c : cases) {
    Bench b;
    ready_for_a_loop(b);
    if (!c.permit) AppProbe::target(*b.app).reset();
    AppProbe::store_name_page(*b.app).auto_enabled.set(c.auto_name);
    AppProbe::retry_popup_page(*b.app).retry_enabled.set(c.retry);
    EXPECT_EQ(settings_error(b, true), c.error) << c.permit << c.auto_name << c.retry;
    // A partial record asks none of it.
    EXPECT_EQ(settings_error(b, false), "(no error)");
  }
}

TEST(LoopSettings, TheHandlerBuildersAskBeforeTheRecordIsChecked) {
  struct Case {
    bool name_cal, retry_cal;
    std::string_view error;
  };
  const Case cases[] = {
      {false, true, kNameIncomplete},
      {true, false, kRetryIncomplete},
      {false, false, kNameIncomplete},
  };
  for (const Case& c : cases) {
    Bench b;
    ready_for_a_loop(b);
    // An empty price would fail the record's own check; the builders come first.
    AppProbe::loop_price(*b.app).set("");
    if (!c.name_cal) AppProbe::name_dialog(*b.app).calibration = {};
    if (!c.retry_cal) AppProbe::failure_popup(*b.app).calibration = {};
    EXPECT_EQ(settings_error(b, true), c.error) << c.name_cal << c.retry_cal;
  }
}

TEST(LoopSettings, AChangedQuantityNeedsANewReference) {
  Bench b;
  ready_for_a_loop(b);
  AppProbe::loop_quantity(*b.app).set("12");
  AppProbe::loop_price(*b.app).set("3500");
  show_sale(b, {.quantity = "12", .price = "3500"});
  b.app->calibration().capture_sale();
  // The reference matches; what is missing now are the controls.
  EXPECT_EQ(settings_error(b, true),
            "Capture the item, both selected inventory tabs, Open Store and its confirmation controls first.");
  AppProbe::loop_quantity(*b.app).set("13");
  EXPECT_EQ(settings_error(b, true), "Capture TO SELL with the same quantity and price before starting.");
}

// A reference whose quantity text is `pad` long, so the written record has a
// chosen size.
settings::LoopSettings padded_record(std::size_t pad) {
  settings::LoopSettings record = settings::default_loop_settings();
  record.sale_reference =
      settings::SaleReference{std::string(pad, 'q'), "", std::string(2130, '0'), std::string(2130, '0')};
  return record;
}

TEST(LoopSettings, ExactlyTheSizeLimitIsWrittenAndOneByteMoreIsNot) {
  Bench b;
  CorvApp& app = *b.app;
  const std::size_t base = settings::loop_settings_bytes(padded_record(0)).size();
  ASSERT_LT(base, settings::kLoopCap);
  AppProbe::loop_config(app) = padded_record(settings::kLoopCap - base);
  app.calibration().save_loop_settings();
  const std::string written = b.file(app.calibration().loop_file());
  EXPECT_EQ(written.size(), 32768u);
  EXPECT_EQ(settings::read_loop_settings(app.calibration().loop_file()), app.calibration().loop_config());

  const settings::LoopSettings kept = app.calibration().loop_config();
  AppProbe::loop_config(app) = padded_record(settings::kLoopCap - base + 1);
  EXPECT_EQ(error_of([&] { app.calibration().save_loop_settings(); }), "Relisting settings are too large.");
  EXPECT_EQ(b.file(app.calibration().loop_file()), written);
  EXPECT_EQ(app.calibration().loop_config(), padded_record(settings::kLoopCap - base + 1));  // as the test set it
  AppProbe::loop_config(app) = kept;
}

// --- the permit capture (through an armed countdown) ---------------------------------------

TEST(PermitCaptureTest, Flows) {
  struct Case {
    const char* what;
    // Runs during the countdown; returns where the cursor is at zero.
    std::function<Point(Rig&)> during;
    std::string hint;              // empty: the capture succeeded
    bool calibrations_kept;        // both bound to the captured window
    desktop::WindowRect captured;  // the captured rectangle on success
    bool loop_moved;
  };
  const Game base;
  const WindowRect r = base.target().rect;
  const Point permit = base.permit();
  const Point inside{permit.x + 7, permit.y - 4};
  const WindowRect moved{r.left + 30, r.top - 12, r.right + 30, r.bottom - 12};
  const WindowRect other{r.left + 200, r.top + 100, r.right + 200, r.bottom + 100};
  const Case cases[] = {
      {"this program's window in front",
       [&](Rig& rig) {
         rig.own_window_in_front();
         return inside;
       },
       std::string(kFocusNotCorvelle), true, r, false},
      {"the cursor over a window lying on the game",
       [&](Rig& rig) {
         rig.cover(inside);
         return inside;
       },
       std::string(kHoverPermit), true, r, false},
      {"the same window at the same place", [&](Rig&) { return inside; }, "", true, r, false},
      {"the same window, moved",
       [&](Rig& rig) {
         rig.window().x += 30;
         rig.window().y -= 12;
         return Point{inside.x + 30, inside.y - 12};
       },
       "", true, moved, true},
      {"another game window",
       [&](Rig& rig) {
         desktop::sim::Window w;
         w.id = 8;
         w.pid = 80;
         w.title = "MAPLESTORY (2)";
         w.x = other.left;
         w.y = other.top;
         w.width = other.right - other.left;
         w.height = other.bottom - other.top;
         rig.world().add_window(std::move(w));
         rig.world().bring_to_front(8);
         return Point{inside.x + 200, inside.y + 100};
       },
       "", false, other, true},
      {"the same window, resized",
       [&](Rig& rig) {
         rig.window().height += 40;
         return inside;
       },
       "", false, WindowRect{r.left, r.top, r.right, r.bottom + 40}, false},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.ready();
    CorvApp& app = *rig.app;
    const sessions::Target before = *app.calibration().target();
    const settings::LoopSettings loop_before = app.calibration().loop_config();
    const auto name_before = app.calibration().name_dialog().calibration;
    AppProbe::capture_check_time(app) = 1e12;  // no idle follow from the poll loop
    app.run().arm(ArmKind::capture);
    const Point cursor = c.during(rig);
    rig.world().cursor_x = cursor.x;
    rig.world().cursor_y = cursor.y;
    rig.to_zero();
    if (!c.hint.empty()) {
      EXPECT_EQ(app.hint().get(), c.hint) << c.what;
      EXPECT_EQ(*app.calibration().target(), before) << c.what;
      EXPECT_THAT(rig.events().back(), ::testing::Pair("capture_error", "capture")) << c.what;
      continue;
    }
    const std::string at = "(" + std::to_string(cursor.x) + ", " + std::to_string(cursor.y) + ")";
    EXPECT_EQ(app.hint().get(), "Permit slot " + at + " captured. Focus game; Ctrl+Alt+S starts.") << c.what;
    const std::string title = c.captured == other ? "MAPLESTORY (2)" : "MapleStory";
    EXPECT_EQ(app.target_hint().get(), "Captured permit at " + at + " in " + title + ".") << c.what;
    EXPECT_THAT(rig.events().back(), ::testing::Pair("capture_success", "capture")) << c.what;
    ASSERT_TRUE(app.calibration().target());
    EXPECT_EQ(app.calibration().target()->point, cursor) << c.what;
    EXPECT_EQ(app.calibration().target()->rect, c.captured) << c.what;
    EXPECT_TRUE(app.calibration().capture_window_valid());
    const settings::BoundWindow now{app.calibration().target()->identity, app.calibration().target()->rect};
    if (c.calibrations_kept) {
      EXPECT_EQ(app.calibration().name_dialog().binding, now) << c.what;
      EXPECT_EQ(app.calibration().failure_popup().binding, now) << c.what;
      const int dx = c.captured.left - r.left, dy = c.captured.top - r.top;
      EXPECT_EQ(app.calibration().name_dialog().calibration, settings::move_calibration(name_before, dx, dy)) << c.what;
      EXPECT_EQ(app.calibration().name_dialog().hint.get(), kDialogHintInitial);
    } else {
      EXPECT_TRUE(app.calibration().name_dialog().calibration.empty() &&
                  app.calibration().failure_popup().calibration.empty())
          << c.what;
      EXPECT_FALSE(app.calibration().name_dialog().binding || app.calibration().failure_popup().binding) << c.what;
      EXPECT_EQ(app.calibration().name_dialog().hint.get(), kNameNotConfigured);
      EXPECT_EQ(app.calibration().failure_popup().hint.get(), kRetryNotConfigured);
    }
    if (c.loop_moved) {
      EXPECT_EQ(app.calibration().loop_config(), settings::move_loop_captures(loop_before, c.captured)) << c.what;
    } else {
      EXPECT_EQ(app.calibration().loop_config(), loop_before) << c.what;
    }
  }
}

// --- game-window tracking ---------------------------------------------------------------

TEST(WindowTrackingTest, FollowAndCheck) {
  Rig rig;
  rig.ready();
  CorvApp& app = *rig.app;
  const sessions::Target first = *app.calibration().target();
  const auto name = app.calibration().name_dialog().calibration, retry = app.calibration().failure_popup().calibration;
  const settings::LoopSettings loop = app.calibration().loop_config();
  const WindowRect r = first.rect;
  const WindowRect moved{r.left + 30, r.top - 12, r.right + 30, r.bottom - 12};

  // At the same place nothing is replaced.
  const sessions::Target* held = &*app.calibration().target();
  app.calibration().check_capture_window();
  EXPECT_EQ(&*app.calibration().target(), held);
  EXPECT_EQ(*app.calibration().target(), first);
  EXPECT_TRUE(app.calibration().capture_window_valid());

  // Moved during a run: nothing follows, and the window no longer counts.
  app.session().start_pickup(rig.game.target(), Json(8.0));
  rig.window().x += 30;
  rig.window().y -= 12;
  app.calibration().check_capture_window();
  EXPECT_FALSE(app.calibration().capture_window_valid());
  EXPECT_EQ(*app.calibration().target(), first);

  // Once idle, the next check carries everything bound to the old place.
  app.session().stop();
  app.calibration().check_capture_window();
  EXPECT_TRUE(app.calibration().capture_window_valid());
  EXPECT_EQ(*app.calibration().target(),
            (sessions::Target{first.identity, {first.point.x + 30, first.point.y - 12}, moved}));
  EXPECT_EQ(app.calibration().name_dialog().calibration, settings::move_calibration(name, 30, -12));
  EXPECT_EQ(app.calibration().failure_popup().calibration, settings::move_calibration(retry, 30, -12));
  EXPECT_EQ(app.calibration().name_dialog().binding, (settings::BoundWindow{first.identity, moved}));
  EXPECT_EQ(app.calibration().failure_popup().binding, (settings::BoundWindow{first.identity, moved}));
  EXPECT_EQ(app.calibration().loop_config(), settings::move_loop_captures(loop, moved));

  // Only what belongs to the old place moves: a calibration bound to
  // another rectangle and relisting settings without captures stay.
  const settings::BoundWindow elsewhere{first.identity, WindowRect{0, 0, 1366, 768}};
  AppProbe::failure_popup(app).binding = elsewhere;
  AppProbe::loop_config(app) = settings::default_loop_settings();
  rig.window().x += 5;
  app.calibration().check_capture_window();
  EXPECT_EQ(app.calibration().failure_popup().binding, elsewhere);
  EXPECT_EQ(app.calibration().failure_popup().calibration, settings::move_calibration(retry, 30, -12));
  EXPECT_EQ(app.calibration().loop_config(), settings::default_loop_settings());
  EXPECT_EQ(app.calibration().name_dialog().calibration, settings::move_calibration(name, 35, -12));

  // Resized: nothing moves, and checked actions are refused.
  const sessions::Target before_resize = *app.calibration().target();
  rig.window().width -= 100;
  app.calibration().check_capture_window();
  EXPECT_FALSE(app.calibration().capture_window_valid());
  EXPECT_EQ(*app.calibration().target(), before_resize);
  app.run().arm(ArmKind::start);
  EXPECT_EQ(app.hint().get(), settings::kGameSizeChanged);

  // Closed and started again under a new window id.
  rig.window().width += 100;
  app.calibration().check_capture_window();
  EXPECT_TRUE(app.calibration().capture_window_valid());
  desktop::sim::Window again = rig.window();
  rig.world().remove(Game::kWindowId);
  again.id = 21;
  rig.world().add_window(std::move(again));
  rig.world().bring_to_front(21);
  app.calibration().check_capture_window();
  EXPECT_FALSE(app.calibration().capture_window_valid());
  app.run().arm(ArmKind::header);
  EXPECT_EQ(app.hint().get(), kCapturedGameClosed);
}

TEST(WindowTrackingTest, NoTargetIsValid) {
  Rig rig;
  AppProbe::capture_window_valid(*rig.app) = false;
  rig.app->calibration().check_capture_window();
  EXPECT_TRUE(rig.app->calibration().capture_window_valid());
}

// --- capture indicators -------------------------------------------------------------------

TEST(IndicatorTexts, DetailLabels) {
  using settings::CaptureItem;
  using settings::Confirm;
  settings::CaptureIndicators some;
  for (CaptureItem item : {CaptureItem::permit, CaptureItem::name_header, CaptureItem::name_field}) {
    some.set(item, true);
  }
  struct Case {
    CaptureItem item;
    Confirm confirm;
    IndicatorLabel label;
  };
  const Case cases[] = {
      {CaptureItem::permit, Confirm::mouse, {"Permit: Captured", kCapturedStyle}},
      {CaptureItem::name_header, Confirm::enter, {"Message: Captured", kCapturedStyle}},
      {CaptureItem::name_field, Confirm::enter, {"Name field: Not needed", kOptionalStyle}},
      {CaptureItem::name_field, Confirm::mouse, {"Name field: Captured", kCapturedStyle}},
      {CaptureItem::name_ok, Confirm::mouse, {"OK button: Not captured", kMissingStyle}},
      {CaptureItem::name_ok, Confirm::enter, {"OK button: Not needed", kOptionalStyle}},
      {CaptureItem::retry_header, Confirm::enter, {"Message: Not captured", kMissingStyle}},
      {CaptureItem::retry_ok, Confirm::enter, {"OK button: Not needed", kOptionalStyle}},
      {CaptureItem::retry_ok, Confirm::mouse, {"OK button: Not captured", kMissingStyle}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detail_label(c.item, some, c.confirm), c.label)
        << settings::capture_item_name(c.item) << (c.confirm == Confirm::enter ? " with Enter" : " with the mouse");
  }
}

TEST(IndicatorTexts, Badges) {
  using settings::CaptureItem;
  using settings::Confirm;
  settings::CaptureIndicators none;
  settings::CaptureIndicators name_two;
  for (CaptureItem item :
       {CaptureItem::permit, CaptureItem::name_header, CaptureItem::name_field, CaptureItem::retry_header}) {
    name_two.set(item, true);
  }
  struct Case {
    const char* what;
    const settings::CaptureIndicators& flags;
    Confirm confirm;
    bool capture_again;
    CaptureBadge badge;
    IndicatorLabel label;
  };
  const CaptureBadge permit = CaptureBadge::permit, name = CaptureBadge::name, retry = CaptureBadge::retry;
  const Case cases[] = {
      {"no permit", none, Confirm::mouse, false, permit, {"Permit: Not captured", kMissingStyle}},
      {"no permit, Enter", none, Confirm::enter, false, name, {"Store name: Not captured (0/1)", kMissingStyle}},
      {"no permit, mouse", none, Confirm::mouse, false, name, {"Store name: Not captured (0/3)", kMissingStyle}},
      {"window changed", none, Confirm::enter, true, permit, {std::string(kPermitCaptureAgain), kMissingStyle}},
      {"retry, window changed", none, Confirm::mouse, true, retry, {"Retry popup: Not captured (0/2)", kMissingStyle}},
      {"message only, Enter", name_two, Confirm::enter, false, name, {"Store name: Captured (1/1)", kCapturedStyle}},
      {"two of three, mouse", name_two, Confirm::mouse, false, name, {"Store name: Not captured (2/3)", kMissingStyle}},
      {"popup, Enter", name_two, Confirm::enter, false, retry, {"Retry popup: Captured (1/1)", kCapturedStyle}},
      {"popup, mouse", name_two, Confirm::mouse, false, retry, {"Retry popup: Not captured (1/2)", kMissingStyle}},
      {"permit", name_two, Confirm::mouse, false, permit, {"Permit: Captured", kCapturedStyle}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(badge_label(c.badge, c.flags, c.confirm, c.capture_again), c.label) << c.what;
  }
}

}  // namespace
}  // namespace corv::app

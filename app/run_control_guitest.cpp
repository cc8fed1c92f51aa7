// Run control through the window itself: the run buttons over the simulated
// game, and the capture indicators as the window draws them (detail labels,
// badges and the mouse-only capture buttons).
#include "app/run_control.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/app_probe.h"
#include "app/app_testing.h"
#include "app/commands.h"
#include "app/corv_app.h"
#include "journal/run_records.h"
#include "recognition/scene/scene.h"
#include "sessions/click_session.h"
#include "sessions/practice/game.h"

namespace corv::app {
namespace {

class IndicatorWindowTest : public ::testing::Test {
 protected:
  IndicatorWindowTest() : root(tk::Interp::tk()) {
    root.on_error([this](const std::string& text) { h.reports.push_back(text); });
    app = std::make_unique<CorvApp>(root, h.deps());
  }
  void TearDown() override { EXPECT_TRUE(h.reports.empty()) << h.reports.front(); }

  // "text | style" of a detail label or badge.
  template <class Key>
  std::string drawn(const std::vector<KeyedWidget<Key>>& widgets, Key key) {
    for (const KeyedWidget<Key>& w : widgets) {
      if (w.key == key) return root.call({w.path, "cget", "-text"}) + " | " + root.call({w.path, "cget", "-style"});
    }
    ADD_FAILURE() << "no widget " << static_cast<int>(key);
    return {};
  }
  std::string detail(settings::CaptureItem item) { return drawn(app->run().indicators().details, item); }
  std::string badge(CaptureBadge key) { return drawn(app->run().indicators().badges, key); }
  std::string buttons() {
    std::string out;
    for (const std::string& b : app->mouse_capture_buttons()) out += root.call({b, "cget", "-state"}) + " ";
    return out;
  }

  testing::Harness h;
  tk::Interp root;
  std::unique_ptr<CorvApp> app;
};

TEST_F(IndicatorWindowTest, DrawnFromTheFieldsInBothModes) {
  ASSERT_EQ(app->mouse_capture_buttons().size(), 3u);
  // Drawn once by construction: nothing captured, Enter confirmation.
  EXPECT_EQ(badge(CaptureBadge::permit), "Permit: Not captured | Missing.TLabel");
  EXPECT_EQ(badge(CaptureBadge::name), "Store name: Not captured (0/1) | Missing.TLabel");
  EXPECT_EQ(detail(settings::CaptureItem::name_field), "Name field: Not needed | Optional.TLabel");
  EXPECT_EQ(buttons(), "disabled disabled disabled ");

  // The permit and the store-name message and field, in mouse confirmation.
  const sessions::Target target{{7, 70}, {500, 300}, {0, 0, 1366, 768}};
  app->target() = target;
  app->calibration().name_dialog().calibration.set_header({400, 200}, {});
  app->calibration().name_dialog().calibration.set_field({400, 260});
  app->calibration().name_dialog().binding = settings::BoundWindow{target.identity, target.rect};
  app->clicker_page().confirm_enter.set(false);
  app->run().refresh_capture_indicators();
  EXPECT_EQ(badge(CaptureBadge::permit), "Permit: Captured | Captured.TLabel");
  EXPECT_EQ(badge(CaptureBadge::name), "Store name: Not captured (2/3) | Missing.TLabel");
  EXPECT_EQ(badge(CaptureBadge::retry), "Retry popup: Not captured (0/2) | Missing.TLabel");
  EXPECT_EQ(detail(settings::CaptureItem::permit), "Permit: Captured | Captured.TLabel");
  EXPECT_EQ(detail(settings::CaptureItem::name_header), "Message: Captured | Captured.TLabel");
  EXPECT_EQ(detail(settings::CaptureItem::name_field), "Name field: Captured | Captured.TLabel");
  EXPECT_EQ(detail(settings::CaptureItem::name_ok), "OK button: Not captured | Missing.TLabel");
  EXPECT_EQ(buttons(), "normal normal normal ");

  // Enter confirmation needs only the message.
  app->clicker_page().confirm_enter.set(true);
  app->run().refresh_capture_indicators();
  EXPECT_EQ(badge(CaptureBadge::name), "Store name: Captured (1/1) | Captured.TLabel");
  EXPECT_EQ(detail(settings::CaptureItem::name_field), "Name field: Not needed | Optional.TLabel");
  EXPECT_EQ(detail(settings::CaptureItem::retry_ok), "OK button: Not needed | Optional.TLabel");
  EXPECT_EQ(buttons(), "disabled disabled disabled ");

  // The captured window changed.
  AppProbe::capture_window_valid(*app) = false;
  app->run().refresh_capture_indicators();
  EXPECT_EQ(badge(CaptureBadge::permit), "Permit: Capture again | Missing.TLabel");
  EXPECT_EQ(badge(CaptureBadge::name), "Store name: Not captured (0/1) | Missing.TLabel");
  EXPECT_EQ(detail(settings::CaptureItem::name_header), "Message: Not captured | Missing.TLabel");
}

TEST_F(IndicatorWindowTest, TheCheckBoxStopsAndNamesTheMode) {
  app->clicker_page().confirm_enter.set(false);
  app->ops().change_confirmation_mode();
  EXPECT_EQ(app->hint().get(), kMouseModeHint);
  EXPECT_EQ(buttons(), "normal normal normal ");
}

// The window's own buttons arm, count down and start each kind of run on the
// game; the Stop button ends it with the summary.
class RunButtonTest : public ::testing::Test {
 protected:
  RunButtonTest() : root(tk::Interp::tk()) {
    root.on_error([this](const std::string& text) { h.reports.push_back(text); });
    app = std::make_unique<CorvApp>(root, h.deps(testing::borrowed(game.desktop())));
  }
  void TearDown() override { EXPECT_TRUE(h.reports.empty()) << h.reports.front(); }

  // Every themed button under `parent`, depth first.
  void buttons_under(const std::string& parent, std::vector<std::string>& out) {
    for (const std::string& path : root.call_list({"winfo", "children", parent})) {
      if (root.call({"winfo", "class", path}) == "TButton") out.push_back(path);
      buttons_under(path, out);
    }
  }
  // The one button whose text begins with `text`.
  std::string button(std::string_view text) {
    std::vector<std::string> all;
    buttons_under(".", all);
    std::string found;
    for (const std::string& b : all) {
      if (root.call({b, "cget", "-text"}).starts_with(text)) {
        EXPECT_TRUE(found.empty()) << "two buttons read " << text;
        found = b;
      }
    }
    EXPECT_FALSE(found.empty()) << "no button reads " << text;
    return found;
  }
  void press(std::string_view text) { root.call({button(text), "invoke"}); }
  void to_zero() {
    for (int i = 0; i < 6000 && app->run().counting_down(); ++i) h.scheduler->advance(1);
    ASSERT_FALSE(app->run().counting_down());
  }
  // The permit, captured through its own button.
  void capture_permit() {
    game.world().cursor_x = game.permit().x;
    game.world().cursor_y = game.permit().y;
    press(kCapturePermitText);
    to_zero();
    ASSERT_TRUE(app->target()) << app->hint().get();
  }

  testing::Harness h;
  sessions::practice::Game game;
  tk::Interp root;
  std::unique_ptr<CorvApp> app;
};

TEST_F(RunButtonTest, EachRunButtonStartsItsRunAndStopEndsIt) {
  struct Case {
    std::string_view text;
    bool store;  // the own store window shown, for close & reopen
    bool loop, reopen;
    std::optional<long long> click_limit;
  };
  const Case cases[] = {
      {kStartText, false, false, false, std::nullopt},
      {kTestText, false, false, false, 2},
      {kLoopStartPrefix, false, true, false, std::nullopt},
      {kReopenText, true, false, true, std::nullopt},
  };
  ASSERT_NO_FATAL_FAILURE(capture_permit());
  EXPECT_EQ(app->target()->point, game.permit());
  app->calibration().name_dialog().calibration = game.name_calibration();
  app->calibration().failure_popup().calibration = game.popup_calibration();
  app->calibration().name_dialog().binding = app->calibration().failure_popup().binding =
      settings::BoundWindow{game.identity(), game.target().rect};
  app->store_name_page().auto_enabled.set(true);
  app->retry_popup_page().retry_enabled.set(true);
  AppProbe::loop_config(*app) = game.loop_settings("5", "1000");
  app->calibration().loop_quantity().set("5");
  app->calibration().loop_price().set("1000");
  app->calibration().loop_confirm().set(app->calibration().loop_config().confirm);

  for (const Case& c : cases) {
    if (c.store) game.show_store(true);
    press(c.text);
    EXPECT_EQ(app->hint().get().substr(0, 3), "5s:") << c.text;
    to_zero();
    sessions::ClickSession& s = app->session();
    ASSERT_TRUE(s.active()) << c.text << ": " << app->hint().get();
    EXPECT_EQ(s.loop() != nullptr, c.loop) << c.text;
    EXPECT_EQ(s.reopen() != nullptr, c.reopen) << c.text;
    EXPECT_EQ(s.click_limit(), c.click_limit) << c.text;
    press(kStopText);
    EXPECT_FALSE(s.active()) << c.text;
    EXPECT_EQ(app->hint().get(),
              std::string(sessions::kStoppedByUser) + " Clicks sent: " + std::to_string(s.count()) + ".");
  }
}

// Every relisting capture ends with the same status line; without it the
// card keeps the countdown's last tick and looks hung.
TEST_F(RunButtonTest, TheSaleReferenceCaptureSaysItWasSaved) {
  ASSERT_NO_FATAL_FAILURE(capture_permit());
  sessions::practice::Canvas canvas(game.options().width, game.options().height);
  sessions::practice::draw_sale_dialog(canvas, 700, 300, 1.0, {.quantity = "12", .price = "3500"});
  game.world().find(sessions::practice::Game::kWindowId)->image = canvas.image();
  app->calibration().loop_quantity().set("12");
  app->calibration().loop_price().set("3500");

  press(kCaptureSaleText);
  to_zero();
  EXPECT_TRUE(app->calibration().loop_config().sale_reference.has_value()) << app->hint().get();
  EXPECT_EQ(app->calibration().loop_hint().get(), kSaleCaptured);
  EXPECT_EQ(app->hint().get(), kLoopCaptureSaved);
}

// Texts a command writes during a run stay on the status line long enough to
// be read before the live status comes back; a stop replaces them at once.
TEST_F(RunButtonTest, ACommandsTextOutlivesTheNextPollsOfARun) {
  ASSERT_NO_FATAL_FAILURE(capture_permit());
  app->store_name_page().auto_enabled.set(false);
  app->retry_popup_page().retry_enabled.set(false);
  app->clicker_page().until_success.set(false);
  press(kStartText);
  to_zero();
  sessions::ClickSession& s = app->session();
  ASSERT_TRUE(s.active()) << app->hint().get();
  auto live = [&] { return s.reason() + " Clicks sent: " + std::to_string(s.count()) + "."; };

  const std::string started = app->hint().get();
  h.scheduler->advance(1900);
  ASSERT_TRUE(s.active());
  EXPECT_EQ(app->hint().get(), started);
  h.scheduler->advance(200);
  EXPECT_EQ(app->hint().get(), live());

  press(kCopyDiagnosticsText);
  h.scheduler->advance(1900);
  EXPECT_EQ(app->hint().get(), journal::DIAGNOSTICS_COPIED);
  h.scheduler->advance(200);
  EXPECT_EQ(app->hint().get(), live());

  press(kCopyDiagnosticsText);
  h.scheduler->advance(100);
  press(kStopText);
  EXPECT_EQ(app->hint().get(), live());
}

}  // namespace
}  // namespace corv::app

// Run control through the window itself: the run buttons over the simulated
// game.
#include "app/run_control.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/app_probe.h"
#include "app/app_testing.h"
#include "app/commands.h"
#include "app/corv_app.h"
#include "app/game_rig_testing.h"
#include "journal/run_records.h"
#include "recognition/scene/scene.h"
#include "sessions/click_session.h"
#include "sessions/practice/game.h"

namespace corv::app {
namespace {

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
    ASSERT_TRUE(app->calibration().target()) << app->hint().get();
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
  EXPECT_EQ(app->calibration().target()->point, game.permit());
  testing::calibrate_dialogs(*app, game);
  testing::enable_every_run(*app, game);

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
  AppProbe::loop_quantity(*app).set("12");
  AppProbe::loop_price(*app).set("3500");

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
  AppProbe::store_name_page(*app).auto_enabled.set(false);
  AppProbe::retry_popup_page(*app).retry_enabled.set(false);
  AppProbe::clicker_page(*app).until_success.set(false);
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

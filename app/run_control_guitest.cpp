// The capture indicators as the window draws them: detail labels, badges
// and the mouse-only capture buttons.
#include "app/run_control.h"

#include <gtest/gtest.h>

#include <string>

#include "app/app_testing.h"
#include "app/corv_app.h"

namespace corv::app {
namespace {

class IndicatorWindowTest : public ::testing::Test {
 protected:
  IndicatorWindowTest() : root(tk::Interp::tk()) {
    root.on_error([this](const std::string& text) { h.reports.push_back(text); });
    app = std::make_unique<CorvApp>(root, h.deps());
  }
  void TearDown() override { EXPECT_TRUE(h.reports.empty()) << h.reports.front(); }

  std::string find(const std::vector<NamedWidget>& widgets, std::string_view key) {
    for (const NamedWidget& w : widgets) {
      if (w.name == key) return w.path;
    }
    ADD_FAILURE() << "no widget " << key;
    return {};
  }
  // "text | style" of a detail label or badge.
  std::string drawn(const std::vector<NamedWidget>& widgets, std::string_view key) {
    const std::string w = find(widgets, key);
    return root.call({w, "cget", "-text"}) + " | " + root.call({w, "cget", "-style"});
  }
  std::string detail(std::string_view key) { return drawn(app->capture_details, key); }
  std::string badge(std::string_view key) { return drawn(app->capture_badges, key); }
  std::string buttons() {
    std::string out;
    for (const std::string& b : app->mouse_capture_buttons) out += root.call({b, "cget", "-state"}) + " ";
    return out;
  }

  testing::Harness h;
  tk::Interp root;
  std::unique_ptr<CorvApp> app;
};

TEST_F(IndicatorWindowTest, DrawnFromTheFieldsInBothModes) {
  ASSERT_EQ(app->mouse_capture_buttons.size(), 3u);
  // Drawn once by construction: nothing captured, Enter confirmation.
  EXPECT_EQ(badge("permit"), "Permit: Not captured | Missing.TLabel");
  EXPECT_EQ(badge("name"), "Store name: Not captured (0/1) | Missing.TLabel");
  EXPECT_EQ(detail("name_field"), "Name field: Not needed | Optional.TLabel");
  EXPECT_EQ(buttons(), "disabled disabled disabled ");

  // The permit and the store-name message and field, in mouse confirmation.
  const sessions::Target target{{7, 70}, {500, 300}, {0, 0, 1366, 768}};
  app->target = target;
  app->dialog_cal.set_header({400, 200}, {});
  app->dialog_cal.set_field({400, 260});
  app->dialog_target = settings::BoundWindow{target.identity, target.rect};
  app->confirm_enter.set(false);
  app->run.refresh_capture_indicators();
  EXPECT_EQ(badge("permit"), "Permit: Captured | Captured.TLabel");
  EXPECT_EQ(badge("name"), "Store name: Not captured (2/3) | Missing.TLabel");
  EXPECT_EQ(badge("retry"), "Retry popup: Not captured (0/2) | Missing.TLabel");
  EXPECT_EQ(detail("permit"), "Permit: Captured | Captured.TLabel");
  EXPECT_EQ(detail("name_header"), "Message: Captured | Captured.TLabel");
  EXPECT_EQ(detail("name_field"), "Name field: Captured | Captured.TLabel");
  EXPECT_EQ(detail("name_ok"), "OK button: Not captured | Missing.TLabel");
  EXPECT_EQ(buttons(), "normal normal normal ");

  // Enter confirmation needs only the message.
  app->confirm_enter.set(true);
  app->run.refresh_capture_indicators();
  EXPECT_EQ(badge("name"), "Store name: Captured (1/1) | Captured.TLabel");
  EXPECT_EQ(detail("name_field"), "Name field: Not needed | Optional.TLabel");
  EXPECT_EQ(detail("retry_ok"), "OK button: Not needed | Optional.TLabel");
  EXPECT_EQ(buttons(), "disabled disabled disabled ");

  // The captured window changed.
  app->capture_window_valid = false;
  app->run.refresh_capture_indicators();
  EXPECT_EQ(badge("permit"), "Permit: Capture again | Missing.TLabel");
  EXPECT_EQ(badge("name"), "Store name: Not captured (0/1) | Missing.TLabel");
  EXPECT_EQ(detail("name_header"), "Message: Not captured | Missing.TLabel");
}

TEST_F(IndicatorWindowTest, TheCheckBoxStopsAndNamesTheMode) {
  app->confirm_enter.set(false);
  app->ops.change_confirmation_mode();
  EXPECT_EQ(app->hint.get(), kMouseModeHint);
  EXPECT_EQ(buttons(), "normal normal normal ");
}

}  // namespace
}  // namespace corv::app

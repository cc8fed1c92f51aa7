// The capture indicators as the window draws them: detail labels, badges
// and the capture buttons that only mouse confirmation needs.
#include "app/calibration.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app_probe.h"
#include "app/app_testing.h"
#include "app/corv_app.h"
#include "app/run_control.h"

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
  std::string detail(settings::CaptureItem item) { return drawn(app->calibration().indicators().details, item); }
  std::string badge(CaptureBadge key) { return drawn(app->calibration().indicators().badges, key); }
  std::string buttons() {
    std::string out;
    for (const std::string& b : app->calibration().indicators().mouse_buttons)
      out += root.call({b, "cget", "-state"}) + " ";
    return out;
  }

  testing::Harness h;
  tk::Interp root;
  std::unique_ptr<CorvApp> app;
};

TEST_F(IndicatorWindowTest, DrawnFromTheFieldsInBothModes) {
  ASSERT_EQ(app->calibration().indicators().mouse_buttons.size(), 3u);
  // Drawn once by construction: nothing captured, Enter confirmation.
  EXPECT_EQ(badge(CaptureBadge::permit), "Permit: Not captured | Missing.TLabel");
  EXPECT_EQ(badge(CaptureBadge::name), "Store name: Not captured (0/1) | Missing.TLabel");
  EXPECT_EQ(detail(settings::CaptureItem::name_field), "Name field: Not needed | Optional.TLabel");
  EXPECT_EQ(buttons(), "disabled disabled disabled ");
  // Without a captured window there is nothing to capture again.
  AppProbe::capture_window_valid(*app) = false;
  app->calibration().refresh_capture_indicators();
  EXPECT_EQ(badge(CaptureBadge::permit), "Permit: Not captured | Missing.TLabel");
  AppProbe::capture_window_valid(*app) = true;

  // The permit and the store-name message and field, in mouse confirmation.
  const sessions::Target target{{7, 70}, {500, 300}, {0, 0, 1366, 768}};
  AppProbe::target(*app) = target;
  AppProbe::name_dialog(*app).calibration.set_header({400, 200}, {});
  AppProbe::name_dialog(*app).calibration.set_field({400, 260});
  AppProbe::name_dialog(*app).binding = settings::BoundWindow{target.identity, target.rect};
  AppProbe::clicker_page(*app).confirm_enter.set(false);
  app->calibration().refresh_capture_indicators();
  EXPECT_EQ(badge(CaptureBadge::permit), "Permit: Captured | Captured.TLabel");
  EXPECT_EQ(badge(CaptureBadge::name), "Store name: Not captured (2/3) | Missing.TLabel");
  EXPECT_EQ(badge(CaptureBadge::retry), "Retry popup: Not captured (0/2) | Missing.TLabel");
  EXPECT_EQ(detail(settings::CaptureItem::permit), "Permit: Captured | Captured.TLabel");
  EXPECT_EQ(detail(settings::CaptureItem::name_header), "Message: Captured | Captured.TLabel");
  EXPECT_EQ(detail(settings::CaptureItem::name_field), "Name field: Captured | Captured.TLabel");
  EXPECT_EQ(detail(settings::CaptureItem::name_ok), "OK button: Not captured | Missing.TLabel");
  EXPECT_EQ(buttons(), "normal normal normal ");

  // Enter confirmation needs only the message.
  AppProbe::clicker_page(*app).confirm_enter.set(true);
  app->calibration().refresh_capture_indicators();
  EXPECT_EQ(badge(CaptureBadge::name), "Store name: Captured (1/1) | Captured.TLabel");
  EXPECT_EQ(detail(settings::CaptureItem::name_field), "Name field: Not needed | Optional.TLabel");
  EXPECT_EQ(detail(settings::CaptureItem::retry_ok), "OK button: Not needed | Optional.TLabel");
  EXPECT_EQ(buttons(), "disabled disabled disabled ");

  // The captured window changed.
  AppProbe::capture_window_valid(*app) = false;
  app->calibration().refresh_capture_indicators();
  EXPECT_EQ(badge(CaptureBadge::permit), "Permit: Capture again | Missing.TLabel");
  EXPECT_EQ(badge(CaptureBadge::name), "Store name: Not captured (0/1) | Missing.TLabel");
  EXPECT_EQ(detail(settings::CaptureItem::name_header), "Message: Not captured | Missing.TLabel");
}

TEST_F(IndicatorWindowTest, TheCheckBoxStopsAndNamesTheMode) {
  AppProbe::clicker_page(*app).confirm_enter.set(false);
  app->ops().change_confirmation_mode();
  EXPECT_EQ(app->hint().get(), kMouseModeHint);
  EXPECT_EQ(buttons(), "normal normal normal ");
}

}  // namespace
}  // namespace corv::app

// Without a window: the rule of the dependent inputs and the check of the
// saved pickup shortcut at start-up.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/app_probe.h"
#include "app/app_testing.h"
#include "app/corv_app.h"
#include "app/pages/dependent_inputs.h"
#include "app/pages/page_builders.h"

namespace corv::app::pages {
namespace {

using testing::Harness;

// The inputs the rule enables: those outside the Pacing page by name, then
// the page's entries by their fields' names, in field order.
std::vector<std::string> enabled(const Switches& switches) {
  constexpr std::string_view kPageInputNames[] = {"fixed_rate", "time_limit", "store_name"};
  std::vector<std::string> out;
  for (PageInput input : kPageInputs) {
    if (input_enabled(input, switches)) out.emplace_back(kPageInputNames[static_cast<std::size_t>(input)]);
  }
  for (settings::PacingEntry input : settings::kPacingEntryFields) {
    if (input_enabled(input, switches)) out.emplace_back(settings::pacing_name(input));
  }
  return out;
}

TEST(DependentInputsTest, TheSwitchesDecideWhichInputsAreEnabled) {
  struct Case {
    const char* what;
    Switches switches;
    std::vector<std::string> enabled;
  };
  const Case cases[] = {
      {"defaults", {}, {"fixed_rate", "time_limit"}},
      {"vary on", {.vary_speed = true}, {"time_limit", "rate_min", "rate_max", "rate_interval"}},
      {"keep trying on", {.until_success = true}, {"fixed_rate"}},
      {"store name typed", {.type_name = true}, {"fixed_rate", "time_limit", "store_name"}},
      {"slow without breaks", {.slow_breaks = true}, {"fixed_rate", "time_limit"}},
      {"breaks without slow",
       {.breaks = true},
       {"fixed_rate", "time_limit", "click_min", "click_max", "seconds_min", "seconds_max"}},
      {"breaks with slow",
       {.breaks = true, .slow_breaks = true},
       {"fixed_rate", "time_limit", "click_min", "click_max", "seconds_min", "seconds_max", "slow_rate"}},
      {"everything on",
       {true, true, true, true, true},
       {"store_name", "click_min", "click_max", "seconds_min", "seconds_max", "slow_rate", "rate_min", "rate_max",
        "rate_interval"}},
  };
  for (const Case& c : cases) EXPECT_EQ(enabled(c.switches), c.enabled) << c.what;
}

TEST(DependentInputsTest, NothingWithoutAWindow) {
  Harness h;
  CorvApp app(tk::Interp::tcl(), h.deps());
  AppProbe::pacing_switch(app, settings::PacingSwitch::vary).set(true);
  refresh_setup_summary(app);
  refresh_dependent_controls(app);
  EXPECT_TRUE(h.reports.empty()) << h.reports.front();
}

TEST(SavedPickupCheckTest, AClashingOrLegacyShortcutIsTakenOutOfForce) {
  struct Case {
    const char* what;
    const char* file;  // the pickup file's content; nullptr: no file
    std::string warning;
  };
  const std::string disabled(kPickupDisabledPrefix);
  const Case cases[] = {
      {"defaults", nullptr, ""},
      {"a valid saved shortcut", R"({"shortcut": "Ctrl+P", "rate": 8.0})", ""},
      {"a bare function key of older versions", R"({"shortcut": "F6", "rate": 6.0})",
       disabled + "Bare function keys can toggle laptop controls. Use Alt+B for pickup instead."},
      {"equal to start/stop", R"({"shortcut": "Ctrl+Alt+S", "rate": 6.0})",
       disabled + "Choose a pickup shortcut separate from the other action shortcuts."},
      {"part of emergency stop", R"({"shortcut": "Alt+X", "rate": 6.0})",
       disabled + "Choose a pickup shortcut separate from the other action shortcuts."},
      {"holding close & reopen", R"({"shortcut": "Ctrl+Alt+Shift+R", "rate": 6.0})",
       disabled + "Choose a pickup shortcut separate from the other action shortcuts."},
  };
  for (const Case& c : cases) {
    Harness h;
    if (c.file) std::ofstream(h.folder.file("Corvelle Pickup.json")) << c.file;
    CorvApp app(tk::Interp::tcl(), h.deps());
    EXPECT_EQ(app.shortcut_editing().page().pickup_warning.get(), c.warning) << c.what;
    EXPECT_EQ(app.shortcut_editing().pickup_hotkey().has_value(), c.warning.empty()) << c.what;
    // The entry keeps the saved text, and the file is left as it was.
    EXPECT_EQ(app.shortcut_editing().page().pickup_shortcut.get(), app.shortcut_editing().saved_pickup().shortcut)
        << c.what;
    if (c.file) {
      EXPECT_EQ(testkit::slurp(h.folder.file("Corvelle Pickup.json")), c.file) << c.what;
    }
  }
}

}  // namespace
}  // namespace corv::app::pages

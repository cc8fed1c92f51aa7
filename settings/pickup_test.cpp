#include "settings/pickup.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "settings/files_testing.h"
#include "testkit/errors.h"
#include "testkit/temp_folder.h"

namespace corv::settings {
namespace {

using testing::padded;
using testkit::put;
using testkit::slurp;
using testkit::TempFolder;

std::string error_of(auto&& fn) { return testkit::error_text<ValueError>(fn, "(no error)"); }

TEST(PickupRules, AcceptsAndConverts) {
  const ActionHotkeys defaults = action_hotkeys("Ctrl+Alt+S", "Ctrl+Alt+X", "Ctrl+Alt+R");
  EXPECT_EQ(pickup_settings("alt+b", "6", defaults), (PickupSettings{"Alt+B", 6.0}));
  EXPECT_EQ(pickup_settings("Alt+B", " 12.5 ", defaults).rate, 12.5);
  EXPECT_EQ(pickup_settings("Alt+B", 1, defaults).rate, 1.0);
  EXPECT_EQ(pickup_settings("Alt+B", 20.0, defaults).rate, 20.0);
  EXPECT_EQ(pickup_settings("Shift+F5", 6, defaults).shortcut, "Shift+F5");
  EXPECT_EQ(pickup_settings("F5", 6, defaults, true).shortcut, "F5");
  EXPECT_EQ(pickup_settings("Ctrl+B", 6, defaults).shortcut, "Ctrl+B");
}

TEST(PickupRules, RefusalsInCheckOrder) {
  const ActionHotkeys defaults = action_hotkeys("Ctrl+Alt+S", "Ctrl+Alt+X", "Ctrl+Alt+R");
  const ActionHotkeys with_z = action_hotkeys("Ctrl+Alt+S", "Ctrl+Alt+X", "Ctrl+Alt+Z");
  const std::span<const Hotkey> none;
  const std::string speed = "Pickup speed must be 1\u201320 presses per second.";
  EXPECT_EQ(error_of([&] { pickup_settings("F5", 6, defaults); }), kBareFunctionKey);
  EXPECT_EQ(error_of([&] { pickup_settings("F5", 50, defaults); }), kBareFunctionKey);
  for (const LimitValue& r : {LimitValue(0.5), LimitValue(20.5), LimitValue("nan"), LimitValue("inf")}) {
    EXPECT_EQ(error_of([&] { pickup_settings("Alt+B", r, defaults); }), speed) << r;
  }
  EXPECT_EQ(error_of([&] { pickup_settings("Z", 50, none); }), speed);
  EXPECT_EQ(error_of([&] { pickup_settings("Z", 6, none); }), kPickupZ);
  EXPECT_EQ(error_of([&] { pickup_settings("Alt+B", 6, with_z); }), kPickupZ);
  EXPECT_EQ(error_of([&] { pickup_settings("Ctrl+Alt+S", 6, defaults); }), kPickupSeparate);
  EXPECT_EQ(error_of([&] { pickup_settings("S", 6, defaults); }), kPickupSeparate);
  EXPECT_EQ(error_of([&] { pickup_settings("Ctrl+Alt+Shift+S", 6, defaults); }), kPickupSeparate);
  EXPECT_EQ(error_of([&] { pickup_settings("Alt+B", "abc", defaults); }), kNotANumber);
  EXPECT_EQ(error_of([&] { pickup_settings("Tab", "abc", defaults); }), kHotkeyMainKey);
  EXPECT_THROW(pickup_settings("Alt+B", nullptr, defaults), TypeError);
  // Close & reopen fell back to Alt+B: the default pickup collides with it.
  const ActionHotkeys fallen =
      action_hotkeys("Ctrl+Alt+R", "Ctrl+Alt+O", default_reopen_shortcut("Ctrl+Alt+R", "Ctrl+Alt+O"));
  EXPECT_EQ(error_of([&] { pickup_settings("Alt+B", 6, fallen); }), kPickupSeparate);
}

TEST(PickupFile, ReadsRecordOrDefault) {
  TempFolder dir{"corv-settings"};
  const auto path = dir.file("Corvelle Pickup.json");
  const PickupSettings fallback;
  const struct {
    std::string bytes;
    PickupSettings expected;
  } cases[] = {
      {R"({"shortcut": "F6", "rate": 10})", {"F6", 10.0}},
      {R"({"rate": "8", "shortcut": "alt+n"})", {"Alt+N", 8.0}},
      {padded(R"({"shortcut": "F6", "rate": 10})", 4096), {"F6", 10.0}},
      {padded(R"({"shortcut": "F6", "rate": 10})", 4097), fallback},
      {R"({"shortcut": "F6", "rate": 10, "x": 1})", fallback},
      {R"({"shortcut": "F6"})", fallback},
      {R"({"shortcut": "F6", "rate": 25})", fallback},
      {R"({"shortcut": "Ctrl+Z", "rate": 6})", fallback},
      {R"({"shortcut": "Ctrl+", "rate": 6})", fallback},
      {R"({"shortcut": "F6", "rate": null})", fallback},
      {R"([{"shortcut": "F6", "rate": 10}])", fallback},
  };
  for (const auto& c : cases) {
    put(path, c.bytes);
    EXPECT_EQ(read_pickup_settings(path), c.expected) << c.bytes;
  }
  EXPECT_EQ(read_pickup_settings(dir.file("missing")), fallback);
}

TEST(PickupFile, WritesDefaultIn34Bytes) {
  TempFolder dir{"corv-settings"};
  const auto path = dir.file("Corvelle Pickup.json");
  write_pickup_settings(path, PickupSettings{});
  EXPECT_EQ(slurp(path), R"({"shortcut": "Alt+B", "rate": 6.0})");
  EXPECT_EQ(slurp(path).size(), 34u);
  write_pickup_settings(path, PickupSettings{"Ctrl+F5", 12.5});
  EXPECT_EQ(read_pickup_settings(path), (PickupSettings{"Ctrl+F5", 12.5}));
}

}  // namespace
}  // namespace corv::settings

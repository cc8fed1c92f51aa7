#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "desktop/sim/manual_clock.h"
#include "sessions/auto_name.h"
#include "sessions/auto_retry.h"
#include "sessions/desktop_testing.h"

namespace corv::sessions {
namespace {

using settings::Confirm;
using testing::TestDesktop;

constexpr Target kTarget{{7, 70}, {400, 300}, {0, 0, 1366, 768}};
constexpr desktop::Point kHeader{683, 250};
const std::vector<int> kStop{17, 18, 88};

settings::DialogCalibration calibration() {
  settings::DialogCalibration cal;
  cal.set_header(kHeader, testing::detailed_patch());
  cal.set_field({683, 300});
  cal.set_ok({683, 350});
  return cal;
}

struct Scene {
  TestDesktop desk;
  desktop::sim::ManualClock clock{50.0};
  void show(bool on) { desk.set_patch(kHeader, on ? testing::detailed_patch() : testing::plain_patch()); }
};

std::string text_of(const std::string& name) {
  std::string out;
  for (char c : name) out += std::string(out.empty() ? "" : "|") + "key " + c;
  return out;
}

std::string joined(const std::vector<std::string>& log) {
  std::string out;
  for (const auto& e : log) out += (out.empty() ? "" : "|") + e;
  return out;
}

TEST(AutoNameTest, NeedsTwoSightingsInARowAndTypesWithEnterOnTheSecond) {
  Scene s;
  AutoName h(s.desk, kTarget, calibration(), "  Shop  ", kStop, s.clock.fn(), NameInput::submit, Confirm::enter);
  EXPECT_EQ(h.name(), "Shop");
  struct Step {
    bool visible;
    double wait;
    bool result;
    int hits;
  } steps[] = {
      {false, 0, false, 0},   {true, 0.02, true, 1}, {false, 0.02, false, 0},  // flicker
      {true, 0.02, true, 1},  {true, 0.01, true, 1},                           // before next: busy
      {true, 0.011, true, 2},                                                  // second sighting
  };
  for (const auto& step : steps) {
    s.clock.advance(step.wait);
    s.show(step.visible);
    EXPECT_EQ(h.tick(), step.result);
    EXPECT_EQ(h.hits(), step.hits);
  }
  EXPECT_TRUE(h.done());
  EXPECT_EQ(joined(s.desk.log), text_of("Shop") + "|enter");
  s.clock.advance(1);
  EXPECT_TRUE(h.tick());
  EXPECT_EQ(s.desk.log.size(), 5u);
}

TEST(AutoNameTest, MouseModeClicksTypesAndConfirmsWithPauses) {
  Scene s;
  AutoName h(s.desk, kTarget, calibration(), "Ab", kStop, s.clock.fn());
  s.show(true);
  EXPECT_TRUE(h.tick());
  s.clock.advance(0.02);
  EXPECT_TRUE(h.tick());
  EXPECT_EQ(joined(s.desk.log), "click 683,300");
  EXPECT_EQ(h.stage(), NameStage::type);
  s.clock.advance(0.049);
  EXPECT_TRUE(h.tick());
  EXPECT_EQ(s.desk.log.size(), 1u);
  s.clock.advance(0.001);
  EXPECT_TRUE(h.tick());
  EXPECT_EQ(h.stage(), NameStage::ok);
  s.clock.advance(0.05);
  EXPECT_TRUE(h.tick());
  EXPECT_TRUE(h.done());
  EXPECT_EQ(joined(s.desk.log), "click 683,300|key A|key b|click 683,350");
}

TEST(AutoNameTest, DetectOnlyMarksDoneWithoutInput) {
  Scene s;
  AutoName h(s.desk, kTarget, calibration(), "Shop", kStop, s.clock.fn(), NameInput::watch);
  s.show(true);
  h.tick();
  s.clock.advance(0.02);
  EXPECT_TRUE(h.tick());
  EXPECT_TRUE(h.done());
  EXPECT_TRUE(s.desk.log.empty());
  h.reset();
  EXPECT_EQ(h.stage(), NameStage::watch);
  EXPECT_FALSE(h.done());
  s.clock.advance(0.02);
  EXPECT_TRUE(h.tick());
  EXPECT_FALSE(h.done());  // two fresh sightings again
}

TEST(AutoNameTest, StopKeysOrAChangedDialogStopWithoutInput) {
  {
    Scene s;
    AutoName h(s.desk, kTarget, calibration(), "Shop", kStop, s.clock.fn(), NameInput::submit, Confirm::enter);
    s.show(true);
    h.tick();
    s.clock.advance(0.02);
    s.desk.down = {17, 18, 88};
    try {
      h.tick();
      FAIL();
    } catch (const ValueError& e) {
      EXPECT_EQ(std::string(e.what()), kStoreDialogChanged);
    }
    EXPECT_TRUE(s.desk.log.empty());
    EXPECT_FALSE(h.done());
  }
  {
    Scene s;
    AutoName h(s.desk, kTarget, calibration(), "Shop", kStop, s.clock.fn());
    s.show(true);
    h.tick();
    s.clock.advance(0.02);
    h.tick();  // field clicked
    s.desk.game_rect = {1, 0, 1367, 768};
    s.clock.advance(0.05);
    EXPECT_THROW(h.tick(), ValueError);
    EXPECT_EQ(s.desk.log.size(), 1u);
  }
}

TEST(AutoNameTest, KeepsItsOwnCopyAndRefusesABadName) {
  Scene s;
  auto cal = calibration();
  AutoName h(s.desk, kTarget, cal, "Shop", kStop, s.clock.fn());
  cal.set_header({1, 1}, testing::plain_patch());
  EXPECT_EQ(h.calibration().header, kHeader);
  EXPECT_THROW(AutoName(s.desk, kTarget, cal, "   ", kStop, s.clock.fn()), ValueError);
}

TEST(AutoRetryTest, DismissesAfterTwoSightingsAndWaitsForThePopupToGo) {
  Scene s;
  AutoRetry h(s.desk, kTarget, calibration(), kStop, s.clock.fn());
  s.show(true);
  EXPECT_TRUE(h.tick());
  EXPECT_TRUE(s.desk.log.empty());
  s.clock.advance(0.01);
  EXPECT_TRUE(h.tick());  // before next, one sighting: busy
  s.clock.advance(0.011);
  EXPECT_TRUE(h.tick());
  EXPECT_EQ(joined(s.desk.log), "click 683,350");
  EXPECT_EQ(h.retries(), 1);
  EXPECT_TRUE(h.cooldown());
  s.clock.advance(0.02);
  EXPECT_TRUE(h.tick());  // still there
  s.show(false);
  s.clock.advance(0.6);  // gone by the check just before 0.7 s
  EXPECT_FALSE(h.tick());
  EXPECT_FALSE(h.cooldown());
  EXPECT_EQ(h.hits(), 0);
  // It comes back: counted afresh.
  s.show(true);
  s.clock.advance(0.02);
  h.tick();
  s.clock.advance(0.02);
  h.tick();
  EXPECT_EQ(h.retries(), 2);
}

TEST(AutoRetryTest, APopupStillThereAfterPointSevenSecondsStops) {
  Scene s;
  AutoRetry h(s.desk, kTarget, calibration(), kStop, s.clock.fn());
  s.show(true);
  h.tick();
  s.clock.advance(0.02);
  h.tick();
  s.clock.advance(0.7);
  try {
    h.tick();
    FAIL();
  } catch (const ValueError& e) {
    EXPECT_EQ(std::string(e.what()), kPopupStillVisible);
  }
}

TEST(AutoRetryTest, RetryLimitComesBeforeAnyInputUnlessUnlimited) {
  for (RetryLimit limit : {RetryLimit::limited, RetryLimit::unlimited}) {
    const bool unlimited = limit == RetryLimit::unlimited;
    Scene s;
    AutoRetry h(s.desk, kTarget, calibration(), kStop, s.clock.fn(), limit);
    // Thirty popups dismissed.
    for (int i = 0; i < 30; ++i) {
      s.show(true);
      h.tick();
      s.clock.advance(0.02);
      h.tick();
      s.show(false);
      s.clock.advance(0.02);
      h.tick();
    }
    ASSERT_EQ(h.retries(), 30);
    s.desk.log.clear();
    s.clock.advance(0.02);
    s.desk.down = {17, 18, 88};  // the limit is tested before the stop keys
    s.show(true);
    h.tick();
    s.clock.advance(0.02);
    try {
      h.tick();
      FAIL();
    } catch (const ValueError& e) {
      EXPECT_EQ(std::string(e.what()), unlimited ? kRetryStopped : kRetryLimitReached);
    }
    EXPECT_TRUE(s.desk.log.empty());
  }
}

TEST(AutoRetryTest, EnterModeLeavesTheDialogTestToTheAdapter) {
  Scene s;
  AutoRetry h(s.desk, kTarget, calibration(), kStop, s.clock.fn(), RetryLimit::limited, Confirm::enter);
  s.show(true);
  h.tick();
  s.clock.advance(0.02);
  // The popup changes between the sighting and the key.
  s.desk.before_input = [&](const std::string&) { s.show(false); };
  try {
    h.tick();
    FAIL();
  } catch (const OsError& e) {
    EXPECT_EQ(std::string(e.what()), testing::kGuardStop);
  }
  EXPECT_EQ(h.retries(), 0);
}

}  // namespace
}  // namespace corv::sessions

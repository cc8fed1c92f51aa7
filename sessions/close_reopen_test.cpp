#include "sessions/close_reopen.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "core/errors.h"
#include "desktop/sim/manual_clock.h"
#include "recognition/scene/scene.h"
#include "sessions/desktop_testing.h"
#include "testkit/session_probe.h"

namespace corv::sessions {
namespace {

using testing::TestDesktop;
using testkit::SessionProbe;

TEST(CloseReopenTest, ConfirmationSearchRegionIsCentredOnAnEightPixelGrid) {
  struct Case {
    desktop::WindowRect rect;
    std::tuple<int, int, int, int> region;
  } cases[] = {
      {{0, 0, 1366, 768}, {176, 128, 1000, 500}},
      {{0, 0, 1024, 768}, {8, 128, 1000, 500}},
      {{100, 50, 900, 650}, {100, 98, 800, 500}},
  };
  for (const auto& c : cases) {
    TestDesktop desk;
    desk.game_rect = c.rect;
    std::vector<std::tuple<int, int, int, int>> regions;
    desk.region_maker = [&](int l, int t, int w, int h) {
      regions.emplace_back(l, t, w, h);
      return TestDesktop::blank(w, h);
    };
    Target target{desk.game, {c.rect.left + 10, c.rect.top + 10}, c.rect};
    desktop::sim::ManualClock clock;
    CloseReopen handler(desk, target, {{300, 300}, {300, 250}}, {17, 18, 88}, clock.fn());
    // Nothing to find in the region nor in the whole window.
    EXPECT_THROW(handler.find_confirmation(), ValueError);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0], c.region);
    EXPECT_EQ(desk.frames, 1);
  }
}

TEST(CloseReopenTest, ClosedTestCapturesOneBoxAroundEverySample) {
  TestDesktop desk;
  std::vector<std::tuple<int, int, int, int>> regions;
  desk.region_maker = [&](int l, int t, int w, int h) {
    regions.emplace_back(l, t, w, h);
    return TestDesktop::blank(w, h);
  };
  desktop::sim::ManualClock clock;
  Target target{desk.game, {10, 10}, desk.game_rect};
  desk.set_patch({900, 400}, testing::detailed_patch(1));
  desk.set_patch({700, 300}, testing::detailed_patch(2));
  CloseReopen handler(desk, target, {{900, 400}, {700, 300}}, {17, 18, 88}, clock.fn());
  SessionProbe::set_confirmation(handler, {683, 350}, testing::detailed_patch());
  EXPECT_FALSE(handler.closing_ui_visible());
  ASSERT_EQ(regions.size(), 1u);
  EXPECT_EQ(regions[0], std::make_tuple(628, 291, 328, 119));
}

TEST(CloseReopenTest, SafetyChecksRunOnWaitingTicksToo) {
  struct Case {
    const char* what;
    std::string_view text;
  } cases[] = {
      {"keys", kReopenEmergency}, {"focus", kReopenFocus}, {"rect", kReopenFocus}, {"covered", kReopenPermitCovered}};
  for (const auto& c : cases) {
    TestDesktop desk;
    desktop::sim::ManualClock clock;
    Target target{desk.game, {10, 10}, desk.game_rect};
    CloseReopen handler(desk, target, {{900, 400}, {700, 300}}, {17, 18, 88}, clock.fn());
    SessionProbe::next(handler) = clock.now() + 1;  // a waiting tick
    std::string what = c.what;
    if (what == "keys") desk.down = {17, 18, 88};
    if (what == "focus") desk.front.reset();
    if (what == "rect") desk.game_rect.right += 1;
    if (what == "covered") desk.owner_at = [](desktop::Point) { return std::optional(desktop::WindowIdentity{1, 2}); };
    try {
      handler.tick();
      ADD_FAILURE() << what;
    } catch (const ValueError& e) {
      EXPECT_EQ(std::string(e.what()), c.text) << what;
    }
    EXPECT_TRUE(desk.log.empty());
  }
}

TEST(CloseReopenTest, AConfirmationWithoutDetailStopsBeforeOk) {
  TestDesktop desk;
  // The close confirmation is drawn in the search region, but the live
  // sample at its message is flat.
  desk.region_maker = [](int, int, int w, int h) {
    sessions::practice::Canvas canvas(w, h);
    sessions::practice::draw_shop_dialog(canvas, sessions::practice::DialogKind::close, 300, 90, 1.0);
    return canvas.frame();
  };
  desktop::sim::ManualClock clock;
  CloseReopen handler(desk, {desk.game, {10, 10}, desk.game_rect}, {{900, 400}, {700, 300}}, {17, 18, 88}, clock.fn());
  SessionProbe::stage(handler) = ReopenStage::confirm;
  SessionProbe::deadline(handler) = clock.now() + 2.5;
  try {
    handler.tick();
    ADD_FAILURE();
  } catch (const ValueError& e) {
    EXPECT_EQ(std::string(e.what()), kReopenUnclear);
  }
  EXPECT_TRUE(desk.log.empty());
}

TEST(CloseReopenTest, ClosedStageGivesUpAtItsDeadline) {
  struct Case {
    double capture_takes;  // clock time that passes during the closed test
    double start_after_ok;
    std::string_view text;
  } cases[] = {
      {0, 2.5, kReopenNotClosed},
      {0.2, 2.4, kReopenTooLong},
  };
  for (const auto& c : cases) {
    TestDesktop desk;
    desktop::sim::ManualClock clock;
    desk.region_maker = [&](int, int, int w, int h) {
      clock.advance(c.capture_takes);
      return TestDesktop::blank(w, h);
    };
    CloseReopen handler(desk, {desk.game, {10, 10}, desk.game_rect}, {{900, 400}, {700, 300}}, {17, 18, 88},
                        clock.fn());
    SessionProbe::stage(handler) = ReopenStage::closed;
    SessionProbe::set_confirmation(handler, {683, 350}, testing::detailed_patch());
    SessionProbe::deadline(handler) = clock.now() + 2.5;
    clock.advance(c.start_after_ok);
    try {
      handler.tick();
      ADD_FAILURE() << c.text;
    } catch (const ValueError& e) {
      EXPECT_EQ(std::string(e.what()), c.text);
    }
    EXPECT_TRUE(desk.log.empty());
  }
}

TEST(CloseReopenTest, AnUnknownStageStops) {
  TestDesktop desk;
  desktop::sim::ManualClock clock;
  CloseReopen handler(desk, {desk.game, {10, 10}, desk.game_rect}, {{900, 400}, {700, 300}}, {17, 18, 88}, clock.fn(),
                      true);
  SessionProbe::stage(handler) = static_cast<ReopenStage>(3);  // none of the stages
  EXPECT_THROW(handler.tick(), ValueError);
}

}  // namespace
}  // namespace corv::sessions

// Shortcut polling without a display: the application over the simulated
// game, its keyboard held as a test says, polled as the poll loop polls.
#include "app/shortcut_polling.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <initializer_list>

#include "app/app_probe.h"
#include "app/corv_app.h"
#include "app/game_rig_testing.h"
#include "recognition/owner_store.h"
#include "sessions/click_session.h"
#include "settings/shortcuts.h"

namespace corv::app {
namespace {

using testing::kAlt;
using testing::kCtrl;
using testing::kShift;
using testing::Rig;

// Shortcut polling reads the key state once per call; the tests poll
// directly, as the poll loop would on each tick, so that a refusal text is
// seen before a running run's live status line replaces it.
class ShortcutTest : public ::testing::Test {
 protected:
  ShortcutTest() : rig({.permit_misses = 1000}) { rig.ready(); }
  // One poll with exactly these keys down.
  void poll(std::initializer_list<int> vks) {
    rig.hold(vks);
    app().shortcut_polling().poll();
  }
  CorvApp& app() { return *rig.app; }
  bool active() { return app().session().active(); }

  Rig rig;
};

constexpr int kS = 'S', kX = 'X', kR = 'R', kL = 'L', kB = 'B';

TEST_F(ShortcutTest, HeldWhileTheWindowOpensFiresNothingUntilReleased) {
  for (int i = 0; i < 3; ++i) poll({kCtrl, kAlt, kS});
  EXPECT_FALSE(active());
  EXPECT_FALSE(AppProbe::hotkeys_ready(app()));
  poll({});
  EXPECT_TRUE(AppProbe::hotkeys_ready(app()));
  // Held down, it starts one run.
  for (int i = 0; i < 3; ++i) poll({kCtrl, kAlt, kS});
  EXPECT_TRUE(active()) << app().hint().get();
  EXPECT_EQ(rig.records("start").size(), 1u);
  // Released and pressed again, it stops that run.
  poll({});
  poll({kCtrl, kAlt, kS});
  EXPECT_FALSE(active());
  EXPECT_EQ(rig.records("stop")[0]["reason"], "Stopped by user.");
}

TEST_F(ShortcutTest, TwoActionShortcutsAtOnceStopAndDisarm) {
  poll({});
  app().session().start_pickup(rig.game.target(), Json(8.0));
  poll({kCtrl, kAlt, kS, kR});
  EXPECT_FALSE(active());
  EXPECT_EQ(app().hint().get(), kOneShortcutOnly);
  EXPECT_FALSE(AppProbe::hotkeys_ready(app()));
  // Letting go of one is not enough; only a poll with none held re-arms.
  poll({kCtrl, kAlt, kS});
  EXPECT_FALSE(active());
  poll({});
  poll({kCtrl, kAlt, kS});
  EXPECT_TRUE(active());
}

TEST_F(ShortcutTest, EmergencyStopActsArmedOrNotAndWinsOverOthers) {
  poll({});
  app().session().start_pickup(rig.game.target(), Json(8.0));
  poll({kCtrl, kAlt, kX, kS});
  EXPECT_FALSE(active());
  EXPECT_THAT(app().hint().get(), ::testing::StartsWith("Stopped by user."));
  EXPECT_TRUE(AppProbe::hotkeys_ready(app()));
  // Disarmed, it still stops, on every poll while it is held.
  poll({});
  AppProbe::hotkeys_ready(app()) = false;
  app().session().start_pickup(rig.game.target(), Json(8.0));
  poll({kCtrl, kAlt, kX});
  EXPECT_FALSE(active());
  app().hint().set("other");
  poll({kCtrl, kAlt, kX});
  EXPECT_THAT(app().hint().get(), ::testing::StartsWith("Stopped by user."));
  EXPECT_FALSE(AppProbe::hotkeys_ready(app()));
}

TEST_F(ShortcutTest, ExtraModifiersAndADisabledPickup) {
  poll({});
  // Start/stop fires with Shift held too; close & reopen does not.
  poll({kCtrl, kAlt, kShift, kR});
  EXPECT_EQ(app().hint().get(), "Stopped");
  poll({kCtrl, kAlt, kShift, kS});
  EXPECT_TRUE(active());
  poll({});
  app().run().stop();
  // Without a pickup shortcut its keys neither fire nor count as a second
  // shortcut.
  AppProbe::pickup_hotkey(app()).reset();
  poll({kAlt, kB});
  EXPECT_FALSE(active());
  poll({kCtrl, kAlt, kS, kB});
  EXPECT_TRUE(active());
  EXPECT_FALSE(app().session().pickup_mode());
  app().run().stop();
  poll({});
  AppProbe::pickup_hotkey(app()) = settings::parse_hotkey("Alt+B");
  poll({kAlt, kB});
  EXPECT_TRUE(active());
  EXPECT_TRUE(app().session().pickup_mode());
}

TEST_F(ShortcutTest, WhatEachShortcutDoesToARunOrCountdown) {
  poll({});
  // Pickup during a permit run: a message, the run goes on.
  app().session().start(rig.game.target(), Json("3"), Json("20"));
  poll({kAlt, kB});
  EXPECT_TRUE(active());
  EXPECT_EQ(app().hint().get(), kStopBeforePickup);
  poll({});
  // Close & reopen during it: a message, the run goes on.
  poll({kCtrl, kAlt, kR});
  EXPECT_TRUE(active());
  EXPECT_EQ(app().hint().get(), kReopenWhileBusy);
  poll({});
  // The relisting loop stops it; pressed again, it arms its countdown.
  poll({kCtrl, kAlt, kL});
  EXPECT_FALSE(active());
  poll({});
  poll({kCtrl, kAlt, kL});
  EXPECT_TRUE(app().run().counting_down()) << app().hint().get();
  EXPECT_EQ(app().hint().get(), countdown_text(ArmKind::loop_start, 5));
  poll({});
  // Start/stop during the countdown cancels it and starts nothing.
  poll({kCtrl, kAlt, kS});
  EXPECT_FALSE(app().run().counting_down());
  EXPECT_FALSE(active());
  poll({});
  // Pickup toggles its own run.
  poll({kAlt, kB});
  EXPECT_TRUE(app().session().pickup_mode() && active());
  poll({});
  poll({kAlt, kB});
  EXPECT_FALSE(active());
  poll({});
  // Close & reopen with nothing running arms with no countdown: the run
  // starts (or, as here without the own store, fails) within the poll.
  poll({kCtrl, kAlt, kR});
  EXPECT_EQ(app().hint().get(), recognition::kNoUniqueOwnerStore);
  EXPECT_TRUE(rig.records("start").empty());
}

TEST_F(ShortcutTest, NeedsAPermitAndTheGameInFront) {
  poll({});
  const auto target = app().calibration().target();
  AppProbe::target(app()).reset();
  poll({kCtrl, kAlt, kR});
  EXPECT_EQ(app().hint().get(), kReopenNeedsPermit);
  poll({});
  poll({kCtrl, kAlt, kL});
  EXPECT_EQ(app().hint().get(), kLoopNeedsPermit);
  poll({});
  AppProbe::target(app()) = target;
  rig.own_window_in_front();
  poll({kCtrl, kAlt, kR});
  EXPECT_EQ(app().hint().get(), kReopenNeedsFocus);
  poll({});
  poll({kCtrl, kAlt, kL});
  EXPECT_EQ(app().hint().get(), kLoopNeedsFocus);
  poll({});
  // Start/stop goes straight to the start, which refuses on its own.
  poll({kCtrl, kAlt, kS});
  EXPECT_EQ(app().hint().get(), sessions::kFocusGame);
  EXPECT_FALSE(app().run().counting_down());
  EXPECT_FALSE(active());
}

TEST_F(ShortcutTest, TheRecorderOpenKeepsThePollLoopFromPolling) {
  poll({});
  AppProbe::recording_shortcut(app()) = true;
  rig.hold({kCtrl, kAlt, kS});
  rig.advance(100);
  EXPECT_FALSE(active());
  EXPECT_FALSE(AppProbe::previous_toggle(app()));
  AppProbe::recording_shortcut(app()) = false;
  rig.advance(20);
  EXPECT_TRUE(active());
}

}  // namespace
}  // namespace corv::app

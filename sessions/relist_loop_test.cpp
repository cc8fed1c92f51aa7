#include "sessions/relist_loop.h"

#include <gtest/gtest.h>

#include <string>

#include "core/errors.h"
#include "sessions/click_session.h"
#include "sessions/desktop_testing.h"
#include "sessions/practice/game.h"
#include "testkit/session_probe.h"

namespace corv::sessions {
namespace {

using sessions::practice::Game;
using testkit::SessionProbe;

struct Probe {
  Game game;
  ClickSession session{game.desktop(), game.clock().fn()};
  std::unique_ptr<RelistLoop> loop;
  Probe() {
    auto config = game.loop_settings("5", "1000");
    session.start(game.target(), 10.0, 120.0);
    loop = std::make_unique<RelistLoop>(session, config);
  }
};

TEST(RelistLoopTest, ConstructionKeepsItsOwnValidatedCopy) {
  Game game;
  auto config = game.loop_settings("5", "1000");
  ClickSession session(game.desktop(), game.clock().fn());
  session.start(game.target(), 10.0, 120.0);
  RelistLoop loop(session, config);
  EXPECT_EQ(loop.stage(), RelistStage::capture);
  EXPECT_EQ(SessionProbe::next(loop), 0);
  EXPECT_EQ(loop.cycles(), 0);
  EXPECT_FALSE(SessionProbe::selecting(loop));
  config.quantity = "7";
  EXPECT_EQ(loop.config().quantity, "5");
  // Incomplete settings fail with the validator's text.
  config.quantity = "5";
  config.sale_reference.reset();
  EXPECT_THROW(RelistLoop(session, config), ValueError);
}

TEST(RelistLoopTest, AdvanceSetsBothDueTimes) {
  Probe p;
  p.game.clock().set(10.0);
  SessionProbe::hits(*p.loop) = 3;
  SessionProbe::advance(*p.loop, RelistStage::item_second, 0.02);
  EXPECT_DOUBLE_EQ(SessionProbe::next(*p.loop), 10.02);
  EXPECT_DOUBLE_EQ(SessionProbe::deadline(*p.loop), 13.0);
  EXPECT_EQ(SessionProbe::hits(*p.loop), 0);
  SessionProbe::advance(*p.loop, RelistStage::opened, 0.04, 5);
  EXPECT_DOUBLE_EQ(SessionProbe::deadline(*p.loop), 15.0);
}

TEST(RelistLoopTest, ItemMatchesWithinTwelvePerChannelOnNinetyNinePercent) {
  struct Case {
    int changed;
    int delta;
    bool match;
  } cases[] = {{4, 13, true}, {5, 13, false}, {400, 12, true}};
  for (const auto& c : cases) {
    Probe p;
    p.game.select_cash(false);
    auto& image = p.game.world().find(Game::kWindowId)->image;
    auto item = p.game.item();
    int left = item.x - 10 - p.game.options().left, top = item.y - 10 - p.game.options().top;
    for (int i = 0; i < c.changed; ++i) {
      int x = left + i % 20, y = top + i / 20;
      auto px = image.at(x, y);
      image.set(x, y, {px.r > 128 ? px.r - c.delta : px.r + c.delta, px.g, px.b});
    }
    EXPECT_EQ(p.loop->matches(settings::LoopKey::item), c.match) << c.changed << " " << c.delta;
  }
}

TEST(RelistLoopTest, DisabledOpenIsAMidGreyBelowThePoint) {
  Probe p;
  struct Case {
    desktop::Rgb colour;
    bool grey;
  } cases[] = {{{110, 110, 110}, true},  {{230, 230, 230}, true}, {{109, 120, 120}, false},
               {{231, 220, 220}, false}, {{120, 130, 139}, true}, {{120, 130, 140}, false}};
  auto open = p.game.open_store();
  int x = open.x - p.game.options().left, y = open.y - p.game.options().top + 7;
  for (const auto& c : cases) {
    sessions::practice::Canvas canvas(p.game.options().width, p.game.options().height);
    canvas.set(x, y, c.colour);
    EXPECT_EQ(p.loop->disabled_open(canvas.frame()), c.grey);
  }
  // Below the frame's bottom edge reads black.
  sessions::practice::Canvas small(x + 1, y);
  EXPECT_FALSE(p.loop->disabled_open(small.frame()));
}

TEST(RelistLoopTest, OwnerAllowsTwentyPixelsSidewaysAndNeedsOpenBetweenLabelAndButton) {
  Probe p;
  const int base_left = 300, base_top = 690;  // where the game draws Close Store
  struct Case {
    int dx, dy;
    bool ok;
  } cases[] = {{20, 0, true}, {-20, 0, true}, {21, 0, false}, {-21, 0, false}, {0, 29, false}};
  for (const auto& c : cases) {
    sessions::practice::Canvas canvas(p.game.options().width, p.game.options().height);
    sessions::practice::draw_owner_store(canvas, base_left + c.dx, base_top + c.dy, 1.0);
    if (c.ok) {
      EXPECT_NO_THROW(p.loop->owner(canvas.frame())) << c.dx << "," << c.dy;
    } else {
      try {
        p.loop->owner(canvas.frame());
        ADD_FAILURE() << c.dx << "," << c.dy;
      } catch (const ValueError& e) {
        EXPECT_EQ(std::string(e.what()), kLoopOwnerMoved);
      }
    }
  }
}

TEST(RelistLoopTest, SaleGuardAnswersFalseInsteadOfRaising) {
  Probe p;
  p.game.show_store(false);
  p.game.show_overlay(sessions::practice::Overlay::sale);
  auto& sale_points = SessionProbe::sale_points(*p.loop);
  sale_points = p.loop->sale();
  auto q = sale_points->quantity;
  EXPECT_EQ(q.x - p.game.options().left, 936);  // screen point: frame point + window corner
  EXPECT_TRUE(p.loop->sale_guard());
  p.game.world().mac_down = {59};  // Ctrl
  EXPECT_FALSE(p.loop->sale_guard());
  SessionProbe::selecting(*p.loop) = true;
  EXPECT_TRUE(p.loop->sale_guard());
  p.game.world().mac_down = {58};  // Alt
  EXPECT_FALSE(p.loop->sale_guard());
  p.game.world().mac_down.clear();
  sale_points->quantity.x += 1;  // the dialog moved by a pixel
  EXPECT_FALSE(p.loop->sale_guard());
  p.game.show_overlay(sessions::practice::Overlay::none);
  EXPECT_FALSE(p.loop->sale_guard());
  EXPECT_FALSE(p.loop->open_guard());
}

TEST(RelistLoopTest, ClickRefusesACoveredControl) {
  Probe p;
  desktop::sim::Window cover;
  cover.id = 99;
  cover.pid = 990;
  cover.x = p.game.etc_tab().x - 5;
  cover.y = p.game.etc_tab().y - 5;
  cover.width = 10;
  cover.height = 10;
  cover.layer = 3;
  p.game.world().windows.insert(p.game.world().windows.begin(), cover);
  auto sent = p.game.inputs().size();
  try {
    p.loop->click(settings::LoopKey::etc);
    FAIL();
  } catch (const ValueError& e) {
    EXPECT_EQ(std::string(e.what()), kLoopControlCovered);
  }
  EXPECT_EQ(p.game.inputs().size(), sent);
}

}  // namespace
}  // namespace corv::sessions

// The practice game's market: the place taken after each close, and buyers
// who empty an open store. Driven through the world's input log, as the
// program's desktop drives it.
#include "sessions/practice/game.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "recognition/sale_dialog.h"
#include "recognition/shop_dialog.h"

namespace corv::sessions::practice {
namespace {

void click(Game& g, Point p, int count = 1) {
  desktop::sim::Event e;
  e.kind = "mouse_down";
  e.x = p.x;
  e.y = p.y;
  e.count = count;
  g.world().log(e);
}

void enter(Game& g) {
  desktop::sim::Event e;
  e.kind = "key_down";
  e.code = desktop::macos::kMacReturn;
  g.world().log(e);
}

// Double-clicks the permit and submits the name; a popup is dismissed.
// Answers whether the store opened.
bool try_name(Game& g) {
  click(g, g.permit(), 2);
  EXPECT_EQ(g.overlay(), Overlay::name);
  enter(g);
  if (g.overlay() == Overlay::popup) {
    enter(g);
    return false;
  }
  return g.store();
}

// Names until the store is there; answers how many names were refused.
int refusals_until_store(Game& g) {
  int refused = 0;
  while (!try_name(g) && refused < 10) ++refused;
  return refused;
}

void close_store(Game& g) {
  click(g, g.owner_points().button);
  ASSERT_EQ(g.overlay(), Overlay::close_confirm);
  const recognition::DialogKind close_kind[] = {recognition::DialogKind::close};
  const Point ok = recognition::detect_shop_dialog(g.desktop().frame(g.identity()), close_kind).ok;
  click(g, {ok.x + g.options().left, ok.y + g.options().top});
  ASSERT_FALSE(g.store());
}

// With the store shown: the Etc tab and the item's double-click.
void open_sale(Game& g) {
  click(g, g.etc_tab());
  click(g, g.item(), 2);
  ASSERT_EQ(g.overlay(), Overlay::sale);
}

// Lists the item and opens the store, as the relisting loop does.
void list_and_open(Game& g) {
  ASSERT_NO_FATAL_FAILURE(open_sale(g));
  const auto sale = recognition::detect_sale_dialog(g.desktop().frame(g.identity()));
  click(g, {sale.ok.x + g.options().left, sale.ok.y + g.options().top});
  click(g, g.cash_tab());
  click(g, g.open_store());
  click(g, g.open_confirm_ok());
  ASSERT_TRUE(g.store_open());
}

TEST(PracticeGame, ThePlaceIsTakenAfterEveryClose) {
  // The table holds the options' numbers rather than GameOptions: GCC 12 at
  // -O3 takes the clock function of options brace-initialised in a table for
  // maybe uninitialised when the table goes.
  struct Case {
    const char* name;
    int failures;
    int place_taken;
    std::function<void(Game&)> before;  // switches flipped before the first name
    std::vector<int> refused;           // per store taken: at the start, then after each close
  };
  const Case cases[] = {
      {"off by default", 0, 0, nullptr, {0, 0, 0}},
      {"the first try after each close", 0, 1, nullptr, {0, 1, 1}},
      {"two tries after each close", 0, 2, nullptr, {0, 2, 2}},
      {"switched on without a count: from the next try", 0, 0, [](Game& g) { g.set_place_taken(true); }, {1, 1, 1}},
      {"switched off", 0, 2, [](Game& g) { g.set_place_taken(false); }, {0, 0, 0}},
      {"one-off failures come first", 2, 1, nullptr, {2, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameOptions options;
    options.failures = c.failures;
    options.place_taken = c.place_taken;
    Game game(options);
    if (c.before) c.before(game);
    std::vector<int> refused;
    for (std::size_t i = 0; i < c.refused.size(); ++i) {
      if (i > 0) {
        ASSERT_NO_FATAL_FAILURE(close_store(game));
      }
      refused.push_back(refusals_until_store(game));
    }
    EXPECT_EQ(refused, c.refused);
    EXPECT_EQ(game.place_taken(), c.refused.back() > 0);
  }
}

void type(Game& g, const std::string& text) {
  desktop::sim::Event e;
  e.kind = "key_down";
  e.code = desktop::macos::kMacTypingKey;
  e.text = std::u16string(text.begin(), text.end());
  g.world().log(e);
}

TEST(PracticeGame, AClickAnywhereInsideAFieldTypesIntoIt) {
  struct Case {
    const char* where;
    double across;  // of the field's width, from its first column to its last
    int beyond;     // pixels further right
    bool inside;
  };
  const Case cases[] = {
      {"left end", 0, 0, true},           {"middle", 0.5, 0, true}, {"right end", 1, 0, true},
      {"past its right end", 1, 3, false}, {"left of it", 0, -3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    Game game;
    ASSERT_EQ(refusals_until_store(game), 0);
    ASSERT_NO_FATAL_FAILURE(open_sale(game));
    const auto at = [&](const recognition::PanelBox& field) {
      const int x = field.left + static_cast<int>(std::lround(c.across * (field.width - 1))) + c.beyond;
      return Point{x, field.top + field.height / 2};
    };
    click(game, at(game.quantity_field()));
    type(game, "12");
    click(game, at(game.price_field()));
    type(game, "3400");
    EXPECT_EQ(game.quantity(), c.inside ? "12" : "");
    EXPECT_EQ(game.price(), c.inside ? "3400" : "");
  }
}

TEST(PracticeGame, CancelClosesToSellAndTheOpeningConfirmationUnchanged) {
  Game game;
  ASSERT_EQ(refusals_until_store(game), 0);
  ASSERT_NO_FATAL_FAILURE(open_sale(game));
  const recognition::PanelBox field = game.quantity_field();
  click(game, {field.left + field.width / 2, field.top + field.height / 2});
  type(game, "7");
  ASSERT_EQ(game.quantity(), "7");
  click(game, game.sale_cancel());
  EXPECT_EQ(game.overlay(), Overlay::none);
  EXPECT_EQ(game.listings(), 0);
  // Nothing listed: Open Store does nothing, and the item opens TO SELL
  // again with empty fields.
  click(game, game.cash_tab());
  click(game, game.open_store());
  EXPECT_EQ(game.overlay(), Overlay::none);
  ASSERT_NO_FATAL_FAILURE(open_sale(game));
  EXPECT_EQ(game.quantity(), "");
  type(game, "5");  // no field clicked yet: nothing typed
  EXPECT_EQ(game.quantity(), "");

  // Listed, the opening confirmation's Cancel leaves the store closed and
  // asks again at the next Open Store.
  const auto sale = recognition::detect_sale_dialog(game.desktop().frame(game.identity()));
  click(game, {sale.ok.x + game.options().left, sale.ok.y + game.options().top});
  ASSERT_EQ(game.listings(), 1);
  click(game, game.cash_tab());
  click(game, game.open_store());
  ASSERT_EQ(game.overlay(), Overlay::open_confirm);
  click(game, game.open_confirm_cancel());
  EXPECT_EQ(game.overlay(), Overlay::none);
  EXPECT_FALSE(game.store_open());
  EXPECT_EQ(game.stores_opened(), 0);
  click(game, game.open_store());
  ASSERT_EQ(game.overlay(), Overlay::open_confirm);
  click(game, game.open_confirm_ok());
  EXPECT_TRUE(game.store_open());
}

TEST(PracticeGame, PressesOfThePickupKeyShowUnderTheInventory) {
  Game game;
  Game fresh;
  const auto same_screen = [&] {
    for (int y = 250; y < 320; ++y) {
      for (int x = 1050; x < 1350; ++x) {
        if (game.world().screen_pixel(x, y) != fresh.world().screen_pixel(x, y)) return false;
      }
    }
    return true;
  };
  ASSERT_TRUE(same_screen());
  const desktop::InputGuard go_on = [] { return true; };
  for (int i = 0; i < 3; ++i) {
    game.desktop().pickup_key(true, game.identity(), go_on);
    game.desktop().pickup_key(false, game.identity(), go_on);
  }
  EXPECT_EQ(game.pickups(), 3);
  EXPECT_FALSE(same_screen());
  game.reset();
  EXPECT_EQ(game.pickups(), 0);
  EXPECT_TRUE(same_screen());
}

TEST(PracticeGame, BuyersEmptyAnOpenStoreAfterAVariedWait) {
  struct Case {
    const char* name;
    bool buyers;  // from the start, coming within 5 to 15 seconds
    std::function<void(Game&)> after_open;
    bool sells;
  };
  const Case cases[] = {
      {"no buyers by default", false, nullptr, false},
      {"buyers", true, nullptr, true},
      {"switched on while open, without a wait of its own", false, [](Game& g) { g.set_buyers(true); }, true},
      {"switched off while open", true, [](Game& g) { g.set_buyers(false); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameOptions options;
    if (c.buyers) {
      options.buyers_min = 5;
      options.buyers_max = 15;
    }
    Game game(options);
    ASSERT_EQ(refusals_until_store(game), 0);
    ASSERT_NO_FATAL_FAILURE(list_and_open(game));
    const double opened = game.clock().now();
    if (c.after_open) c.after_open(game);
    ASSERT_EQ(game.sale_due().has_value(), c.sells);
    if (!c.sells) {
      game.clock().advance(3600);
      game.pass_time();
      EXPECT_TRUE(game.store_open());
      continue;
    }
    const double due = *game.sale_due();
    EXPECT_GE(due, opened + kPracticeBuyersMin);
    EXPECT_LE(due, opened + kPracticeBuyersMax);
    game.clock().set(due - 0.01);
    game.pass_time();
    EXPECT_TRUE(game.store_open());
    // Any input or capture lets the time pass too.
    game.clock().set(due);
    (void)game.desktop().patch(game.permit());
    EXPECT_FALSE(game.store());
    EXPECT_FALSE(game.sale_due());
  }
}

TEST(PracticeGame, WaitsVaryAndAStoreWithoutAListingNeverSells) {
  GameOptions o;
  o.buyers_min = 1;
  o.buyers_max = 2;
  Game game(o);
  std::vector<double> waits;
  for (int cycle = 0; cycle < 4; ++cycle) {
    ASSERT_EQ(refusals_until_store(game), 0);
    ASSERT_NO_FATAL_FAILURE(list_and_open(game));
    waits.push_back(*game.sale_due() - game.clock().now());
    EXPECT_GE(waits.back(), 1);
    EXPECT_LE(waits.back(), 2);
    game.clock().advance(2);
    game.pass_time();
    ASSERT_FALSE(game.store());
  }
  EXPECT_NE(waits[0], waits[1]);

  game.show_store(true);  // open, but nothing listed
  EXPECT_FALSE(game.sale_due());
}

TEST(PracticeGame, ResetStartsTheGameAgainWithItsSwitches) {
  GameOptions o;
  o.place_taken = 1;
  o.buyers_max = 10;
  Game game(o);
  ASSERT_EQ(refusals_until_store(game), 0);
  ASSERT_NO_FATAL_FAILURE(list_and_open(game));
  ASSERT_NO_FATAL_FAILURE(close_store(game));
  game.show_overlay(Overlay::name);
  game.reset();
  EXPECT_EQ(game.overlay(), Overlay::none);
  EXPECT_FALSE(game.store());
  EXPECT_TRUE(game.cash_selected());
  EXPECT_FALSE(game.sale_due());
  EXPECT_TRUE(game.buyers());
  // As at the start: the place is free until the next close.
  EXPECT_TRUE(game.place_taken());
  EXPECT_EQ(refusals_until_store(game), 0);
  // The whole screen is the new game's.
  Game fresh;
  fresh.show_store(false);
  for (int y = 0; y < 900; y += 7) {
    for (int x = 0; x < 1500; x += 7) ASSERT_EQ(game.world().screen_pixel(x, y), fresh.world().screen_pixel(x, y));
  }
}

}  // namespace
}  // namespace corv::sessions::practice

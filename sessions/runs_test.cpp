// Whole runs over the simulated game: the real MacDesktop, the real
// detectors and the scene kit's drawings, with nothing mocked in between.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "sessions/auto_name.h"
#include "sessions/auto_retry.h"
#include "sessions/click_session.h"
#include "sessions/close_reopen.h"
#include "sessions/practice/game.h"
#include "sessions/relist_loop.h"

namespace corv::sessions {
namespace {

using sessions::practice::Game;
using sessions::practice::GameOptions;
using sessions::practice::Overlay;

// How the dialog handlers of a run are made; the poll interval is the name
// handler's.
struct Handlers {
  settings::Confirm confirm = settings::Confirm::mouse;
  RetryLimit limit = RetryLimit::limited;
  double poll_interval = 0.02;
};

struct GameRun {
  Game game;
  ClickSession session;
  std::vector<std::string> stops;

  explicit GameRun(GameOptions options = {}) : game(options), session(game.desktop(), game.clock().fn()) {
    session.set_stop_hook([this](const std::string& r) { stops.push_back(r); });
  }

  // Attached after the start, as run control does.
  void with_handlers(Handlers options = {}) {
    auto name = std::make_unique<AutoName>(game.desktop(), game.target(), game.name_calibration(), "My Shop",
                                           session.stop_keys(), game.clock().fn(), NameInput::submit, options.confirm);
    name->set_poll_interval(options.poll_interval);
    session.attach_name(std::move(name));
    session.attach_retry(std::make_unique<AutoRetry>(game.desktop(), game.target(), game.popup_calibration(),
                                                     session.stop_keys(), game.clock().fn(), options.limit,
                                                     options.confirm));
  }

  // The poll loop: a tick every 5 ms until the run stops or `until` holds.
  template <class Pred>
  void tick_until(Pred until, double limit = 30) {
    double end = game.clock().now() + limit;
    while (session.active() && !until() && game.clock().now() < end) {
      session.tick();
      game.clock().advance(0.005);
    }
  }
  void tick_out(double limit = 30) {
    tick_until([] { return false; }, limit);
  }

  std::size_t input_count() const { return game.inputs().size(); }

  // Built before the run starts, as run control does, from the own store on screen.
  std::unique_ptr<CloseReopen> reopen_handler() {
    return std::make_unique<CloseReopen>(game.desktop(), game.target(), game.owner_points(), session.stop_keys(),
                                         game.clock().fn());
  }
};

int count_of(const std::vector<std::string>& lines, const std::string& prefix) {
  return static_cast<int>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

TEST(RunsTest, TakesAPlaceNamesTheStoreAndSeesItOpen) {
  for (settings::Confirm confirm : {settings::Confirm::mouse, settings::Confirm::enter}) {
    const bool use_enter = confirm == settings::Confirm::enter;
    GameRun run({.permit_misses = 3});
    run.session.start(run.game.target(), 10.0, 60.0);
    run.with_handlers({.confirm = confirm});
    run.tick_out();
    EXPECT_EQ(run.session.reason(), kOwnStoreSeen) << use_enter;
    EXPECT_EQ(run.game.typed_name(), "My Shop");
    EXPECT_TRUE(run.game.store());
    // Four double-clicks on the permit: three missed, the fourth opened setup.
    EXPECT_EQ(count_of(run.game.inputs(), "click 1040,170 2"), 4);
    EXPECT_EQ(count_of(run.game.inputs(), "enter"), use_enter ? 1 : 0);
    EXPECT_EQ(run.stops, (std::vector<std::string>{std::string(kOwnStoreSeen)}));
  }
}

TEST(RunsTest, FailurePopupIsDismissedAndThePlaceTakenOnTheNextTry) {
  GameRun run({.failures = 2});
  run.session.start(run.game.target(), 10.0, 60.0);
  run.with_handlers();
  run.tick_out();
  EXPECT_EQ(run.session.reason(), kOwnStoreSeen);
  EXPECT_EQ(run.game.popups_shown(), 2);
  EXPECT_EQ(run.session.auto_retry()->retries(), 2);
}

TEST(RunsTest, CloseAndReopenTakesThePlaceAgainAtOnce) {
  GameRun run;
  run.game.show_store(true);
  auto reopen = run.reopen_handler();
  run.session.start(run.game.target(), 10.0, 60.0);
  run.with_handlers({.limit = RetryLimit::unlimited, .poll_interval = 0.01});
  run.session.set_until_success(true);
  run.session.attach_reopen(std::move(reopen));
  run.tick_out();
  EXPECT_EQ(run.session.reason(), kOwnStoreSeen);
  auto timings = run.session.restock_timings();
  std::vector<std::string> names;
  for (const auto& t : timings) names.push_back(t.first);
  EXPECT_EQ(names, (std::vector<std::string>{"closed_seen", "first_permit", "first_pair_complete",
                                             "first_name_submitted", "last_name_submitted", "store_verified"}));
  // The first permit click went out in the tick that saw the store closed.
  ASSERT_EQ(timings.size(), 6u);
  EXPECT_EQ(timings[0].second, timings[1].second);
}

TEST(RunsTest, CloseAndReopenStopsWithoutClickingWhenTheStoreChanged) {
  GameRun run;
  run.game.show_store(true);
  auto reopen = run.reopen_handler();
  run.session.start(run.game.target(), 10.0, 60.0);
  run.session.attach_reopen(std::move(reopen));
  run.game.sell_out();
  run.tick_out();
  EXPECT_EQ(run.session.reason(), kReopenControlsChanged);
  EXPECT_TRUE(run.game.inputs().empty());
}

TEST(RunsTest, CloseAndReopenGivesUpWhenNoConfirmationShows) {
  GameRun run;
  run.game.show_store(true);
  auto reopen = run.reopen_handler();
  run.session.start(run.game.target(), 10.0, 60.0);
  run.session.attach_reopen(std::move(reopen));
  run.session.tick();  // Close Store clicked
  ASSERT_EQ(run.game.overlay(), Overlay::close_confirm);
  run.game.show_overlay(Overlay::none);  // the game never asks
  auto sent = run.input_count();
  run.tick_out();
  EXPECT_EQ(run.session.reason(), kReopenNotRecognized);
  EXPECT_EQ(run.input_count(), sent);
}

TEST(RunsTest, CloseAndReopenStopsWithoutOkWhenTheConfirmationChanges) {
  GameRun run;
  run.game.show_store(true);
  auto reopen = run.reopen_handler();
  run.session.start(run.game.target(), 10.0, 60.0);
  run.session.attach_reopen(std::move(reopen));
  run.tick_until([&] { return run.session.reopen() && run.session.reopen()->confirm_header().has_value(); });
  ASSERT_TRUE(run.session.active()) << run.session.reason();
  run.game.show_overlay(Overlay::popup);  // another message where the confirmation was
  auto sent = run.input_count();
  run.tick_out();
  EXPECT_EQ(run.session.reason(), kReopenChanged);
  EXPECT_EQ(run.input_count(), sent);
}

TEST(RunsTest, CloseAndReopenStopsWhenTheStoreStaysVisible) {
  GameRun run;
  run.game.show_store(true);
  auto reopen = run.reopen_handler();
  run.session.start(run.game.target(), 10.0, 60.0);
  run.session.attach_reopen(std::move(reopen));
  run.tick_until([&] { return run.session.reopen() && run.session.reopen()->stage() == ReopenStage::closed; });
  ASSERT_TRUE(run.session.active()) << run.session.reason();
  run.game.show_store(true);  // the store window does not go
  auto sent = run.input_count();
  run.tick_out();
  EXPECT_EQ(run.session.reason(), kReopenNotClosed);
  EXPECT_EQ(run.input_count(), sent);
}

struct LoopRun : GameRun {
  explicit LoopRun(GameOptions options = {}) : GameRun(options) {}
  // `configure` may change the captured settings before the loop is built.
  void start(const std::function<void(settings::LoopSettings&)>& configure = {}) {
    auto config = game.loop_settings("5", "1000");
    if (configure) configure(config);
    session.start(game.target(), 10.0, 120.0);
    with_handlers();
    attached = &session.attach_loop(config);
  }
  RelistLoop& loop() { return *attached; }
  RelistLoop* attached = nullptr;
};

TEST(RunsTest, RelistingLoopListsOpensWatchesAndStartsOverAfterASellOut) {
  for (bool confirm : {true, false}) {
    LoopRun run({.confirm_open = confirm});
    run.start();
    for (int cycle = 1; cycle <= 2; ++cycle) {
      run.tick_until([&] { return run.loop().stage() == RelistStage::watch; });
      ASSERT_EQ(run.loop().stage(), RelistStage::watch) << run.session.reason();
      EXPECT_EQ(run.loop().cycles(), cycle);
      EXPECT_TRUE(run.game.store_open());
      EXPECT_EQ(run.game.quantity(), "5");
      EXPECT_EQ(run.game.price(), "1000");
      // Watching sends nothing, for any length of time.
      auto sent = run.input_count();
      run.tick_until([] { return false; }, 4);
      EXPECT_EQ(run.input_count(), sent);
      EXPECT_EQ(run.session.reason(), "Relisting loop: watch | verified openings: " + std::to_string(cycle) + ".");
      run.game.sell_out();
      run.tick_until([&] { return run.loop().stage() == RelistStage::capture; });
      EXPECT_TRUE(run.session.restock_mode());
    }
    run.tick_until([&] { return run.loop().stage() == RelistStage::etc; });
    EXPECT_TRUE(run.session.active()) << run.session.reason();
    EXPECT_EQ(run.game.listings(), 2);
    EXPECT_EQ(run.game.stores_opened(), 2);
    EXPECT_EQ(count_of(run.game.inputs(), "ctrl+a"), 4);
  }
}

TEST(RunsTest, RelistingLoopStopsOnEachFailedCheckWithoutFurtherInput) {
  // A solid block that no typed field shows: a reference of other digits.
  std::string other_digits(2130, '0');
  for (int row = 0; row < 15; ++row) other_digits.replace(static_cast<std::size_t>(row * 142), 6, "111111");
  struct Case {
    const char* name;
    RelistStage stage;  // the stage the game is changed in
    std::string text;
    std::function<void(LoopRun&)> act;
    // A change of the captured settings before the loop is built.
    std::function<void(settings::LoopSettings&)> configure = {};
  } cases[] = {
      {"cover open", RelistStage::etc, std::string(kLoopAreaCovered),
       [](LoopRun& r) {
         desktop::sim::Window w;
         w.id = 99;
         w.pid = 990;
         auto p = r.game.open_store();
         w.x = p.x - 5;
         w.y = p.y - 5;
         w.width = w.height = 10;
         r.game.world().add_window(std::move(w));
       }},
      {"item gone", RelistStage::item, std::string(kLoopItemMissing), [](LoopRun& r) { r.game.remove_item(); }},
      {"item changed", RelistStage::item_second, std::string(kLoopItemChanged),
       [](LoopRun& r) { r.game.remove_item(); }},
      {"late click", RelistStage::item_second, std::string(kLoopLateClick),
       [](LoopRun& r) { r.game.clock().advance(0.3); }},
      {"sale closed", RelistStage::quantity, std::string(kLoopDialogChangedEntry),
       [](LoopRun& r) { r.game.show_overlay(Overlay::none); }},
      {"stop keys", RelistStage::price, std::string(kStoppedByUser),
       [](LoopRun& r) {
         r.game.world().vk_down = {17, 18, 88};
         r.game.world().mac_down = {59, 58, 7};
       }},
      {"modifier", RelistStage::price, std::string(kLoopModifiers), [](LoopRun& r) { r.game.world().mac_down = {56}; }},
      {"sale gone", RelistStage::sale_ok, std::string(kLoopSaleChanged),
       [](LoopRun& r) { r.game.show_overlay(Overlay::none); }},
      {"readback", RelistStage::sale_ok, std::string(kLoopReadback), [](LoopRun&) {},
       [&](settings::LoopSettings& config) { config.sale_reference->price_mask = other_digits; }},
      {"dialog after listing", RelistStage::listed, std::string(kLoopUnknownAfterListing),
       [](LoopRun& r) { r.game.show_overlay(Overlay::popup); }},
      {"cash never shown", RelistStage::cash, "Relisting step timed out: cash. Inspect the game before restarting.",
       [](LoopRun& r) { r.game.select_cash(false); }},
      {"open changed", RelistStage::cash, std::string(kLoopOpenChanged), [](LoopRun& r) { r.game.show_store(true); }},
      {"unknown dialog", RelistStage::watch, std::string(kLoopUnknownWatching),
       [](LoopRun& r) { r.game.show_overlay(Overlay::popup); }},
      {"setup back", RelistStage::watch, std::string(kLoopSetupVisible), [](LoopRun& r) { r.game.show_store(false); }},
      {"not cash", RelistStage::watch, std::string(kLoopNotVerified),
       [](LoopRun& r) {
         r.game.select_cash(false);
         r.game.sell_out();
       }},
  };
  for (const auto& c : cases) {
    LoopRun run;
    run.start(c.configure);
    run.tick_until([&] { return run.loop().stage() == c.stage; });
    ASSERT_EQ(run.loop().stage(), c.stage) << c.name << ": " << run.session.reason();
    c.act(run);
    auto sent = run.input_count();
    run.tick_out(10);
    EXPECT_FALSE(run.session.active()) << c.name;
    EXPECT_EQ(run.session.reason(), c.text) << c.name;
    EXPECT_EQ(run.input_count(), sent) << c.name;
    if (std::string(c.name) == "stop keys") {
      // Once the run has stopped, the loop refuses any further input.
      run.game.world().mac_down.clear();
      run.game.world().vk_down.clear();
      try {
        run.loop().safe();
        ADD_FAILURE();
      } catch (const ValueError& e) {
        EXPECT_EQ(std::string(e.what()), kLoopStoppedByUser);
      }
    }
  }
}

TEST(RunsTest, RelistingLoopBeginsOnlyFromTheStoreSetup) {
  LoopRun run;
  run.game.show_store(true);  // already open: Open Store greyed
  run.start();
  try {
    run.loop().begin();
    ADD_FAILURE();
  } catch (const ValueError& e) {
    EXPECT_EQ(std::string(e.what()), kLoopNotSetup);
  }
  EXPECT_EQ(run.loop().stage(), RelistStage::capture);
  EXPECT_TRUE(run.game.inputs().empty());
}

TEST(RunsTest, SellOutWithoutADialogHandlerStopsInsteadOfTakingAPlace) {
  for (bool drop_name : {true, false}) {
    LoopRun run;
    run.start();
    run.tick_until([&] { return run.loop().stage() == RelistStage::watch; });
    ASSERT_EQ(run.loop().stage(), RelistStage::watch) << run.session.reason();
    if (drop_name) {
      run.session.attach_name(nullptr);
    } else {
      run.session.attach_retry(nullptr);
    }
    run.game.sell_out();
    auto sent = run.input_count();
    run.tick_out(5);
    EXPECT_EQ(run.session.reason(), kLoopNeedsHandlers) << drop_name;
    EXPECT_EQ(run.input_count(), sent) << drop_name;
  }
}

TEST(RunsTest, SellOutTakesAPlaceAtOnceEvenPastTheTimeLimit) {
  LoopRun run;
  run.start();
  run.tick_until([&] { return run.loop().stage() == RelistStage::watch; });
  ASSERT_EQ(run.loop().stage(), RelistStage::watch) << run.session.reason();
  run.game.clock().advance(121);  // the limit has passed while the loop worked
  run.game.sell_out();
  run.tick_until([&] { return run.loop().stage() == RelistStage::capture; });
  ASSERT_TRUE(run.session.active()) << run.session.reason();
  // The tick that saw the store gone sent the first permit click, at the restock rate.
  EXPECT_EQ(run.game.inputs().back(), "click 1040,170 1");
  EXPECT_EQ(run.session.current_rate(), 20);
  EXPECT_TRUE(run.session.awaiting_second_click());
  run.session.tick();
  EXPECT_EQ(run.session.reason(), kTimeLimit);
}

TEST(RunsTest, RelistingLoopNeedsTheCashTabAtTheStart) {
  GameRun run;
  auto config = run.game.loop_settings("5", "1000");
  run.game.select_cash(false);
  run.session.start(run.game.target(), 10.0, 120.0);
  try {
    run.session.attach_loop(config);
    FAIL();
  } catch (const ValueError& e) {
    EXPECT_EQ(std::string(e.what()), kLoopSelectCash);
  }
  EXPECT_EQ(run.session.loop(), nullptr);
}

TEST(RunsTest, RelistingStatusNamesTheFirstStageOfTheFirstCycle) {
  LoopRun run;
  run.start();
  run.tick_until([&] { return run.loop().stage() == RelistStage::item; });
  EXPECT_EQ(run.session.reason(), "Relisting loop: etc | verified openings: 0.");
}

}  // namespace
}  // namespace corv::sessions

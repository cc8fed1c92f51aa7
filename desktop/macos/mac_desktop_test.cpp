#include "desktop/macos/mac_desktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <exception>
#include <ostream>
#include <stdexcept>

#include "core/errors.h"
#include "core/numeric.h"
#include "desktop/null_desktop.h"
#include "desktop/sim/mac_sim.h"
#include "desktop/sim/manual_clock.h"
#include "testkit/errors.h"

namespace corv::desktop::macos {
namespace {

using sim::Event;
using sim::MacSim;
using sim::Window;
using sim::World;

constexpr std::uint64_t kCtrl = kCGEventFlagMaskControl;

Window win(std::int64_t id, std::int64_t pid, double x, double y, double w, double h, std::string title = {}) {
  Window out;
  out.id = id;
  out.pid = pid;
  out.x = x;
  out.y = y;
  out.width = w;
  out.height = h;
  out.title = std::move(title);
  return out;
}

// What the test sees of one posted input.
struct Posted {
  std::string kind;
  int code = 0;
  std::int64_t flags = 0;
  std::int64_t count = 0;
  friend bool operator==(const Posted&, const Posted&) = default;
};
std::ostream& operator<<(std::ostream& os, const Posted& p) {
  return os << p.kind << "(" << p.code << ", flags " << p.flags << ", count " << p.count << ")";
}

std::string error_text(const std::function<void()>& fn) {
  return testkit::error_text<std::exception>(fn, "(nothing raised)");
}

class MacDesktopTest : public ::testing::Test {
 protected:
  World world;
  std::shared_ptr<MacSim> system = std::make_shared<MacSim>(world);
  sim::ManualClock clock;
  MacDesktop desk{make_screen_frame, system, clock.fn()};
  const WindowIdentity game{10, 100};

  void SetUp() override {
    world.add_window(win(10, 100, 100, 50, 800, 600, "MapleStory"));
    world.bring_to_front(10);
  }

  // Mouse and key events that reached the system, plus cursor warps.
  std::vector<Posted> input() const {
    std::vector<Posted> out;
    for (const Event& e : world.events) {
      if (e.kind == "mouse_down" || e.kind == "mouse_up" || e.kind == "key_down" || e.kind == "key_up" ||
          e.kind == "warp") {
        out.push_back({e.kind, e.code, e.flags, e.count});
      }
    }
    return out;
  }
  std::vector<std::int64_t> click_states() const {
    std::vector<std::int64_t> out;
    for (const Event& e : world.events)
      if (e.kind == "mouse_down") out.push_back(e.count);
    return out;
  }
};

// ---- set-up and permissions -------------------------------------------------

TEST(MacDesktopLoad, WithoutFrameworksFailsWithTheSetupTextAndNestsTheCause) {
  set_mac_system_loader(nullptr);
  try {
    MacDesktop desk(make_screen_frame);
    FAIL() << "built without frameworks";
  } catch (const OsError& e) {
    EXPECT_STREQ(e.what(), "Run Start Corvelle.command to install the Mac dependencies.");
    EXPECT_THROW(std::rethrow_if_nested(e), OsError);
  }
}

TEST(MacDesktopLoad, InstalledSimulatedWorldServesAnAdapterBuiltWithoutASystem) {
  auto world = std::make_shared<World>();
  world->add_window(win(5, 50, 0, 0, 200, 100));
  sim::install_mac_sim(world);
  MacDesktop desk(make_screen_frame);
  set_mac_system_loader(nullptr);
  EXPECT_EQ(desk.identity(5), (WindowIdentity{5, 50}));
}

TEST_F(MacDesktopTest, PermissionTextNamesWhatIsMissingInOrder) {
  struct Case {
    bool accessibility, screen;
    const char* text;
  };
  const Case cases[] = {
      {false, true,
       "Enable Accessibility for your Corvelle/Terminal app in System Settings > Privacy & "
       "Security, then quit and reopen Corvelle."},
      {true, false,
       "Enable Screen Recording for your Corvelle/Terminal app in System Settings > Privacy & "
       "Security, then quit and reopen Corvelle."},
      {false, false,
       "Enable Accessibility, Screen Recording for your Corvelle/Terminal app in System Settings "
       "> Privacy & Security, then quit and reopen Corvelle."},
  };
  for (const Case& c : cases) {
    world.accessibility = c.accessibility;
    world.screen_recording = c.screen;
    EXPECT_EQ(desk.permissions(), std::make_pair(c.accessibility, c.screen));
    // Every operation that needs them fails the same way, and the adapter
    // never prompts by itself.
    for (auto op : std::vector<std::function<void()>>{
             [&] { desk.require_permissions(); }, [&] { desk.title(10); }, [&] { desk.activate(game); },
             [&] {
               desk.click({150, 100}, game);
             },
             [&] { desk.press_enter(game, {}); }, [&] { desk.region(0, 0, 0, 0); }, [&] { desk.frame(game); },
             [&] {
               desk.patch({200, 200});
             }}) {
      EXPECT_THROW(op(), OsError);
      EXPECT_EQ(error_text(op), c.text);
    }
  }
  EXPECT_EQ(world.accessibility_prompts, 0);
  EXPECT_EQ(world.screen_requests, 0);
  EXPECT_TRUE(input().empty());
}

TEST_F(MacDesktopTest, RequestPermissionsPromptsForBothAndReportsTheStateAfterwards) {
  world.accessibility = false;
  world.screen_recording = false;
  world.screen_request_grants = true;
  EXPECT_EQ(desk.request_permissions(), std::make_pair(false, true));
  EXPECT_EQ(world.accessibility_prompts, 1);
  EXPECT_EQ(world.screen_requests, 1);
}

TEST_F(MacDesktopTest, PermissionsHintCoversReadyMissingAndAdaptersThatCannotAsk) {
  EXPECT_EQ(mac_permissions_hint(desk), "Mac permissions ready.");
  world.accessibility = false;
  EXPECT_EQ(mac_permissions_hint(desk),
            "Allow Corvelle / Terminal in System Settings > Privacy & Security > Accessibility "
            "and Screen Recording, then reopen Corvelle.");
  NullDesktop other;
  EXPECT_EQ(mac_permissions_hint(other),
            "Open System Settings > Privacy & Security and allow Accessibility and Screen "
            "Recording for Corvelle / Terminal.");
}

// ---- window queries ----------------------------------------------------------

TEST_F(MacDesktopTest, ForegroundIsTheFrontApplicationsFirstOrdinaryVisibleWindow) {
  // The front process's panels above layer 0 and its transparent windows
  // do not count; its first ordinary window below them does.
  Window panel = win(21, 200, 0, 0, 50, 50);
  panel.layer = 3;
  Window clear = win(22, 200, 0, 0, 50, 50);
  clear.alpha = 0;
  world.windows.insert(world.windows.begin() + 1, {panel, clear, win(23, 200, 0, 0, 50, 50)});
  world.front_pid = 200;
  EXPECT_EQ(desk.foreground(), (WindowIdentity{23, 200}));

  world.windows.erase(world.windows.begin() + 3);  // only the panel and the clear one left
  EXPECT_EQ(desk.foreground(), std::nullopt);

  world.front_pid.reset();
  EXPECT_EQ(desk.foreground(), std::nullopt);

  // The assistant itself in front: a focus test against the game fails.
  world.add_window(win(30, 300, 0, 0, 400, 300, "Corvelle"));
  world.bring_to_front(30);
  EXPECT_EQ(desk.foreground(), (WindowIdentity{30, 300}));
  EXPECT_THROW(desk.press_enter(game, {}), OsError);
}

TEST_F(MacDesktopTest, OwnerUsesHalfOpenUnroundedBoundsAndCountsEveryVisibleLayer) {
  Window edge = win(40, 400, 10.5, 200.5, 20, 20);
  Window menu = win(41, 401, 0, 0, 2000, 60);
  menu.layer = 24;
  Window ghost = win(42, 402, 0, 0, 2000, 2000);
  ghost.alpha = 0;
  world.add_window(edge);
  world.add_window(menu);
  world.add_window(ghost);
  struct Case {
    Point at;
    std::optional<WindowIdentity> owner;
  };
  const Case cases[] = {
      {{10, 210}, std::nullopt},  // 10 < X = 10.5
      {{11, 210}, WindowIdentity{40, 400}},
      {{30, 210}, WindowIdentity{40, 400}},  // 30 < 30.5
      {{31, 210}, std::nullopt},             // x = X + Width is outside
      {{150, 59}, WindowIdentity{41, 401}},  // the menu bar covers the game
      {{150, 60}, WindowIdentity{10, 100}},
      {{899, 649}, WindowIdentity{10, 100}},
      {{20, 200}, std::nullopt},  // 200 < Y = 200.5
      {{20, 220}, WindowIdentity{40, 400}},
      {{900, 100}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(desk.owner(c.at), c.owner) << c.at.x << "," << c.at.y;
}

TEST_F(MacDesktopTest, RectRoundsEachBoundHalfEvenAndFailsForAWindowOffScreen) {
  struct Case {
    double x, y, w, h;
    WindowRect rect;
  };
  const Case cases[] = {
      {10.5, 11.5, 99.5, 100.5, {10, 12, 110, 112}},
      {-0.5, 2.5, 0.4, 3.5, {0, 2, 0, 6}},
  };
  for (const Case& c : cases) {
    Window* w = world.find(10);
    w->x = c.x, w->y = c.y, w->width = c.w, w->height = c.h;
    EXPECT_EQ(desk.rect(10), c.rect);
  }
  EXPECT_EQ(desk.identity(10), game);

  for (auto off : {&Window::minimized, &Window::hidden}) {
    world.find(10)->*off = true;
    EXPECT_EQ(desk.identity(10), std::nullopt);
    EXPECT_EQ(error_text([&] { desk.rect(10); }), "Captured game window closed. Capture the permit again.");
    EXPECT_THROW(desk.rect(10), OsError);
    world.find(10)->*off = false;
  }
  EXPECT_EQ(desk.title(10), "MapleStory");
  EXPECT_EQ(desk.title(99), "");
}

TEST_F(MacDesktopTest, CursorRoundsHalfEven) {
  struct Case {
    double x, y;
    Point at;
  };
  for (const Case& c : {Case{10.5, 11.5, {10, 12}}, Case{-1.5, 0.49, {-2, 0}}}) {
    world.cursor_x = c.x;
    world.cursor_y = c.y;
    EXPECT_EQ(desk.cursor(), c.at);
  }
  // Never fails: without an event to read, the origin stands in.
  world.failing.insert("CGEventCreate");
  EXPECT_EQ(desk.cursor(), (Point{0, 0}));
}

// Records with keys left out, as Core Graphics may hand them out.
class SparseSystem : public MacSim {
 public:
  using MacSim::MacSim;
  std::optional<std::vector<CGWindowInfo>> CGWindowListCopyWindowInfo(std::uint32_t o, std::uint32_t r) override {
    auto list = MacSim::CGWindowListCopyWindowInfo(o, r);
    for (auto& info : *list) {
      info.kCGWindowLayer.reset();
      info.kCGWindowAlpha.reset();
      info.kCGWindowName.reset();
      if (info.kCGWindowNumber == 51) info.kCGWindowBounds.reset();
      if (info.kCGWindowNumber == 52) info.kCGWindowOwnerPID.reset();
      if (info.kCGWindowNumber == 53) info.kCGWindowNumber.reset();
    }
    return list;
  }
};

TEST(MacDesktopRecords, MissingKeysTakeTheirDefaults) {
  World world;
  world.add_window(win(50, 500, 0, 0, 300, 300));
  world.add_window(win(51, 500, 0, 0, 300, 300));  // no bounds: contains nothing
  world.add_window(win(52, 501, 0, 0, 100, 100));  // owner unknown
  world.add_window(win(53, 502, 0, 0, 100, 100));  // no number
  world.front_pid = 500;
  MacDesktop desk(make_screen_frame, std::make_shared<SparseSystem>(world));
  // Layer taken as 0 and alpha as 1, so the first record of the process wins.
  EXPECT_EQ(desk.foreground(), (WindowIdentity{51, 500}));
  EXPECT_EQ(desk.title(50), "");
  EXPECT_EQ(desk.rect(51), (WindowRect{0, 0, 0, 0}));
  EXPECT_EQ(desk.identity(52), std::nullopt);
  // A window whose owner cannot be told still covers what is under it.
  EXPECT_EQ(desk.owner({50, 50}), std::nullopt);
  EXPECT_EQ(desk.owner({150, 150}), (WindowIdentity{50, 500}));
}

TEST_F(MacDesktopTest, PressedMapsVirtualKeysAndEitherModifierSide) {
  struct Case {
    int vk;
    std::uint16_t mac_down;
    bool pressed;
  };
  const Case cases[] = {
      {17, 62, true}, {17, 59, true}, {16, 60, true},  {16, 56, true},  {18, 61, true},
      {18, 58, true}, {65, 0, true},  {90, 6, true},   {48, 29, true},  {123, 111, true},
      {27, 53, true}, {32, 49, true}, {17, 56, false}, {65, 11, false}, {91, 55, false},
  };
  for (const Case& c : cases) {
    world.mac_down = {c.mac_down};
    world.accessibility = true;
    EXPECT_EQ(desk.pressed(c.vk), c.pressed) << c.vk;
    world.accessibility = false;
    EXPECT_FALSE(desk.pressed(c.vk)) << c.vk;
  }
}

TEST(MacKeyTables, NoCodeIsInBothTablesAndEveryShortcutKeyIsMapped) {
  for (const auto& m : MODIFIERS)
    for (auto [vk, mac] : KEYS) EXPECT_NE(vk, m.vk);
  std::vector<int> wanted{27, 32};
  for (int c = 'A'; c <= 'Z'; ++c) wanted.push_back(c);
  for (int c = '0'; c <= '9'; ++c) wanted.push_back(c);
  for (int c = 112; c <= 123; ++c) wanted.push_back(c);
  for (int vk : wanted) {
    EXPECT_EQ(std::count_if(KEYS.begin(), KEYS.end(), [vk](auto e) { return e.first == vk; }), 1) << vk;
  }
}

// ---- guard -----------------------------------------------------------------

TEST_F(MacDesktopTest, GuardChecksPermissionsThenFocusThenTheCallersCheck) {
  int asked = 0;
  struct Case {
    bool permitted, in_front;
    int check;  // 0 false, 1 true, 2 raises
    const char* text;
    int asked;
  };
  const std::string perm = permission_error_text(false, true);
  const Case cases[] = {
      {false, false, 1, perm.c_str(), 0}, {true, false, 2, kInputStopped, 0},     {true, true, 0, kInputStopped, 1},
      {true, true, 2, "own error", 1},    {true, true, 1, "(nothing raised)", 1},
  };
  for (const Case& c : cases) {
    asked = 0;
    world.accessibility = c.permitted;
    world.front_pid = c.in_front ? 100 : 999;
    InputGuard check = [&, mode = c.check] {
      ++asked;
      if (mode == 2) throw ValueError("own error");
      return mode == 1;
    };
    EXPECT_EQ(error_text([&] { desk.guard(game, check); }), c.text);
    EXPECT_EQ(asked, c.asked);
    // The same order holds for every guarded input, which then sends nothing.
    for (auto op : std::vector<std::function<void()>>{[&] { desk.type_text("ab", game, check); },
                                                      [&] { desk.press_enter(game, check); },
                                                      [&] {
                                                        desk.press_scans(std::array{29, 30}, game, check);
                                                      },
                                                      [&] { desk.pickup_key(true, game, check); }}) {
      if (c.check == 1) continue;
      EXPECT_EQ(error_text(op), c.text);
    }
  }
  EXPECT_TRUE(input().empty());
}

// ---- click -------------------------------------------------------------------

TEST_F(MacDesktopTest, ClickPostsWarpThenDownAndUpWithoutFlagsAndKeepsTheCursorThere) {
  world.mac_down = {59, 56};  // the user holds Control and Shift
  desk.click({150, 100}, game);
  const std::vector<Posted> expected{
      {"warp", 0, 0, 0}, {"mouse_down", kCGMouseButtonLeft, 0, 1}, {"mouse_up", kCGMouseButtonLeft, 0, 1}};
  EXPECT_EQ(input(), expected);
  for (const Event& e : world.events) {
    if (e.kind.rfind("mouse", 0) == 0 || e.kind == "warp") {
      EXPECT_EQ(e.x, 150);
      EXPECT_EQ(e.y, 100);
    }
  }
  EXPECT_EQ(desk.cursor(), (Point{150, 100}));
}

TEST_F(MacDesktopTest, ClickPairingFollowsPointWindowAndTheIntervalInclusive) {
  world.double_click_interval = 0.5;
  world.add_window(win(11, 110, 1000, 50, 300, 300));
  const WindowIdentity other{11, 110};
  const Point p{150, 100}, q{160, 100}, far{1100, 100};
  struct Step {
    double dt;
    Point at;
    const WindowIdentity* target;
    std::int64_t state;
  };
  // Each row: seconds since the previous click, where, which window, state.
  const std::vector<Step> steps{
      {0.0, p, &game, 1},    {0.2, p, &game, 2},     // a pair
      {0.1, p, &game, 1},                            // a third click starts anew
      {0.5, p, &game, 2},                            // exactly the interval still pairs
      {1.0, p, &game, 1},    {0.5001, p, &game, 1},  // just over it does not
      {0.1, q, &game, 1},    {0.1, p, &game, 1},     // another point in between breaks it
      {0.1, far, &other, 1}, {0.1, p, &game, 1},     // so does another window
      {0.1, p, &game, 2},
  };
  std::vector<std::int64_t> expected;
  for (const Step& s : steps) {
    clock.advance(s.dt);
    world.front_pid = s.target->pid;
    desk.click(s.at, *s.target);
    expected.push_back(s.state);
  }
  EXPECT_EQ(click_states(), expected);
  EXPECT_FALSE(desk.last_click().has_value());
}

TEST_F(MacDesktopTest, ClickOnACoveredPointFailsBeforeTheCursorMovesAndKeepsThePairing) {
  desk.click({150, 100}, game);
  const auto before = desk.last_click();
  world.add_window(win(60, 600, 140, 90, 20, 20));  // a floating overlay
  world.front_pid = 100;
  clock.advance(0.1);
  world.events.clear();
  EXPECT_EQ(error_text([&] { desk.click({150, 100}, game); }), "Click position is covered by another window.");
  EXPECT_TRUE(input().empty());
  ASSERT_TRUE(desk.last_click().has_value());
  EXPECT_EQ(desk.last_click()->time, before->time);
}

TEST_F(MacDesktopTest, ClickCoveredOrDefocusedAfterTheWarpSendsNoButtonButTakesItsPlace) {
  struct Case {
    const char* text;
    std::function<void(World&)> react;
  };
  const Case cases[] = {
      {kClickCovered, [](World& w) { w.add_window(win(61, 610, 140, 90, 20, 20)); }},
      {kInputStopped, [](World& w) { w.front_pid = 610; }},
  };
  for (const Case& c : cases) {
    world.windows.clear();
    world.events.clear();
    SetUp();
    MacDesktop fresh(make_screen_frame, system, clock.fn());
    world.reactions = {[&c](World& w, const Event& e) {
      if (e.kind == "warp") c.react(w);
    }};
    EXPECT_EQ(error_text([&] { fresh.click({150, 100}, game); }), c.text);
    EXPECT_EQ(input(), (std::vector<Posted>{{"warp", 0, 0, 0}}));
    ASSERT_TRUE(fresh.last_click().has_value());
    EXPECT_EQ(fresh.last_click()->point, (Point{150, 100}));
    world.reactions.clear();
  }
}

TEST_F(MacDesktopTest, ClickEventFailures) {
  // Events that cannot be made: nothing is posted.
  world.fail_when = [](std::string_view call, const Event& e) {
    return call == "CGEventCreateMouseEvent" && e.kind == "mouse_up";
  };
  EXPECT_EQ(error_text([&] { desk.click({150, 100}, game); }), "macOS could not create mouse events.");
  EXPECT_EQ(input(), (std::vector<Posted>{{"warp", 0, 0, 0}}));

  // A refused press still lets the button up, then reports the refusal. The
  // failed click above had already taken its place, so this one pairs.
  world.events.clear();
  world.fail_when = [](std::string_view call, const Event& e) {
    return call == "CGEventPost" && e.kind == "mouse_down";
  };
  EXPECT_THROW(desk.click({150, 100}, game), OsError);
  EXPECT_EQ(input(), (std::vector<Posted>{{"warp", 0, 0, 0}, {"mouse_up", 0, 0, 2}}));
}

// ---- keyboard ----------------------------------------------------------------

TEST_F(MacDesktopTest, TypeTextSendsEachCodePointAsUtf16OnKeyZero) {
  world.mac_down = {59};  // the user's Control does not leak into the events
  desk.type_text("aé\xF0\x9F\x98\x80", game, {});
  std::vector<std::u16string> texts;
  for (const Event& e : world.events) {
    ASSERT_TRUE(e.kind == "key_down" || e.kind == "key_up") << e.kind;
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.flags, 0);
    texts.push_back(e.text);
  }
  const std::u16string emoji{char16_t(0xD83D), char16_t(0xDE00)};
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"a", u"a", u"é", u"é", emoji, emoji}));
}

TEST_F(MacDesktopTest, TypeTextStopsBetweenCharactersAndKeepsWhatWasTyped) {
  // Empty text: nothing sent, nothing checked, not even permissions.
  world.accessibility = false;
  desk.type_text("", game, [] { return false; });
  EXPECT_TRUE(world.events.empty());
  world.accessibility = true;

  // Focus moves away after the first character.
  world.add_window(win(70, 700, 0, 0, 50, 50));
  world.reactions = {[](World& w, const Event& e) {
    if (e.kind == "key_up") w.front_pid = 700;
  }};
  EXPECT_EQ(error_text([&] { desk.type_text("xyz", game, {}); }), kInputStopped);
  EXPECT_EQ(input().size(), 2u);

  // The caller's guard turns false before the third character.
  world.reactions.clear();
  world.front_pid = 100;
  world.events.clear();
  int calls = 0;
  EXPECT_THROW(desk.type_text("xyz", game, [&] { return ++calls < 3; }), OsError);
  EXPECT_EQ(input().size(), 4u);

  world.events.clear();
  world.failing.insert("CGEventCreateKeyboardEvent");
  EXPECT_EQ(error_text([&] { desk.type_text("a", game, {}); }), "macOS could not create typing events.");
  EXPECT_TRUE(input().empty());
}

TEST_F(MacDesktopTest, EnterReleasesEvenWhenThePressFails) {
  desk.press_enter(game, {});
  EXPECT_EQ(input(), (std::vector<Posted>{{"key_down", 36, 0, 0}, {"key_up", 36, 0, 0}}));

  world.events.clear();
  world.fail_when = [](std::string_view call, const Event& e) {
    return call == "CGEventCreateKeyboardEvent" && e.kind == "key_down";
  };
  EXPECT_EQ(error_text([&] { desk.press_enter(game, {}); }), "macOS could not create an input event.");
  EXPECT_EQ(input(), (std::vector<Posted>{{"key_up", 36, 0, 0}}));
}

TEST_F(MacDesktopTest, CtrlAIsControlDownADownWithTheControlFlagThenReleasesWithout) {
  world.mac_down = {56};  // Shift held by the user changes nothing
  desk.press_scans(std::array{29, 30}, game, {});
  const std::vector<Posted> expected{
      {"key_down", 59, kCtrl, 0}, {"key_down", 0, kCtrl, 0}, {"key_up", 0, 0, 0}, {"key_up", 59, 0, 0}};
  EXPECT_EQ(input(), expected);
  EXPECT_EQ(world.mac_down, (std::set<int>{56}));

  world.events.clear();
  desk.press_scans(std::array{28}, game, {});
  EXPECT_EQ(input(), (std::vector<Posted>{{"key_down", 36, 0, 0}, {"key_up", 36, 0, 0}}));
}

TEST_F(MacDesktopTest, UnsupportedChordsFailBeforeAnythingIsCheckedOrPressed) {
  world.accessibility = false;
  for (std::vector<int> scans : {std::vector<int>{}, {29, 31}, {2}}) {
    EXPECT_EQ(error_text([&] { desk.press_scans(scans, game, {}); }), "Unsupported Mac keyboard action.");
    EXPECT_THROW(desk.press_scans(scans, game, {}), ValueError);
  }
  EXPECT_TRUE(world.events.empty());
}

TEST_F(MacDesktopTest, ChordStoppedHalfWayReleasesWhatItPressed) {
  int calls = 0;
  EXPECT_THROW(desk.press_scans(std::array{29, 30}, game,
                                [&]() -> bool {
                                  if (++calls == 2) throw ValueError("stop key held");
                                  return true;
                                }),
               ValueError);
  EXPECT_EQ(input(), (std::vector<Posted>{{"key_down", 59, kCtrl, 0}, {"key_up", 59, 0, 0}}));
  EXPECT_TRUE(world.mac_down.empty());
}

TEST_F(MacDesktopTest, ChordAttemptsEveryReleaseThenRaisesTheFirstFailure) {
  // A's release is refused: Control must still come up.
  world.fail_when = [](std::string_view call, const Event& e) {
    return call == "CGEventPost" && e.kind == "key_up" && e.code == 0;
  };
  EXPECT_THROW(desk.press_scans(std::array{29, 30}, game, {}), OsError);
  EXPECT_EQ(input(),
            (std::vector<Posted>{{"key_down", 59, kCtrl, 0}, {"key_down", 0, kCtrl, 0}, {"key_up", 59, 0, 0}}));
  EXPECT_EQ(world.mac_down, (std::set<int>{0}));

  // A's press cannot be made and its release cannot either; the release's
  // error wins over the press's, and Control still comes up.
  world.events.clear();
  world.mac_down.clear();
  world.fail_when = [](std::string_view call, const Event& e) {
    return (call == "CGEventCreateKeyboardEvent" && e.code == 0) ||
           (call == "CGEventPost" && e.kind == "key_up" && e.code == 59);
  };
  EXPECT_EQ(error_text([&] {
              desk.press_scans(std::array{29, 30}, game, {});
            }),
            "macOS could not create an input event.");
  EXPECT_EQ(input(), (std::vector<Posted>{{"key_down", 59, kCtrl, 0}}));
}

TEST_F(MacDesktopTest, PickupPressIsGuardedAndItsReleaseIsNot) {
  desk.pickup_key(true, game, {});
  world.front_pid = 999;
  EXPECT_THROW(desk.pickup_key(true, game, {}), OsError);
  // Not even the permissions are asked before a release.
  world.accessibility = false;
  desk.pickup_key(false, game, [] { return false; });
  world.accessibility = true;
  EXPECT_EQ(input(), (std::vector<Posted>{{"key_down", 6, 0, 0}, {"key_up", 6, 0, 0}}));

  world.failing.insert("CGEventCreateKeyboardEvent");
  EXPECT_EQ(error_text([&] { desk.pickup_key(false, game, {}); }), "macOS could not create the pickup key event.");
}

// ---- activate ----------------------------------------------------------------

TEST_F(MacDesktopTest, ActivateBringsALiveWindowForwardAndRefusesAClosedOne) {
  world.add_window(win(80, 800, 0, 0, 300, 300));
  world.bring_to_front(80);
  EXPECT_TRUE(desk.activate(game));
  EXPECT_EQ(desk.foreground(), game);
  ASSERT_FALSE(world.events.empty());
  EXPECT_EQ(world.events.back().kind, "activate");
  EXPECT_EQ(world.events.back().target, 100);

  world.bring_to_front(80);
  world.grant_activation = false;
  EXPECT_FALSE(desk.activate(game));

  // Closed, or its number now belongs to another process.
  for (auto change : std::vector<std::function<void()>>{[&] { world.remove(10); },
                                                        [&] { world.add_window(win(10, 101, 0, 0, 300, 300)); }}) {
    world.events.clear();
    change();
    EXPECT_EQ(error_text([&] { desk.activate(game); }), "Captured game window closed. Capture again.");
    EXPECT_THROW(desk.activate(game), ValueError);
    EXPECT_TRUE(world.events.empty());
  }
}

// ---- capture -----------------------------------------------------------------

// Paints the game window so every point shows its own position.
void paint_positions(World& world, std::int64_t id) {
  Window* w = world.find(id);
  w->image = sim::Image(static_cast<int>(w->width), static_cast<int>(w->height));
  for (int y = 0; y < w->image.height; ++y)
    for (int x = 0; x < w->image.width; ++x) w->image.set(x, y, Rgb{x % 256, y % 256, (x / 256) * 16 + y / 256});
}

TEST_F(MacDesktopTest, RegionSizeLimitsAndTheirText) {
  struct Case {
    int w, h;
    bool ok;
  };
  const Case cases[] = {{4096, 2304, true}, {1, 1, true},      {0, 10, false},
                        {10, 0, false},     {4097, 10, false}, {10, 2305, false}};
  for (const Case& c : cases) {
    if (c.ok) {
      ScreenFrame f = desk.region(-5, -5, c.w, c.h);
      EXPECT_EQ(f.width(), c.w);
      EXPECT_EQ(f.height(), c.h);
      EXPECT_EQ(f.bgra().size(), static_cast<std::size_t>(c.w) * c.h * 4);
    } else {
      EXPECT_EQ(error_text([&] { desk.region(0, 0, c.w, c.h); }), "Unsupported capture region.");
      EXPECT_THROW(desk.region(0, 0, c.w, c.h), ValueError);
    }
  }
  world.failing.insert("grab");
  EXPECT_THROW(desk.region(0, 0, 10, 10), OsError);
}

TEST_F(MacDesktopTest, RegionReadsTheScreenInBgraWithAlpha) {
  paint_positions(world, 10);
  ScreenFrame f = desk.region(98, 48, 5, 4);
  EXPECT_EQ(f.pixel(0, 0), world.background);
  EXPECT_EQ(f.pixel(2, 2), (Rgb{0, 0, 0}));  // window pixel (0, 0)
  EXPECT_EQ(f.pixel(4, 3), (Rgb{2, 1, 0}));
  const std::size_t at = (3 * 5 + 4) * 4;
  EXPECT_EQ(static_cast<unsigned char>(f.bgra()[at + 2]), 2);    // red third
  EXPECT_EQ(static_cast<unsigned char>(f.bgra()[at + 3]), 255);  // alpha fourth
}

// The game window alone on screen is handed out as it is, and the frame is
// its pixels; the same window on a 2:1 display is resampled into a frame of
// its own with the same bytes.
TEST_F(MacDesktopTest, AWindowShownAloneIsTheFrameAndADenseDisplayShowsTheSame) {
  paint_positions(world, 10);
  std::string want;
  for (int y = 50; y < 650; ++y) {
    for (int x = 100; x < 900; ++x) {
      const Rgb c = world.screen_pixel(x, y);
      want += {static_cast<char>(c.b), static_cast<char>(c.g), static_cast<char>(c.r), '\xff'};
    }
  }
  ScreenFrame alone = desk.frame(game);
  EXPECT_EQ(static_cast<const void*>(alone.bgra().data()), world.find(10)->image.data());
  EXPECT_TRUE(alone.bgra() == want);
  world.backing_scale = 2;
  ScreenFrame dense = desk.frame(game);
  EXPECT_NE(dense.bgra().data(), alone.bgra().data());
  EXPECT_TRUE(dense.bgra() == want);
}

// A display that hands out a fixed image, whatever box is asked for.
class FixedGrab : public MacSim {
 public:
  FixedGrab(World& w, GrabbedImage image) : MacSim(w), image_(std::move(image)) {}
  GrabbedImage grab(int, int, int, int) override { return image_; }

 private:
  GrabbedImage image_;
};

GrabbedImage numbered_rgba(int w, int h) {
  std::string pixels;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels += {char(x), char(y), char(x ^ y), char(7)};
  return packed_grab(w, h, 4, pixels);
}

TEST_F(MacDesktopTest, RetinaGrabIsResizedBackTakingTheLowerRightSubpixel) {
  MacDesktop retina(make_screen_frame, std::make_shared<FixedGrab>(world, numbered_rgba(222, 38)));
  ScreenFrame f = retina.region(0, 0, 111, 19);
  ASSERT_EQ(f.width(), 111);
  ASSERT_EQ(f.height(), 19);
  for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {110, 18}, {37, 11}}) {
    EXPECT_EQ(f.pixel(x, y), (Rgb{2 * x + 1, 2 * y + 1, (2 * x + 1) ^ (2 * y + 1)}));
  }
  // A grab that already has the size is used as it is, alpha included.
  MacDesktop plain(make_screen_frame, std::make_shared<FixedGrab>(world, numbered_rgba(4, 3)));
  ScreenFrame g = plain.region(0, 0, 4, 3);
  EXPECT_EQ(g.pixel(3, 2), (Rgb{3, 2, 1}));
  EXPECT_EQ(g.bgra()[3], 7);
  // A broken grab is an OS error, not a crash.
  GrabbedImage broken = numbered_rgba(4, 3);
  broken.size -= 1;
  MacDesktop bad(make_screen_frame, std::make_shared<FixedGrab>(world, broken));
  EXPECT_EQ(error_text([&] { bad.region(0, 0, 4, 3); }), "macOS could not capture the screen.");
}

TEST_F(MacDesktopTest, SimulatedRetinaDisplayShowsFractionalEdgesAtTheSubpixel) {
  // A window edge at 20.6: at 2:1 point 20 holds subpixels sampling 20.25
  // (outside) and 20.75 (inside); the resize keeps the inside one.
  Window edge = win(90, 900, 20.6, 0, 10, 10);
  edge.fill = Rgb{200, 0, 0};
  world.add_window(edge);
  ScreenFrame one = desk.region(19, 0, 3, 1);
  world.backing_scale = 2;
  ScreenFrame two = desk.region(19, 0, 3, 1);
  EXPECT_EQ(one.pixel(1, 0), world.background);
  EXPECT_EQ(two.pixel(1, 0), (Rgb{200, 0, 0}));
  EXPECT_EQ(two.pixel(2, 0), (Rgb{200, 0, 0}));
  EXPECT_EQ(two.pixel(0, 0), world.background);
}

TEST_F(MacDesktopTest, FrameSizeLimitsAreJudgedAfterTheFocusCheck) {
  struct Case {
    double w, h;
    bool ok;
  };
  const Case cases[] = {{100, 100, true},   {4096, 2304, true}, {99, 300, false},
                        {300, 2305, false}, {4097, 300, false}, {300, 99.5, true}};
  for (const Case& c : cases) {
    world.find(10)->width = c.w;
    world.find(10)->height = c.h;
    if (c.ok) {
      ScreenFrame f = desk.frame(game);
      EXPECT_EQ(f.width(), static_cast<int>(round_half_even_int(c.w)));
    } else {
      EXPECT_EQ(error_text([&] { desk.frame(game); }), "Unsupported game window size.");
      EXPECT_THROW(desk.frame(game), ValueError);
    }
  }
  world.front_pid = 999;
  world.events.clear();
  EXPECT_EQ(error_text([&] { desk.frame(game); }), kInputStopped);
  EXPECT_THROW(desk.frame(game), OsError);
}

TEST_F(MacDesktopTest, FrameIsTheWindowFromItsCornerAndFocusLostBeforeOrDuringFails) {
  paint_positions(world, 10);
  ScreenFrame f = desk.frame(game);
  EXPECT_EQ(f.width(), 800);
  EXPECT_EQ(f.height(), 600);
  EXPECT_EQ(f.pixel(0, 0), (Rgb{0, 0, 0}));
  EXPECT_EQ(f.pixel(300, 5), (Rgb{300 % 256, 5, 16}));

  struct Case {
    const char* when;
    std::string kind;  // event that moves the focus away
    int grabs;
  };
  world.add_window(win(95, 950, 0, 0, 10, 10));
  for (const Case& c : {Case{"before", "", 0}, Case{"during", "grab", 1}}) {
    world.events.clear();
    world.front_pid = c.kind.empty() ? 950 : 100;
    world.reactions = {[kind = c.kind](World& w, const Event& e) {
      if (e.kind == kind) w.front_pid = 950;
    }};
    EXPECT_EQ(error_text([&] { desk.frame(game); }), kInputStopped) << c.when;
    EXPECT_EQ(std::count_if(world.events.begin(), world.events.end(), [](const Event& e) { return e.kind == "grab"; }),
              c.grabs)
        << c.when;
  }
}

TEST_F(MacDesktopTest, PatchReadsTheGridRowByRowFromOneCapture) {
  paint_positions(world, 10);
  const Point centre{400, 200};  // window pixel (300, 150)
  PatchSample s = desk.patch(centre);
  auto at = [](int dx, int dy) { return Rgb{(300 + dx) % 256, 150 + dy, ((300 + dx) / 256) * 16}; };
  EXPECT_EQ(s[0], at(-55, -9));
  EXPECT_EQ(s[11], at(55, -9));
  EXPECT_EQ(s[12], at(-55, -3));
  EXPECT_EQ(s[47], at(55, 9));
  for (int i = 0; i < 48; ++i) EXPECT_EQ(s[i], at(-55 + 10 * (i % 12), std::array{-9, -3, 3, 9}[i / 12])) << i;
  EXPECT_EQ(std::count_if(world.events.begin(), world.events.end(), [](const Event& e) { return e.kind == "grab"; }),
            1);
  // No focus test: it samples whatever is there.
  world.front_pid = 999;
  EXPECT_NO_THROW(desk.patch(centre));
}

}  // namespace
}  // namespace corv::desktop::macos

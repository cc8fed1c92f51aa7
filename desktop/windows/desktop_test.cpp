#include "desktop/windows/desktop.h"

#include <gtest/gtest.h>

#include "desktop/windows/sim_desktop_testing.h"

namespace corv::desktop::windows {
namespace {

using testing::error_of;
using testing::kGame;
using testing::kGamePid;
using testing::kOther;
using Queries = testing::SimDesktop;

TEST(DesktopBinding, EveryCallIsBoundBeforeAnAdapterExists) {
  struct Case {
    std::string unbound;
    std::string text;
  };
  for (const Case& c :
       {Case{"IsIconic", "Cannot bind IsIconic in user32."}, Case{"gdi32", "Cannot bind CreateCompatibleDC in gdi32."},
        Case{"DeleteDC", "Cannot bind DeleteDC in gdi32."}}) {
    sim::World world;
    auto sys = std::make_shared<sim::SimWin32System>(world);
    sys->unbound.insert(c.unbound);
    EXPECT_EQ(error_of<OsError>([&] { Desktop d(sys); }), c.text) << c.unbound;
  }
  EXPECT_EQ(error_of<OsError>([] { Desktop d; }), kNoWindowsLibraries);

  for (const Binding& b : Desktop::signatures()) EXPECT_EQ(b.library, "user32") << b.function;
  EXPECT_EQ(Desktop::signatures().size(), 16u);
}

TEST_F(Queries, IdentityIsTheHandleAsPassedWithItsProcess) {
  EXPECT_EQ(desk.identity(kGame), game);
  EXPECT_EQ(desk.identity(0), std::nullopt);
  EXPECT_EQ(desk.identity(0x7777), std::nullopt);

  EXPECT_EQ(desk.foreground(), game);
  world.foreground_window.reset();
  EXPECT_EQ(desk.foreground(), std::nullopt);
}

TEST_F(Queries, AHandleReusedByAnotherProcessIsAnotherWindow) {
  world.remove(kGame);
  EXPECT_EQ(desk.identity(kGame), std::nullopt);
  sim::Window reuse;
  reuse.id = kGame;
  reuse.pid = kGamePid + 1;
  reuse.width = reuse.height = 200;
  world.add_window(reuse);
  world.foreground_window = kGame;

  ASSERT_TRUE(desk.identity(kGame).has_value());
  EXPECT_NE(desk.identity(kGame), game);
  EXPECT_NE(desk.foreground(), game);
  // Nothing is touched for a window that is no longer the captured one.
  EXPECT_EQ(error_of<ValueError>([&] { desk.activate(game); }), kCapturedWindowClosed);
  EXPECT_EQ(sys->calls("ShowWindow") + sys->calls("SetForegroundWindow"), 0);
}

TEST_F(Queries, TitlesAreCutAt511Units) {
  world.find(kGame)->title = "Maple – 메이플 😀";
  EXPECT_EQ(desk.title(kGame), "Maple – 메이플 😀");
  EXPECT_EQ(desk.title(0x7777), "");

  world.find(kGame)->title = std::string(600, 'm');
  EXPECT_EQ(desk.title(kGame), std::string(511, 'm'));
  // A cut between the halves of a pair cannot become UTF-8 as it stands.
  world.find(kGame)->title = std::string(510, 'm') + "😀";
  EXPECT_EQ(desk.title(kGame), std::string(510, 'm') + "\uFFFD");
}

TEST_F(Queries, RectAndCursorFailWithTheirOwnTexts) {
  EXPECT_EQ(desk.rect(kGame), (WindowRect{100, 50, 500, 350}));
  world.remove(kGame);
  EXPECT_EQ(error_of<OsError>([&] { desk.rect(kGame); }), kWindowBoundsUnreadable);

  world.cursor_x = -20, world.cursor_y = 33;
  EXPECT_EQ(desk.cursor(), (Point{-20, 33}));
  world.failing.insert("GetCursorPos");
  EXPECT_EQ(error_of<OsError>([&] { desk.cursor(); }), kCursorUnreadable);
}

TEST_F(Queries, OwnerNamesTheTopLevelWindowUnderThePoint) {
  sim::Window button;
  button.id = 0x51;
  button.pid = kGamePid;
  button.parent = kGame;
  button.x = 120, button.y = 60, button.width = 50, button.height = 20;
  world.add_window(button);
  sim::Window inner = button;
  inner.id = 0x52;
  inner.parent = 0x51;
  inner.width = 10;
  world.add_window(inner);

  EXPECT_EQ(sys->WindowFromPoint({125, 65}), static_cast<HWND>(0x52));
  EXPECT_EQ(desk.owner({125, 65}), game);
  EXPECT_EQ(desk.owner({150, 65}), game);
  EXPECT_EQ(desk.owner({50, 50}), other);
  EXPECT_EQ(desk.owner({2000, 2000}), std::nullopt);

  // A minimised game no longer owns its controls' points.
  world.find(kGame)->minimized = true;
  EXPECT_EQ(desk.owner({125, 65}), other);
}

TEST_F(Queries, PressedReadsOnlyTheDownBit) {
  struct Case {
    bool down;
    bool tapped;
    bool expected;
  };
  for (const Case& c :
       {Case{true, false, true}, Case{true, true, true}, Case{false, true, false}, Case{false, false, false}}) {
    world.vk_down.clear();
    if (c.down) world.vk_down.insert(17);
    if (c.tapped) sys->tap_key(17);
    EXPECT_EQ(desk.pressed(17), c.expected) << c.down << c.tapped;
  }
}

TEST_F(Queries, ActivateRestoresOnlyAMinimisedWindow) {
  struct Case {
    const char* name;
    bool minimized;
    bool maximized;
    bool granted;
    bool front;
  };
  for (const Case& c : {Case{"minimised", true, false, true, true}, Case{"maximised", false, true, true, true},
                        Case{"behind", false, false, true, true}, Case{"refused", false, false, false, false}}) {
    world.events.clear();
    world.foreground_window = kOther;
    world.grant_activation = c.granted;
    sim::Window& w = *world.find(kGame);
    w.minimized = c.minimized;
    w.maximized = c.maximized;

    EXPECT_EQ(desk.activate(game), c.front) << c.name;
    const sim::Window& after = *world.find(kGame);
    EXPECT_FALSE(after.minimized) << c.name;
    // A maximised game keeps its size, and with it every calibration.
    EXPECT_EQ(after.maximized, c.maximized) << c.name;
    std::vector<std::string> expected;
    if (c.minimized) expected.push_back("show");
    expected.push_back("activate");
    EXPECT_EQ(event_kinds(), expected) << c.name;
  }
}

}  // namespace
}  // namespace corv::desktop::windows

// The adapter's input on a real user32: what arrives at the test window, as
// the window's own messages report it, for each operation and each refusal.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "desktop/keys.h"
#include "testkit/wine/wine_fixture.h"

#include <windows.h>

namespace corv::desktop::windows::wine {
namespace {

using Lines = std::vector<std::string>;

// The virtual key a window receives with a key typed as a Unicode unit.
constexpr int kVkPacket = 0xE7;
// The virtual key a window receives with a key sent by its scan code alone.
// Windows looks the scan code up in the keyboard layout and sends its key
// (VK_RETURN for Enter, VK_CONTROL, 'A', 'Z'); Wine 8 sends none.
constexpr int kWineScanVk = 0;

const InputGuard kAllow = [] { return true; };
const InputGuard kRefuse = [] { return false; };

std::string mouse(const char* kind, Point p, const char* where = "top") {
  return std::string("mouse ") + kind + " " + std::to_string(p.x) + " " + std::to_string(p.y) + " " + where;
}

// A key sent by scan code: down or up, with the virtual key Wine gives it,
// never extended.
std::string scan_key(const char* kind, int scan) {
  return std::string("key ") + kind + " " + std::to_string(kWineScanVk) + " " + std::to_string(scan) + " 0";
}

// The key-down and key-up virtual keys of the lines, in order.
std::vector<std::string> key_kinds(const Lines& lines) {
  std::vector<std::string> out;
  for (const std::string& line : only(lines, "key ")) {
    std::istringstream words(line);
    std::string key, kind;
    int vk = 0;
    words >> key >> kind >> vk;
    out.push_back(kind + " " + std::to_string(vk));
  }
  return out;
}

Lines chars(std::u16string_view units) {
  Lines out;
  for (char16_t u : units) out.push_back(char_line(u));
  return out;
}

using SentInput = WineDesktop;

TEST_F(SentInput, ClickMovesTheCursorAndArrivesAtThePoint) {
  ASSERT_TRUE(::SetCursorPos(5, 5));
  const Point p{kGameRect.left + 300, kGameRect.top + 310};
  desk.click(p, game());
  EXPECT_EQ(desk.cursor(), p);
  // The second click at the unmoved cursor makes the pair a double-click.
  desk.click(p, game());
  EXPECT_EQ(game_received(), (Lines{mouse("down", p), mouse("up", p), mouse("dblclk", p), mouse("up", p)}));
  EXPECT_EQ(desk.cursor(), p);
}

TEST_F(SentInput, AClickOverAChildControlArrivesAtTheControl) {
  const Point p{kGameRect.left + kChildRect.left + 7, kGameRect.top + kChildRect.top + 9};
  desk.click(p, game());
  EXPECT_EQ(game_received(), (Lines{mouse("down", p, "child"), mouse("up", p, "child")}));
}

TEST_F(SentInput, TypeTextSendsEveryUtf16UnitAsAUnicodeKey) {
  CountingGuard guard;
  desk.type_text("Ab \xC3\xA9\xF0\x9F\x98\x80", game(), guard);
  const std::u16string units = u"Ab \u00E9\U0001F600";
  ASSERT_EQ(units.size(), 6u);
  const Lines received = game_received();
  EXPECT_EQ(only(received, "char "), chars(units));
  std::vector<std::string> packets;
  for (std::size_t i = 0; i < units.size(); ++i) {
    packets.push_back("down " + std::to_string(kVkPacket));
    packets.push_back("up " + std::to_string(kVkPacket));
  }
  EXPECT_EQ(key_kinds(received), packets);
  // One test before each character: the pair of the last goes out whole.
  EXPECT_EQ(*guard.calls, 5);

  mark_ = game_program().count();
  desk.type_text("", game(), kRefuse);
  EXPECT_EQ(game_received(), Lines{});
}

TEST_F(SentInput, TypingStopsWhereTheGuardRefuses) {
  CountingGuard guard{2};
  EXPECT_EQ(error_of<OsError>([&] { desk.type_text("xyz", game(), guard); }), kTypingStopped);
  EXPECT_EQ(*guard.calls, 3);
  EXPECT_EQ(only(game_received(), "char "), chars(u"xy"));
}

TEST_F(SentInput, EnterArrivesAsItsScanCode) {
  desk.press_enter(game(), kAllow);
  // No character follows: the key reached the window without a virtual key,
  // which is what Windows would translate into the character 13.
  EXPECT_EQ(game_received(), (Lines{scan_key("down", keys::kScanEnter), scan_key("up", keys::kScanEnter)}));
}

TEST_F(SentInput, AChordIsPressedInOrderAndReleasedInReverse) {
  const int ctrl_a[] = {keys::kScanControl, keys::kScanA};
  desk.press_scans(ctrl_a, game(), kAllow);
  EXPECT_EQ(game_received(),
            (Lines{scan_key("down", 29), scan_key("down", 30), scan_key("up", 30), scan_key("up", 29)}));

  mark_ = game_program().count();
  const int twice[] = {29, 29};
  desk.press_scans(twice, game(), kAllow);
  EXPECT_EQ(game_received(),
            (Lines{scan_key("down", 29), scan_key("down", 29), scan_key("up", 29), scan_key("up", 29)}));

  // Refused before the second key: the first is let go again.
  mark_ = game_program().count();
  CountingGuard guard{1};
  EXPECT_EQ(error_of<OsError>([&] { desk.press_scans(ctrl_a, game(), guard); }), kKeyboardStopped);
  EXPECT_EQ(game_received(), (Lines{scan_key("down", 29), scan_key("up", 29)}));
}

TEST_F(SentInput, PickupKeyIsOneEdgeOfZ) {
  desk.pickup_key(true, game(), kAllow);
  EXPECT_EQ(game_received(), (Lines{scan_key("down", keys::kScanZ)}));
  // Windows would report Z held now; Wine keeps no key state for a key sent
  // without its virtual key.
  EXPECT_FALSE(desk.pressed(keys::kVkZ));
  mark_ = game_program().count();
  desk.pickup_key(false, game(), kRefuse);
  EXPECT_EQ(game_received(), (Lines{scan_key("up", keys::kScanZ)}));
}

TEST_F(SentInput, ARefusingGuardSendsNothing) {
  struct Case {
    const char* name;
    std::function<void(const InputGuard&)> call;
    const char* text;
  };
  const int ctrl_a[] = {29, 30};
  const Case cases[] = {
      {"type_text", [&](const InputGuard& g) { desk.type_text("abc", game(), g); }, kTypingStopped},
      {"press_enter", [&](const InputGuard& g) { desk.press_enter(game(), g); }, kEnterStopped},
      {"press_scans", [&](const InputGuard& g) { desk.press_scans(ctrl_a, game(), g); }, kKeyboardStopped},
      {"pickup_key", [&](const InputGuard& g) { desk.pickup_key(true, game(), g); }, kPickupStopped},
  };
  for (const Case& c : cases) {
    CountingGuard guard{0};
    EXPECT_EQ(error_of<OsError>([&] { c.call(guard); }), c.text) << c.name;
    EXPECT_EQ(*guard.calls, 1) << c.name;
  }
  EXPECT_EQ(game_received(), Lines{});
}

using CoveredInput = WineCoveredDesktop;

TEST_F(CoveredInput, AClickOnACoveredPointIsRefusedBeforeTheCursorMoves) {
  ASSERT_TRUE(::SetCursorPos(7, 7));
  const Point covered{kCoverRect.left + 30, kCoverRect.top + 30};
  EXPECT_EQ(error_of<OsError>([&] { desk.click(covered, game()); }), kClickCovered);
  EXPECT_EQ(desk.cursor(), (Point{7, 7}));
  EXPECT_EQ(game_received(), Lines{});
  bring_to_front(cover());
  EXPECT_EQ(received(cover_program(), cover_mark_), Lines{});
}

TEST_F(CoveredInput, NothingIsSentWhileAnotherWindowIsInFront) {
  bring_to_front(cover());
  ASSERT_TRUE(::SetCursorPos(9, 9));
  const Point open{kGameRect.left + 200, kGameRect.top + 320};
  const int ctrl_a[] = {29, 30};
  CountingGuard guard;
  EXPECT_EQ(error_of<OsError>([&] { desk.click(open, game()); }), kClickCovered);
  EXPECT_EQ(error_of<OsError>([&] { desk.type_text("abc", game(), guard); }), kTypingStopped);
  EXPECT_EQ(error_of<OsError>([&] { desk.press_enter(game(), guard); }), kEnterStopped);
  EXPECT_EQ(error_of<OsError>([&] { desk.press_scans(ctrl_a, game(), guard); }), kKeyboardStopped);
  EXPECT_EQ(error_of<OsError>([&] { desk.pickup_key(true, game(), guard); }), kPickupStopped);
  // The guard is not asked once the target is known not to be in front.
  EXPECT_EQ(*guard.calls, 0);
  EXPECT_EQ(desk.cursor(), (Point{9, 9}));

  // A release of Z goes out whatever is in front, and reaches that window.
  desk.pickup_key(false, game(), guard);
  EXPECT_EQ(*guard.calls, 0);
  EXPECT_EQ(received(cover_program(), cover_mark_), (Lines{scan_key("up", keys::kScanZ)}));
  bring_to_front(game());
  EXPECT_EQ(game_received(), Lines{});
}

}  // namespace
}  // namespace corv::desktop::windows::wine

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "desktop/keys.h"
#include "desktop/windows/sim_desktop_testing.h"

namespace corv::desktop::windows {
namespace {

using testing::error_of;
using testing::kGame;
using testing::kOther;

class Inputs : public testing::SimDesktop {
 protected:
  Inputs() { world.cursor_x = 150, world.cursor_y = 80; }

  // What SendInput was offered: "mouse 2", "key 8 29", "key 6 u+61", with
  // " refused" for an event that did not go out.
  std::vector<std::string> offered() const {
    std::vector<std::string> out;
    for (const auto& o : sys->offered) {
      std::ostringstream s;
      if (o.input.type == INPUT_MOUSE) {
        s << "mouse " << o.input.payload.mouse.flags;
      } else {
        const Keyboard& k = o.input.payload.keyboard;
        s << "key " << k.flags << ' ';
        if (k.flags & KEYEVENTF_UNICODE) {
          s << "u+" << std::hex << k.scan;
        } else {
          s << k.scan;
        }
      }
      if (!o.accepted) s << " refused";
      out.push_back(s.str());
    }
    return out;
  }

  // A guard that answers from its own script (true after it); `guard_calls`
  // counts the calls of every guard made here.
  InputGuard guard(std::vector<bool> answers = {}) {
    auto next = std::make_shared<std::size_t>(0);
    return [this, answers, next] {
      ++guard_calls;
      const std::size_t i = (*next)++;
      return i < answers.size() ? static_cast<bool>(answers[i]) : true;
    };
  }

  int guard_calls = 0;
  const Point spot{150, 80};
};

TEST_F(Inputs, EveryOperationSendsItsFlagsAndScanCodes) {
  struct Case {
    const char* name;
    std::function<void(Desktop&, const InputGuard&)> run;
    std::vector<std::string> events;
  };
  const WindowIdentity g = game;
  const Point at = spot;
  const std::vector<Case> cases = {
      {"click", [&](Desktop& d, const InputGuard&) { d.click(at, g); }, {"mouse 2", "mouse 4"}},
      {"type",
       [&](Desktop& d, const InputGuard& q) { d.type_text("a\xC3\xA9", g, q); },
       {"key 4 u+61", "key 6 u+61", "key 4 u+e9", "key 6 u+e9"}},
      {"enter", [&](Desktop& d, const InputGuard& q) { d.press_enter(g, q); }, {"key 8 28", "key 10 28"}},
      {"chord",
       [&](Desktop& d, const InputGuard& q) {
         d.press_scans(std::vector{29, 30}, g, q);
       },
       {"key 8 29", "key 8 30", "key 10 30", "key 10 29"}},
      {"twice",
       [&](Desktop& d, const InputGuard& q) {
         d.press_scans(std::vector{29, 29}, g, q);
       },
       {"key 8 29", "key 8 29", "key 10 29", "key 10 29"}},
      {"pickup down", [&](Desktop& d, const InputGuard& q) { d.pickup_key(true, g, q); }, {"key 8 44"}},
      {"pickup up", [&](Desktop& d, const InputGuard& q) { d.pickup_key(false, g, q); }, {"key 10 44"}},
  };
  for (const Case& c : cases) {
    sys->offered.clear();
    c.run(desk, guard());
    EXPECT_EQ(offered(), c.events) << c.name;
    for (const auto& o : sys->offered) {
      // Nothing but the type, the flags and the scan field is ever set: no
      // move, no virtual key, no extended flag, no time stamp of our own.
      if (o.input.type == INPUT_MOUSE) {
        const Mouse& m = o.input.payload.mouse;
        EXPECT_EQ(m.dx | m.dy | static_cast<LONG>(m.data | m.time) | static_cast<LONG>(m.extra), 0) << c.name;
      } else {
        const Keyboard& k = o.input.payload.keyboard;
        EXPECT_EQ(k.vk | k.time | k.extra, 0u) << c.name;
      }
    }
  }
  // Accepted events reach the window in front, decoded.
  ASSERT_GE(world.events.size(), 4u);
  EXPECT_EQ(world.events[2].kind, "key_down");
  EXPECT_EQ(world.events[2].text, u"a");
  EXPECT_EQ(world.events[2].target, kGame);
}

TEST_F(Inputs, TheCursorMovesOnlyWhenElsewhere) {
  desk.click(spot, game);
  EXPECT_EQ(sys->calls("SetCursorPos"), 0);
  EXPECT_EQ(sys->calls("WindowFromPoint"), 2);  // the click test runs twice all the same
  EXPECT_EQ(event_kinds(), (std::vector<std::string>{"mouse_down", "mouse_up"}));

  world.events.clear();
  desk.click({400, 300}, game);
  EXPECT_EQ(event_kinds(), (std::vector<std::string>{"warp", "mouse_down", "mouse_up"}));
  EXPECT_EQ(desk.cursor(), (Point{400, 300}));
  EXPECT_EQ(world.events[1].x, 400);
}

TEST_F(Inputs, CursorMoveFailureNamesTheLastError) {
  const std::string hint =
      " Try restarting Corvelle as administrator if the game is elevated, or hover exactly over "
      "the captured point before the test.";
  struct Case {
    std::optional<DWORD> code;
    std::string detail;
  };
  const Case cases[] = {
      // A stale value from an earlier call must not be reported as this one's.
      {std::nullopt, "Windows returned no error code."},
      {0, "Windows returned no error code."},
      {5, "Windows error 5: Access is denied."},
      {4242, "Windows error 4242: No system message for this code."},
  };
  world.failing.insert("SetCursorPos");
  for (const Case& c : cases) {
    sys->error_codes.erase("SetCursorPos");
    if (c.code) sys->error_codes["SetCursorPos"] = *c.code;
    sys->SetLastError(1400);
    EXPECT_EQ(error_of<OsError>([&] { desk.click({400, 300}, game); }), "Cannot position cursor. " + c.detail + hint);
  }
  EXPECT_TRUE(sys->offered.empty());
}

TEST_F(Inputs, ACoveredPointIsNeverClicked) {
  EXPECT_EQ(error_of<OsError>([&] { desk.click({50, 60}, game); }), kClickCovered);  // Notes is there
  EXPECT_EQ(sys->calls("SetCursorPos"), 0);

  // Covered only once the cursor has moved: it stays moved, nothing is clicked.
  world.reactions.push_back([](sim::World& w, const sim::Event& e) {
    if (e.kind != "warp") return;
    w.find(kOther)->width = w.find(kOther)->height = 1000;
    std::swap(w.windows[0], w.windows[1]);  // Notes above the game, the game still focused
  });
  EXPECT_EQ(error_of<OsError>([&] { desk.click({400, 300}, game); }), kClickCovered);
  EXPECT_EQ(desk.cursor(), (Point{400, 300}));
  EXPECT_TRUE(sys->offered.empty());
}

TEST_F(Inputs, RejectedPressesAreStillReleased) {
  const auto press = [](const windows::Input& in) {
    return in.type == INPUT_MOUSE ? in.payload.mouse.flags == MOUSEEVENTF_LEFTDOWN
                                  : !(in.payload.keyboard.flags & KEYEVENTF_KEYUP);
  };
  const auto release = [=](const windows::Input& in) { return !press(in); };
  const auto all = [](const windows::Input&) { return true; };
  const auto scan30 = [](const windows::Input& in) { return in.payload.keyboard.scan == 30; };
  const auto release29 = [](const windows::Input& in) {
    return in.payload.keyboard.scan == 29 && (in.payload.keyboard.flags & KEYEVENTF_KEYUP);
  };
  const WindowIdentity g = game;
  const Point at = spot;
  struct Case {
    const char* name;
    std::function<bool(const windows::Input&)> rejects;
    std::vector<bool> guard;
    std::function<void(Desktop&, const InputGuard&)> run;
    std::vector<std::string> events;
    const char* text;
  };
  const auto click = [&](Desktop& d, const InputGuard&) { d.click(at, g); };
  const auto enter = [&](Desktop& d, const InputGuard& q) { d.press_enter(g, q); };
  const auto chord = [&](Desktop& d, const InputGuard& q) { d.press_scans(std::vector{29, 30}, g, q); };
  const auto type = [&](Desktop& d, const InputGuard& q) { d.type_text("ab", g, q); };
  const std::vector<Case> cases = {
      {"click press", press, {}, click, {"mouse 2 refused", "mouse 4"}, kMouseRejected},
      {"click release", release, {}, click, {"mouse 2", "mouse 4 refused"}, kMouseRejected},
      {"click both", all, {}, click, {"mouse 2 refused", "mouse 4 refused"}, kMouseRejected},
      {"enter press", press, {}, enter, {"key 8 28 refused", "key 10 28"}, kEnterRejected},
      {"enter both", all, {}, enter, {"key 8 28 refused", "key 10 28 refused"}, kEnterRejected},
      {"typing press", press, {}, type, {"key 4 u+61 refused", "key 6 u+61"}, kTypingRejected},
      {"typing release", release, {}, type, {"key 4 u+61", "key 6 u+61 refused"}, kTypingRejected},
      {"chord press of 30",
       scan30,
       {},
       chord,
       {"key 8 29", "key 8 30 refused", "key 10 30 refused", "key 10 29"},
       kKeyboardRejected},
      {"chord stop", nullptr, {true, false}, chord, {"key 8 29", "key 10 29"}, kKeyboardStopped},
      // A key that may be stuck outranks the stop that came before it.
      {"chord stop, release refused",
       release29,
       {true, false},
       chord,
       {"key 8 29", "key 10 29 refused"},
       kKeyboardRejected},
      {"chord releases all",
       release,
       {},
       chord,
       {"key 8 29", "key 8 30", "key 10 30 refused", "key 10 29 refused"},
       kKeyboardRejected},
      {"pickup",
       all,
       {},
       [&](Desktop& d, const InputGuard& q) { d.pickup_key(true, g, q); },
       {"key 8 44 refused"},
       kPickupRejected},
  };
  for (const Case& c : cases) {
    sys->offered.clear();
    sys->rejects = c.rejects;
    guard_calls = 0;
    EXPECT_EQ(error_of<OsError>([&] { c.run(desk, guard(c.guard)); }), c.text) << c.name;
    EXPECT_EQ(offered(), c.events) << c.name;
  }
}

TEST_F(Inputs, ARefusalSendsNothingFurther) {
  // Focus is tested before the guard, which is then not asked.
  bring_other_forward();
  EXPECT_EQ(error_of<OsError>([&] { desk.type_text("a", game, guard()); }), kTypingStopped);
  EXPECT_EQ(error_of<OsError>([&] { desk.press_enter(game, guard()); }), kEnterStopped);
  EXPECT_EQ(error_of<OsError>([&] { desk.press_scans(std::vector{29}, game, guard()); }), kKeyboardStopped);
  EXPECT_EQ(error_of<OsError>([&] { desk.pickup_key(true, game, guard()); }), kPickupStopped);
  EXPECT_EQ(error_of<OsError>([&] { desk.click(spot, game); }), kClickCovered);
  world.foreground_window.reset();
  EXPECT_EQ(error_of<OsError>([&] { desk.press_enter(game, guard()); }), kEnterStopped);
  EXPECT_EQ(guard_calls, 0);
  EXPECT_TRUE(sys->offered.empty());

  world.foreground_window = kGame;
  EXPECT_EQ(error_of<OsError>([&] { desk.press_enter(game, guard({false})); }), kEnterStopped);
  EXPECT_EQ(error_of<OsError>([&] { desk.pickup_key(true, game, guard({false})); }), kPickupStopped);
  EXPECT_TRUE(sys->offered.empty());

  // The third character is refused: the first two stay typed.
  guard_calls = 0;
  EXPECT_EQ(error_of<OsError>([&] { desk.type_text("abc", game, guard({true, true, false})); }), kTypingStopped);
  EXPECT_EQ(offered(), (std::vector<std::string>{"key 4 u+61", "key 6 u+61", "key 4 u+62", "key 6 u+62"}));
  EXPECT_EQ(guard_calls, 3);

  // Empty input tests nothing and asks no guard.
  sys->offered.clear();
  guard_calls = 0;
  bring_other_forward();
  const int queries = sys->calls("GetForegroundWindow");
  desk.type_text("", game, guard());
  desk.press_scans({}, game, guard());
  EXPECT_EQ(guard_calls, 0);
  EXPECT_EQ(sys->calls("GetForegroundWindow"), queries);
  EXPECT_TRUE(sys->offered.empty());
}

TEST_F(Inputs, ACharacterBeyondTheBmpGoesOutWhole) {
  // U+1F600 is the pair D83D DE00: one test and one guard call, both halves back to back.
  desk.type_text("\xF0\x9F\x98\x80", game, guard());
  EXPECT_EQ(guard_calls, 1);
  EXPECT_EQ(offered(), (std::vector<std::string>{"key 4 u+d83d", "key 6 u+d83d", "key 4 u+de00", "key 6 u+de00"}));

  // A stop, or a focus loss, between the halves cannot split the character.
  sys->offered.clear();
  world.reactions.push_back([](sim::World& w, const sim::Event& e) {
    if (e.text == u"\xD83D") w.foreground_window = kOther;
  });
  EXPECT_EQ(error_of<OsError>([&] { desk.type_text("\xF0\x9F\x98\x80x", game, guard()); }), kTypingStopped);
  EXPECT_EQ(offered().size(), 4u);
}

TEST_F(Inputs, PickupReleaseNeedsNoFocusAndNoGuard) {
  bring_other_forward();
  desk.pickup_key(false, game, guard({false}));
  EXPECT_EQ(guard_calls, 0);
  EXPECT_EQ(offered(), std::vector<std::string>{"key 10 44"});
  ASSERT_EQ(world.events.size(), 1u);
  EXPECT_EQ(world.events[0].target, kOther);
}

TEST_F(Inputs, GuardErrorsPassThroughAfterTheChordIsReleased) {
  int calls = 0;
  const InputGuard raising = [&] {
    if (++calls == 2) throw ValueError("Pickup target changed.");
    return true;
  };
  EXPECT_EQ(error_of<ValueError>([&] {
              desk.press_scans(std::vector{29, 30}, game, raising);
            }),
            "Pickup target changed.");
  EXPECT_EQ(offered(), (std::vector<std::string>{"key 8 29", "key 10 29"}));
}

}  // namespace
}  // namespace corv::desktop::windows

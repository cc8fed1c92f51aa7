// The error contract of the desktop interface, run once against each adapter
// over the simulated world: one table, with what each adapter must raise,
// so a clause the two share cannot drift apart on one of them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/errors.h"
#include "desktop/adapter.h"
#include "desktop/macos/mac_desktop.h"
#include "desktop/sim/mac_sim.h"
#include "desktop/sim/win32_system.h"
#include "desktop/sim/world.h"
#include "desktop/windows/desktop.h"

namespace corv::desktop {
namespace {

using sim::World;

enum class Kind { nothing, value_error, os_error, type_error, other };

std::ostream& operator<<(std::ostream& os, Kind k) {
  switch (k) {
    case Kind::nothing: return os << "nothing";
    case Kind::value_error: return os << "ValueError";
    case Kind::os_error: return os << "OsError";
    case Kind::type_error: return os << "TypeError";
    case Kind::other: return os << "another exception";
  }
  return os;
}

// The kind of error `call` raises, exactly: a subclass, or anything else,
// counts as another exception.
Kind raised(const std::function<void()>& call, std::string& text) {
  try {
    call();
  } catch (const std::exception& e) {
    text = e.what();
    if (typeid(e) == typeid(ValueError)) return Kind::value_error;
    if (typeid(e) == typeid(OsError)) return Kind::os_error;
    if (typeid(e) == typeid(TypeError)) return Kind::type_error;
    text = std::string(typeid(e).name()) + ": " + text;
    return Kind::other;
  }
  return Kind::nothing;
}

constexpr std::int64_t kGame = 10;
constexpr std::int64_t kGamePid = 100;
constexpr std::int64_t kOther = 20;

// One adapter over a fresh world, with the system calls that break each of
// its contract's failures.
struct Platform {
  const char* name;
  std::function<std::unique_ptr<DesktopAdapter>(World&)> make;
  const char* refuse_input;  // the system refuses every posted event
  const char* lose_cursor;   // the cursor position cannot be read
  const char* fail_capture;  // the screen cannot be read
};

struct Scene {
  const Platform& platform;
  World world;
  const WindowIdentity game{kGame, kGamePid};
  const Point inside{150, 80};
  int guard_calls = 0;

  explicit Scene(const Platform& p) : platform(p) {
    sim::Window other;
    other.id = kOther;
    other.pid = 200;
    other.title = "Notes";
    other.width = 300, other.height = 200;
    world.add_window(other);
    sim::Window game_window;
    game_window.id = kGame;
    game_window.pid = kGamePid;
    game_window.title = "MapleStory";
    game_window.x = 100, game_window.y = 50, game_window.width = 400, game_window.height = 300;
    world.add_window(game_window);
    world.bring_to_front(kGame);
  }

  void focus_other() { world.bring_to_front(kOther); }
  // Another window over the game's point while the game keeps the focus.
  void cover_point() {
    sim::Window overlay;
    overlay.id = 30;
    overlay.pid = 300;
    overlay.x = 140, overlay.y = 70, overlay.width = 30, overlay.height = 30;
    world.add_window(overlay);
  }
  void fail(const char* call) { world.failing.insert(call); }

  InputGuard answering(bool answer) {
    return [this, answer] {
      ++guard_calls;
      return answer;
    };
  }

  // Input that reached the system, cursor moves included.
  int inputs() const {
    int n = 0;
    for (const auto& e : world.events) {
      if (e.kind == "mouse_down" || e.kind == "mouse_up" || e.kind == "key_down" || e.kind == "key_up" ||
          e.kind == "warp") {
        ++n;
      }
    }
    return n;
  }
};

struct Clause {
  const char* what;
  std::function<void(Scene&)> arrange;
  std::function<void(DesktopAdapter&, Scene&)> call;
  Kind mac;
  Kind windows;
  // Raised before any input is sent or any guard is asked.
  bool quiet = false;
  // The text both adapters raise, where they share one.
  const char* text = nullptr;
};

const Platform kPlatforms[] = {
    {"macOS",
     [](World& world) -> std::unique_ptr<DesktopAdapter> {
       return std::make_unique<macos::MacDesktop>(macos::make_screen_frame, std::make_shared<sim::MacSim>(world),
                                                  [] { return 0.0; });
     },
     "CGEventPost", "CGEventCreate", "grab"},
    {"Windows",
     [](World& world) -> std::unique_ptr<DesktopAdapter> {
       return std::make_unique<windows::Desktop>(std::make_shared<sim::SimWin32System>(world));
     },
     "SendInput", "GetCursorPos", "BitBlt"},
};

class Contract : public ::testing::TestWithParam<int> {
 protected:
  const Platform& platform() const { return kPlatforms[GetParam()]; }

  void check(const std::vector<Clause>& clauses) {
    const bool mac = GetParam() == 0;
    for (const Clause& c : clauses) {
      SCOPED_TRACE(c.what);
      Scene scene(platform());
      if (c.arrange) c.arrange(scene);
      std::unique_ptr<DesktopAdapter> adapter = platform().make(scene.world);
      std::string text;
      const Kind kind = raised([&] { c.call(*adapter, scene); }, text);
      EXPECT_EQ(kind, mac ? c.mac : c.windows) << text;
      if (c.text != nullptr) {
        EXPECT_EQ(text, c.text);
      }
      if (c.quiet) {
        EXPECT_EQ(scene.inputs(), 0);
        EXPECT_EQ(scene.guard_calls, 0);
      }
    }
  }
};

constexpr Kind none = Kind::nothing;
constexpr Kind value = Kind::value_error;
constexpr Kind os = Kind::os_error;

TEST_P(Contract, QueriesFailOnlyWhereTheirAdapterSays) {
  check({
      {"identity of a closed window", [](Scene& s) { s.world.remove(kGame); },
       [](DesktopAdapter& d, Scene&) { EXPECT_EQ(d.identity(kGame), std::nullopt); }, none, none},
      {"foreground with no window in front",
       [](Scene& s) {
         s.world.front_pid.reset();
         s.world.foreground_window.reset();
       },
       [](DesktopAdapter& d, Scene&) { EXPECT_EQ(d.foreground(), std::nullopt); }, none, none},
      {"owner of a point over no window", nullptr,
       [](DesktopAdapter& d, Scene&) {
         EXPECT_EQ(d.owner({5000, 5000}), std::nullopt);
       },
       none, none},
      {"pressed of a code no shortcut names", nullptr, [](DesktopAdapter& d, Scene&) { EXPECT_FALSE(d.pressed(91)); },
       none, none},
      {"queries while the system answers nothing",
       [](Scene& s) {
         for (const char* call : {"CGWindowListCopyWindowInfo", "frontmostApplication", "CGEventSourceKeyState",
                                  "GetForegroundWindow", "IsWindow", "GetWindowThreadProcessId"}) {
           s.fail(call);
         }
       },
       [](DesktopAdapter& d, Scene& s) {
         EXPECT_EQ(d.identity(kGame), std::nullopt);
         EXPECT_EQ(d.foreground(), std::nullopt);
         EXPECT_EQ(d.owner(s.inside), std::nullopt);
         EXPECT_FALSE(d.pressed(65));
       },
       none, none},
      {"title of a closed window", [](Scene& s) { s.world.remove(kGame); },
       [](DesktopAdapter& d, Scene&) { EXPECT_EQ(d.title(kGame), ""); }, none, none},
      {"title without a privacy permission", [](Scene& s) { s.world.accessibility = false; },
       [](DesktopAdapter& d, Scene&) { d.title(kGame); }, os, none},
      {"rect of a closed window", [](Scene& s) { s.world.remove(kGame); },
       [](DesktopAdapter& d, Scene&) { d.rect(kGame); }, os, os},
      {"cursor the system cannot read", [](Scene& s) { s.fail(s.platform.lose_cursor); },
       [](DesktopAdapter& d, Scene&) { d.cursor(); }, none, os},
      {"activate a closed window", [](Scene& s) { s.world.remove(kGame); },
       [](DesktopAdapter& d, Scene& s) { d.activate(s.game); }, value, value},
      {"activate a window whose id another process now holds", [](Scene& s) { s.world.find(kGame)->pid = 999; },
       [](DesktopAdapter& d, Scene& s) { d.activate(s.game); }, value, value},
      {"activate without a privacy permission", [](Scene& s) { s.world.screen_recording = false; },
       [](DesktopAdapter& d, Scene& s) { d.activate(s.game); }, os, none},
      {"request permissions", nullptr, [](DesktopAdapter& d, Scene&) { d.request_permissions(); }, none,
       Kind::type_error},
  });
}

TEST_P(Contract, InputRefusesBadArgumentsBeforeAnythingElse) {
  const auto bad_text = [](const char* text) {
    return [text](DesktopAdapter& d, Scene& s) { d.type_text(text, s.game, s.answering(true)); };
  };
  const auto chord = [](std::vector<int> scans) {
    return [scans](DesktopAdapter& d, Scene& s) { d.press_scans(scans, s.game, s.answering(true)); };
  };
  // Refused even while the game is not in front: the argument is tested first.
  const auto unfocused = [](Scene& s) { s.focus_other(); };
  check({
      {"text with a stray byte", unfocused, bad_text("ab\xFF"), value, value, true, kTextNotUtf8},
      {"text cut inside a character", unfocused, bad_text("a\xC3"), value, value, true, kTextNotUtf8},
      {"text with a lone surrogate", unfocused, bad_text("\xED\xA0\x80"), value, value, true, kTextNotUtf8},
      {"empty text", unfocused, [](DesktopAdapter& d, Scene& s) { d.type_text("", s.game, s.answering(false)); }, none,
       none, true},
      {"a scan code below zero", unfocused, chord({-1}), value, value, true},
      {"a scan code beyond 16 bits", unfocused, chord({29, 0x10000}), value, value, true},
      {"an empty chord", unfocused, chord({}), value, none, true},
  });
}

TEST_P(Contract, GuardedInputStopsWithAnOsError) {
  const auto each = [](bool answer) {
    return std::vector<std::function<void(DesktopAdapter&, Scene&)>>{
        [=](DesktopAdapter& d, Scene& s) { d.type_text("ab", s.game, s.answering(answer)); },
        [=](DesktopAdapter& d, Scene& s) { d.press_enter(s.game, s.answering(answer)); },
        [=](DesktopAdapter& d, Scene& s) {
          d.press_scans(std::vector{29, 30}, s.game, s.answering(answer));
        },
        [=](DesktopAdapter& d, Scene& s) { d.pickup_key(true, s.game, s.answering(answer)); },
    };
  };
  std::vector<Clause> clauses;
  for (const auto& call : each(false)) clauses.push_back({"guard refuses", nullptr, call, os, os});
  for (const auto& call : each(true)) {
    clauses.push_back({"game not in front", [](Scene& s) { s.focus_other(); }, call, os, os, true});
    clauses.push_back({"system refuses the events", [](Scene& s) { s.fail(s.platform.refuse_input); }, call, os, os});
  }
  const InputGuard empty;
  const std::vector<std::function<void(DesktopAdapter&, Scene&)>> unguarded = {
      [=](DesktopAdapter& d, Scene& s) { d.type_text("ab", s.game, empty); },
      [=](DesktopAdapter& d, Scene& s) { d.press_enter(s.game, empty); },
      [=](DesktopAdapter& d, Scene& s) {
        d.press_scans(std::vector{29, 30}, s.game, empty);
      },
      [=](DesktopAdapter& d, Scene& s) { d.pickup_key(true, s.game, empty); },
  };
  for (const auto& call : unguarded) {
    clauses.push_back({"an empty guard allows input", nullptr,
                       [call](DesktopAdapter& d, Scene& s) {
                         call(d, s);
                         EXPECT_GT(s.inputs(), 0);
                       },
                       none, none});
    clauses.push_back(
        {"an empty guard still needs the game in front", [](Scene& s) { s.focus_other(); }, call, os, os, true});
  }
  clauses.push_back({"a guard's own error passes through", nullptr,
                     [](DesktopAdapter& d, Scene& s) {
                       d.press_scans(std::vector{29, 30}, s.game, []() -> bool { throw ValueError("guard"); });
                     },
                     value, value, false, "guard"});
  clauses.push_back({"a release needs neither focus nor guard", [](Scene& s) { s.focus_other(); },
                     [](DesktopAdapter& d, Scene& s) {
                       d.pickup_key(false, s.game, s.answering(false));
                       EXPECT_EQ(s.guard_calls, 0);
                       EXPECT_EQ(s.inputs(), 1);
                     },
                     none, none});
  check(clauses);
}

TEST_P(Contract, ClicksFailOnlyWithOsErrors) {
  const auto click = [](DesktopAdapter& d, Scene& s) { d.click(s.inside, s.game); };
  check({
      {"a click in the game", nullptr, click, none, none},
      {"game not in front", [](Scene& s) { s.focus_other(); }, click, os, os, true},
      {"point covered by another window", [](Scene& s) { s.cover_point(); }, click, os, os, true},
      {"point outside the game", nullptr,
       [](DesktopAdapter& d, Scene& s) {
         d.click({50, 20}, s.game);
       },
       os, os, true},
      {"system refuses the events", [](Scene& s) { s.fail(s.platform.refuse_input); }, click, os, os},
  });
}

TEST_P(Contract, CapturesRefuseSizesWithValueErrors) {
  const auto region = [](int width, int height) {
    return [=](DesktopAdapter& d, Scene&) { d.region(0, 0, width, height); };
  };
  const auto frame = [](DesktopAdapter& d, Scene& s) { d.frame(s.game); };
  const auto narrow = [](Scene& s) { s.world.find(kGame)->width = 99; };
  check({
      {"region of the largest size", nullptr, region(4096, 2304), none, none},
      {"region without width", nullptr, region(0, 19), value, value, false, kUnsupportedRegion},
      {"region too tall", nullptr, region(111, 2305), value, value, false, kUnsupportedRegion},
      {"region the screen cannot give", [](Scene& s) { s.fail(s.platform.fail_capture); }, region(111, 19), os, os},
      {"region without a privacy permission", [](Scene& s) { s.world.screen_recording = false; }, region(111, 19), os,
       none},
      {"patch the screen cannot give", [](Scene& s) { s.fail(s.platform.fail_capture); },
       [](DesktopAdapter& d, Scene& s) { d.patch(s.inside); }, os, os},
      {"frame of the game", nullptr, frame, none, none},
      {"frame of a window 99 wide", narrow, frame, value, value},
      {"frame while the game is not in front", [](Scene& s) { s.focus_other(); }, frame, os, value},
      {"frame the screen cannot give", [](Scene& s) { s.fail(s.platform.fail_capture); }, frame, os, os},
  });
}

INSTANTIATE_TEST_SUITE_P(Adapters, Contract, ::testing::Values(0, 1), [](const ::testing::TestParamInfo<int>& info) {
  return std::string(kPlatforms[info.param].name);
});

}  // namespace
}  // namespace corv::desktop

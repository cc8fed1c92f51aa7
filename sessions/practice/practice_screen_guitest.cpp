#include "desktop/sim/practice_screen/practice_screen.h"

#include <gtest/gtest.h>
#include <tcl.h>
#include <tk.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sessions/practice/game.h"
#include "tk/interp.h"

namespace corv::desktop::sim {
namespace {

// The game the screen shows in these tests: the program's own practice game.
namespace practice = ::corv::sessions::practice;

// A Tk interpreter of its own for each test, deleted at the end.
class Tk {
 public:
  Tk() {
    // A failing binding fails the test instead of opening Tk's error box.
    interp_.on_error([](const std::string& text) { ADD_FAILURE() << text; });
  }
  const tk::Interp& interp() const { return interp_; }
  // The tests' own scripts, written here as constants.
  std::string eval(const std::string& script) const {
    EXPECT_EQ(Tcl_Eval(interp_.raw(), script.c_str()), TCL_OK) << script << ": " << Tcl_GetStringResult(interp_.raw());
    return Tcl_GetStringResult(interp_.raw());
  }
  void idle() const {
    while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT) != 0) {
    }
  }

 private:
  tk::Interp interp_ = tk::Interp::tk();
};

struct Fixture : ::testing::Test {
  Tk tk;
  practice::Game game;
  std::unique_ptr<PracticeScreen> screen = std::make_unique<PracticeScreen>(tk.interp(), game.world());

  // Tk delivers generated pointer events only to windows on the screen.
  Fixture() { tk.eval("update"); }

  std::string image() const { return tk.eval(screen->path() + ".screen cget -image"); }
  Rgb shown(int x, int y) const {
    std::string rgb = tk.eval(image() + " get " + std::to_string(x) + " " + std::to_string(y));
    int r = 0, g = 0, b = 0;
    std::sscanf(rgb.c_str(), "%d %d %d", &r, &g, &b);
    return {r, g, b};
  }
  void at(const std::string& event, desktop::Point p, long long time) const {
    tk.eval("event generate " + screen->path() + ".screen <" + event + "> -x " + std::to_string(p.x) + " -y " +
            std::to_string(p.y) + " -time " + std::to_string(time));
  }
  void click(desktop::Point p, long long time) const {
    at("ButtonPress-1", p, time);
    at("ButtonRelease-1", p, time + 20);
  }
  // At the X server moment `time`, in milliseconds.
  void key(const std::string& kind, const std::string& keysym, long long time = 0) const {
    tk.eval("event generate " + screen->path() + " <" + kind + "> -keysym " + keysym + " -time " + std::to_string(time));
  }
  std::vector<std::string> logged(std::string_view kind) {
    std::vector<std::string> out;
    for (const Event& e : game.world().events) {
      if (e.kind == kind) out.push_back(std::to_string(e.code) + "@" + std::to_string(e.count));
    }
    return out;
  }
};

TEST_F(Fixture, ShowsTheSimulatedScreenAndRedrawsOnlyOnChange) {
  EXPECT_EQ(tk.eval("wm title " + screen->path()), kPracticeScreenTitle);
  const auto& w = *game.world().find(practice::Game::kWindowId);
  EXPECT_EQ(tk.eval("image width " + image()), std::to_string(static_cast<int>(w.x + w.width)));
  EXPECT_EQ(tk.eval("image height " + image()), std::to_string(static_cast<int>(w.y + w.height)));
  const desktop::Point permit = game.permit();
  for (desktop::Point p : {desktop::Point{0, 0}, permit, desktop::Point{permit.x + 3, permit.y - 4}}) {
    EXPECT_EQ(shown(p.x, p.y), game.world().screen_pixel(p.x, p.y)) << p.x << "," << p.y;
  }
  EXPECT_FALSE(screen->refresh());

  const desktop::Point field{580, 270};
  const Rgb before = shown(field.x, field.y);
  game.show_overlay(practice::Overlay::name);
  EXPECT_TRUE(screen->refresh());
  EXPECT_EQ(shown(field.x, field.y), game.world().screen_pixel(field.x, field.y));
  EXPECT_NE(shown(field.x, field.y), before);
  EXPECT_FALSE(screen->refresh());

  // A pixel changed in place is a change too.
  game.world().find(practice::Game::kWindowId)->image.set(0, 0, {1, 2, 3});
  EXPECT_TRUE(screen->refresh());
  EXPECT_EQ(shown(static_cast<int>(w.x), static_cast<int>(w.y)), (Rgb{1, 2, 3}));
}

TEST_F(Fixture, PointerAndButtonsAreTheSimulatedMouse) {
  const desktop::Point permit = game.permit();
  at("Motion", {permit.x - 30, permit.y + 5}, 1000);
  EXPECT_EQ(game.world().cursor_x, permit.x - 30);
  EXPECT_EQ(game.world().cursor_y, permit.y + 5);

  // Two presses within the double-click interval pair; a later one does not.
  click(permit, 1000);
  click(permit, 1200);
  EXPECT_EQ(game.overlay(), practice::Overlay::name);
  click(permit, 5000);
  EXPECT_EQ(logged("mouse_down"), (std::vector<std::string>{"0@1", "0@2", "0@1"}));
  EXPECT_EQ(logged("mouse_up"), (std::vector<std::string>{"0@1", "0@2", "0@1"}));
  EXPECT_EQ(game.world().cursor_x, permit.x);
}

TEST_F(Fixture, TypedKeysReachTheGameAndTheKeyState) {
  const desktop::Point permit = game.permit();
  click(permit, 1000);
  click(permit, 1100);
  ASSERT_EQ(game.overlay(), practice::Overlay::name);
  for (const char* k : {"s", "h", "o", "p"}) {
    key("KeyPress", k);
    key("KeyRelease", k);
    tk.idle();
  }
  EXPECT_EQ(game.typed_name(), "shop");
  EXPECT_TRUE(game.world().mac_down.empty());
  key("KeyPress", "Return");
  key("KeyRelease", "Return");
  tk.idle();
  EXPECT_TRUE(game.store());
}

TEST_F(Fixture, AKeyPressedAgainBeforeTheProgramIdlesTypesAgain) {
  const desktop::Point permit = game.permit();
  click(permit, 1000);
  click(permit, 1100);
  ASSERT_EQ(game.overlay(), practice::Overlay::name);
  // "1000" typed while the program is too busy to idle between the keys.
  long long time = 2000;
  for (const char* k : {"1", "0", "0", "0"}) {
    key("KeyPress", k, time);
    key("KeyRelease", k, time + 30);
    time += 60;
  }
  tk.idle();
  EXPECT_EQ(game.typed_name(), "1000");
  EXPECT_TRUE(game.world().mac_down.empty());
  EXPECT_EQ(logged("key_up").size(), 4u);
}

TEST_F(Fixture, KeysAreHeldUntilReleasedAndNotAcrossAutoRepeat) {
  key("KeyPress", "F5");
  key("KeyPress", "Shift_L");
  key("KeyPress", "Shift_R");
  EXPECT_EQ(game.world().vk_down, (std::set<int>{16, 116}));
  EXPECT_EQ(game.world().mac_down, (std::set<int>{56, 60, 96}));

  // A repeat arrives as a release and a press of one moment: the key stays
  // down.
  key("KeyRelease", "F5", 500);
  key("KeyPress", "F5", 500);
  tk.idle();
  EXPECT_EQ(game.world().vk_down.count(116), 1u);
  EXPECT_EQ(logged("key_down").size(), 3u);

  // One Shift up leaves Shift held by the other.
  key("KeyRelease", "Shift_L");
  tk.idle();
  EXPECT_EQ(game.world().vk_down, (std::set<int>{16, 116}));
  EXPECT_EQ(game.world().mac_down, (std::set<int>{60, 96}));

  // Losing the focus lets go of everything.
  tk.eval("event generate " + screen->path() + " <FocusOut> -detail NotifyNonlinear");
  EXPECT_TRUE(game.world().vk_down.empty());
  EXPECT_TRUE(game.world().mac_down.empty());
  EXPECT_EQ(logged("key_up").size(), 3u);
}

TEST_F(Fixture, ClosingTheWindowLetsGoOfKeysAndStopsDrawing) {
  key("KeyPress", "Escape");
  EXPECT_EQ(game.world().vk_down, (std::set<int>{27}));
  const std::string key_up = tk.eval("bind " + screen->path() + " <KeyRelease>");
  tk.eval("destroy " + screen->path());
  EXPECT_FALSE(screen->open());
  EXPECT_TRUE(game.world().vk_down.empty());
  game.show_overlay(practice::Overlay::name);
  EXPECT_FALSE(screen->refresh());
  screen.reset();
  // Nothing left behind can reach the screen that is gone.
  EXPECT_EQ(Tcl_Eval(tk.interp().raw(), key_up.c_str()), TCL_ERROR);
  EXPECT_NE(std::string(Tcl_GetStringResult(tk.interp().raw())).find("no callback"), std::string::npos);
}

TEST_F(Fixture, OutlivingTheApplicationsMainWindowIsSafe) {
  // The program's window closing takes the screen with it, before the
  // screen's owner lets go of it.
  tk.eval("destroy .");
  EXPECT_FALSE(screen->open());
  screen.reset();
}

TEST(PracticeStrip, SwitchesAndButtonsReachTheirOwner) {
  Tk tk;
  practice::Game game;
  std::vector<std::string> calls;
  PracticeOptions options;
  options.switches.push_back({"Place taken", true, [&](bool on) { calls.push_back(on ? "taken on" : "taken off"); }});
  options.switches.push_back({"Buyers", false, [&](bool on) { calls.push_back(on ? "buyers on" : "buyers off"); }});
  options.buttons.push_back({"Reset game", [&] { calls.push_back("reset"); }});
  int timer_turns = 0;
  options.on_timer = [&] { ++timer_turns; };
  PracticeScreen screen(tk.interp(), game.world(), options);
  const std::string strip = screen.path() + ".strip";
  EXPECT_EQ(tk.eval(strip + ".switch0 cget -text"), "Place taken");
  EXPECT_EQ(tk.eval(strip + ".switch0 instate selected"), "1");
  EXPECT_EQ(tk.eval(strip + ".switch1 instate selected"), "0");
  EXPECT_EQ(tk.eval(strip + ".button0 cget -text"), "Reset game");
  tk.eval(strip + ".switch0 invoke");
  tk.eval(strip + ".switch1 invoke");
  tk.eval(strip + ".button0 invoke");
  tk.eval(strip + ".switch1 invoke");
  EXPECT_EQ(calls, (std::vector<std::string>{"taken off", "buyers on", "reset", "buyers off"}));
  // The owner's hook runs on the screen's own timer.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (timer_turns < 2 && std::chrono::steady_clock::now() < until) Tcl_DoOneEvent(TCL_ALL_EVENTS);
  EXPECT_GE(timer_turns, 2);
}

TEST(PracticePlace, WhollyOnTheScreenWhateverItsSize) {
  // The practice game as the program shows it: the simulated desktop to the
  // far corner of the game's window, the strip under it.
  const practice::Game game;
  const Extent content{game.options().left + game.options().width, game.options().top + game.options().height};
  constexpr int kStrip = 55;
  // A window manager's frame: its border and its title bar.
  struct Frame {
    int side = 0, title = 0;
  };
  constexpr Frame kBare{}, kFramed{4, 24};
  enum class Where { right_of_main, left_of_main, right_edge_bottom, right_edge_top };
  struct Case {
    const char* name;
    Extent screen;
    ScreenBox main;  // its frame included; the program's window is 980 wide
    Frame frame;
    double scale;
    Where where;
    bool store_clear;  // the game's own store window clear of the main window
  };
  const Case cases[] = {
      {"2560 x 1440: beside it", {2560, 1440}, {0, 0, 980, 820}, kBare, 1, Where::right_of_main, true},
      {"2560 x 1440, main on the right", {2560, 1440}, {1500, 40, 980, 820}, kBare, 1, Where::left_of_main, true},
      {"1920 x 1080", {1920, 1080}, {0, 0, 980, 820}, kBare, 1, Where::right_edge_bottom, true},
      {"1920 x 1080 framed", {1920, 1080}, {0, 0, 988, 848}, kFramed, 1, Where::right_edge_bottom, true},
      {"1920 x 1080, main at the bottom", {1920, 1080}, {0, 260, 980, 820}, kBare, 1, Where::right_edge_top, false},
      {"1366 x 768", {1366, 768}, {0, 0, 980, 668}, kBare, 713.0 / 818, Where::right_edge_bottom, false},
      {"1366 x 768 framed", {1366, 768}, {0, 0, 988, 696}, kFramed, 685.0 / 818, Where::right_edge_bottom, false},
      {"1280 x 800", {1280, 800}, {0, 0, 980, 700}, kBare, 1280.0 / 1466, Where::right_edge_bottom, false},
      {"1024 x 600, smaller than the main window", {1024, 600}, {0, 0, 980, 640}, kBare, 545.0 / 818,
       Where::right_edge_bottom, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double scale = fit_scale(content, {2 * c.frame.side, kStrip + c.frame.title + c.frame.side}, c.screen);
    EXPECT_NEAR(scale, c.scale, 1e-9);
    const Extent view{static_cast<int>(content.width * scale), static_cast<int>(content.height * scale)};
    const Extent size{view.width + 2 * c.frame.side, view.height + kStrip + c.frame.title + c.frame.side};
    const desktop::Point at = place_beside(c.main, size, c.screen);
    EXPECT_GE(at.x, 0);
    EXPECT_GE(at.y, 0);
    EXPECT_LE(at.x + size.width, c.screen.width);
    EXPECT_LE(at.y + size.height, c.screen.height);
    switch (c.where) {
      case Where::right_of_main:
        EXPECT_EQ(at.x, c.main.x + c.main.width + kBesideGap);
        EXPECT_EQ(at.y, c.main.y);
        break;
      case Where::left_of_main:
        EXPECT_EQ(at.x + size.width + kBesideGap, c.main.x);
        EXPECT_EQ(at.y, c.main.y);
        break;
      case Where::right_edge_bottom:
      case Where::right_edge_top:
        EXPECT_EQ(at.x + size.width, c.screen.width);
        EXPECT_EQ(at.y, c.where == Where::right_edge_top ? 0 : c.screen.height - size.height);
        break;
    }
    // Close Store and Sold Items, where the view shows them.
    const sessions::OwnerPoints store = game.owner_points();
    for (desktop::Point p : {store.button, store.sold}) {
      const int x = at.x + c.frame.side + static_cast<int>(p.x * scale);
      const int y = at.y + c.frame.title + static_cast<int>(p.y * scale);
      const bool covered =
          x >= c.main.x && x < c.main.x + c.main.width && y >= c.main.y && y < c.main.y + c.main.height;
      if (c.store_clear) {
        EXPECT_FALSE(covered) << p.x << "," << p.y;
      }
    }
  }
}

// Runs Tk's events for a while, as the program's main loop would.
void run_for(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT) != 0) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// A practice screen that opens beside the application's main window.
struct BesideMain {
  Tk tk;
  practice::Game game;
  std::unique_ptr<PracticeScreen> screen;

  // The main window at `geometry`; the screen waits for it to show.
  void open(const std::string& geometry) {
    tk.eval("wm geometry . " + geometry);
    PracticeOptions options;
    options.beside = ".";
    screen = std::make_unique<PracticeScreen>(tk.interp(), game.world(), options);
  }
  int winfo(const std::string& what, const std::string& window) const {
    return std::stoi(tk.eval("winfo " + what + " " + window));
  }
};

TEST(PracticePlace, TheScreenShowsOnceTheOtherWindowDoesWhollyOnTheScreen) {
  BesideMain b;
  b.open("300x200+40+30");
  b.tk.eval("wm withdraw .");
  run_for(300);
  EXPECT_EQ(b.winfo("ismapped", b.screen->path()), 0);
  b.tk.eval("wm deiconify .");
  run_for(400);
  ASSERT_EQ(b.winfo("ismapped", b.screen->path()), 1);
  // This display is too narrow for the two side by side: against its right
  // edge, and low, where it covers less of the other window.
  EXPECT_EQ(b.winfo("rootx", b.screen->path()) + b.winfo("width", b.screen->path()), b.winfo("screenwidth", "."));
  EXPECT_EQ(b.winfo("rooty", b.screen->path()) + b.winfo("height", b.screen->path()), b.winfo("screenheight", "."));
  EXPECT_EQ(b.screen->scale(), 1);
}

TEST(PracticePlace, AScreenTooSmallShowsItSmallerAndThePointerFollows) {
  BesideMain b;
  // A window far to the right makes the simulated desktop twice as wide as
  // this display.
  desktop::sim::Window far;
  far.id = 99;
  far.x = 3100;
  far.y = 0;
  far.width = 100;
  far.height = 100;
  b.game.world().add_window(std::move(far));
  b.open("300x200+0+0");
  run_for(400);
  PracticeScreen& screen = *b.screen;
  practice::Game& game = b.game;
  const Tk& tk = b.tk;
  ASSERT_EQ(b.winfo("ismapped", screen.path()), 1);
  const int display = b.winfo("screenwidth", ".");
  EXPECT_DOUBLE_EQ(screen.scale(), display / 3200.0);
  EXPECT_LE(b.winfo("rootx", screen.path()) + b.winfo("width", screen.path()), display);
  const std::string label = screen.path() + ".screen";
  EXPECT_EQ(tk.eval("image width [" + label + " cget -image]"), std::to_string(display));

  // The permit where the smaller view shows it: a double-click there opens
  // the store-name dialog.
  const desktop::Point permit = game.permit();
  const auto view = [&](int v) { return std::to_string(static_cast<int>(std::lround(v * screen.scale()))); };
  for (long long time : {1000, 1100}) {
    for (const char* event : {"ButtonPress-1", "ButtonRelease-1"}) {
      tk.eval("event generate " + label + " <" + event + "> -x " + view(permit.x) + " -y " + view(permit.y) +
              " -time " + std::to_string(time));
    }
  }
  EXPECT_NEAR(game.world().cursor_x, permit.x, 1 / screen.scale());
  EXPECT_NEAR(game.world().cursor_y, permit.y, 1 / screen.scale());
  EXPECT_EQ(game.overlay(), practice::Overlay::name);
}

// The host's keyboard, as a real desktop reads it: the whole display's
// keymap, whichever window has the focus. Keys are pressed through the X
// server's test extension, as a keyboard would press them.
TEST(HostKeyboard, AnswersFromTheDisplaysKeymap) {
  Tk tk;
  practice::Game game;
  PracticeScreen screen(tk.interp(), game.world());
  struct Case {
    const char* keysym;
    int mac;
  };
  const Case cases[] = {{"Control_L", 59}, {"Control_R", 62}, {"Alt_L", 58}, {"Alt_R", 61},
                        {"Shift_L", 56},   {"Shift_R", 60},   {"s", 1},      {"F8", 100}};
  const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(30)); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keysym);
    EXPECT_FALSE(screen.host_key_down(c.mac));
    ASSERT_EQ(std::system((std::string("xdotool keydown ") + c.keysym).c_str()), 0);
    settle();
    EXPECT_TRUE(screen.host_key_down(c.mac));
    EXPECT_FALSE(screen.host_key_down(c.mac == 1 ? 2 : 1));
    ASSERT_EQ(std::system((std::string("xdotool keyup ") + c.keysym).c_str()), 0);
    settle();
    EXPECT_FALSE(screen.host_key_down(c.mac));
  }
  // Nothing of it reaches the simulated world's own key state.
  EXPECT_TRUE(game.world().mac_down.empty());
}

TEST(SimKey, NamesTheKeysOfTheSimulatedKeyboard) {
  struct Case {
    const char* keysym;
    std::optional<SimKey> key;
  };
  const Case cases[] = {
      {"a", SimKey{65, 0}},       {"Z", SimKey{90, 6}},       {"7", SimKey{55, 26}},     {"F1", SimKey{112, 122}},
      {"F12", SimKey{123, 111}},  {"Escape", SimKey{27, 53}}, {"space", SimKey{32, 49}}, {"Control_R", SimKey{17, 62}},
      {"Return", SimKey{13, 36}}, {"F13", std::nullopt},      {"F01", std::nullopt},     {"minus", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(sim_key(c.keysym), c.key) << c.keysym;
}

}  // namespace
}  // namespace corv::desktop::sim

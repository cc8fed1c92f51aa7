// The whole program as a person uses it on Linux: started on a display of
// its own, driven by real pointer and key events on its window and on the
// practice screen, and checked by what shows on the screen, the files it
// writes and how it ends.
#include <signal.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands.h"
#include "app/practice_market.h"
#include "app/shortcut_editing.h"
#include "app/styles.h"
#include "app/x_session_testing.h"
#include "recognition/shop_dialog.h"
#include "sessions/click_session.h"
#include "sessions/practice/game.h"
#include "settings/dialogs.h"
#include "settings/files.h"
#include "settings/loop_settings.h"
#include "settings/preferences.h"
#include "testkit/read_only_folder.h"
#include "testkit/temp_folder.h"
#include "tk/interp.h"

namespace corv::app::testing {
namespace {

using desktop::Rgb;

constexpr int kScreenWidth = 2600;
constexpr int kScreenHeight = 1000;
// Where the program's window goes: right of the practice screen, so neither
// covers the other.
constexpr int kWindowLeft = 1500;
// A free corner for the pointer, over neither window.
constexpr int kParkX = kScreenWidth - 5, kParkY = kScreenHeight - 5;
// Where the text samples are drawn: below both windows.
constexpr int kSampleTop = 880;

const std::string kMainTitle = "Corvelle 1.19.1";
const std::string kPracticeTitle = "Corvelle practice screen";
const std::string kStoreName = "Maple Mart";
// The background of a badge that shows a capture is held.
constexpr Rgb kCapturedBadge{0xdc, 0xfc, 0xe7};
// The Open Store button as the practice game draws it, enabled and not.
constexpr Rgb kOpenStoreEnabled{120, 60, 160};
constexpr Rgb kOpenStoreDisabled{160, 160, 160};

// The practice game of these tests: a market without other people, unless a
// test asks for them.
std::vector<std::string> market(int place_taken = 0, std::string_view buyers = "off") {
  return {std::string(kPlaceTakenVariable) + "=" + std::to_string(place_taken),
          std::string(kBuyersVariable) + "=" + std::string(buyers)};
}

std::optional<Json> read_json(const fs::path& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  try {
    return Json::parse(text.str());
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

std::vector<Json> read_lines(const fs::path& path) {
  std::vector<Json> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    try {
      out.push_back(Json::parse(line));
    } catch (const Json::exception&) {
      out.push_back(Json("unreadable"));
    }
  }
  return out;
}

class Practice : public ::testing::Test {
 protected:
  // One display for the test program: Tk keeps its connection to a display
  // for the life of the process, so the display must live as long.
  static void SetUpTestSuite() {
    shared_session_ = new XSession(kScreenWidth, kScreenHeight);
    // The samples are drawn by a Tk of the test's own on the same display.
    ::setenv("DISPLAY", shared_session_->display().c_str(), 1);
    shared_tk_ = new tk::Interp(tk::Interp::tk());
    style_for_samples(*shared_tk_);
  }
  static void TearDownTestSuite() {
    delete shared_tk_;
    shared_tk_ = nullptr;
    delete shared_session_;
    shared_session_ = nullptr;
  }
  static inline XSession* shared_session_ = nullptr;
  static inline tk::Interp* shared_tk_ = nullptr;

  Practice() : session_(*shared_session_), tk_(shared_tk_) {}
  ~Practice() override {
    if (program_ && program_->process().running()) {
      program_->process().signal(SIGKILL);
      program_->process().wait(10);
    }
  }

  // Starts the program and waits for both of its windows; the program's
  // window is moved beside the practice screen.
  void start(const std::vector<std::string>& env = market()) {
    program_ = std::make_unique<Program>(session_, folder_.path(), CORVELLE_PATH, env);
    ASSERT_TRUE(wait_until([&] { return session_.find(kMainTitle, true) && session_.find(kPracticeTitle); }, 30))
        << log();
    main_ = *session_.find(kMainTitle, true);
    practice_ = *session_.find(kPracticeTitle);
    session_.move_window(practice_, 0, 0);
    session_.move_window(main_, kWindowLeft, 0);
    ASSERT_TRUE(wait_until([&] { return session_.geometry(main_).x == kWindowLeft; }, 10));
    session_.move_pointer(kParkX, kParkY);
  }

  // Closes the program as a window manager's close button would; answers
  // its exit status.
  std::optional<int> close() {
    session_.request_close(main_);
    return program_->process().wait(20);
  }

  std::string log() const { return testkit::slurp(folder_.file("program.log")); }

  // Draws `text` in a widget of `kind` and `style` and keeps its pixels.
  TextSample sample(const std::string& kind, const std::string& text, const std::string& style) {
    return draw_sample(*tk_, kind, text, style, 0, kSampleTop, [&](const tk::Interp& tk, const Rect& r) {
      // The server draws what Tk sent on its own time; read until two reads
      // agree.
      Shot shot, again;
      wait_until(
          [&] {
            tk.call({"update"});
            again = session_.shoot(r);
            const bool same = again.px == shot.px;
            shot = std::move(again);
            return same;
          },
          5);
      return shot;
    });
  }

  // Waits until `text`, drawn as a widget of `kind` and `style`, shows in
  // the program's window.
  std::optional<Found> find_text(const std::string& kind, const std::string& text, const std::string& style = "",
                                 double seconds = 10) {
    const TextSample s = sample(kind, text, style);
    EXPECT_FALSE(s.px.empty()) << "nothing drawn for " << text;
    std::optional<Found> found;
    wait_until(
        [&] {
          const Rect where = session_.geometry(main_);
          found = find_in(session_.shoot(where), where, s);
          return found.has_value();
        },
        seconds, std::chrono::milliseconds(100));
    return found;
  }

  // Clicks the program's button that shows `text`.
  void press(const std::string& text, const std::string& style = "") {
    session_.move_pointer(kParkX, kParkY);
    const std::optional<Found> at = find_text("ttk::button", text, style);
    ASSERT_TRUE(at) << "no button \"" << text << "\" on screen";
    session_.click(at->center_x(), at->center_y());
    session_.move_pointer(kParkX, kParkY);
  }

  // Shows a page with its Ctrl+number key, in the program's window.
  void page(int number) {
    session_.focus(main_);
    session_.xdo({"key", "ctrl+" + std::to_string(number)});
  }

  // What the practice screen shows against what the game shows in `state`.
  bool practice_shows(const std::function<void(sessions::practice::Game&)>& state) {
    sessions::practice::Game expected;
    state(expected);
    // The simulated screen, without the strip of switches under it.
    Rect r = session_.geometry(practice_);
    r.width = std::min(r.width, expected.options().left + expected.options().width);
    r.height = std::min(r.height, expected.options().top + expected.options().height);
    const Shot shot = session_.shoot(r);
    for (int y = 0; y < shot.height; y += 2) {
      for (int x = 0; x < shot.width; x += 2) {
        if (shot.at(x, y) != expected.world().screen_pixel(x, y)) return false;
      }
    }
    return true;
  }

  // Points the simulated cursor at a screen point of the simulated desktop.
  void hover(desktop::Point p) {
    const Rect r = session_.geometry(practice_);
    session_.move_pointer(r.x + p.x, r.y + p.y);
  }
  void double_click(desktop::Point p) {
    const Rect r = session_.geometry(practice_);
    session_.click(r.x + p.x, r.y + p.y, 2);
  }
  // Holds the keys down in the practice screen until `done` or the
  // deadline, then lets go.
  bool hold_keys(const std::vector<std::string>& keys, const std::function<bool()>& done, double seconds) {
    session_.focus(practice_);
    for (const auto& k : keys) session_.xdo({"keydown", k});
    const bool ok = wait_until(done, seconds);
    for (auto k = keys.rbegin(); k != keys.rend(); ++k) session_.xdo({"keyup", *k});
    return ok;
  }

  // Holds the keys down with `window` focused until `done` or the deadline,
  // then lets go: a person's hand on the keyboard, whichever window has
  // the focus.
  bool hold_keys_on(::Window window, const std::vector<std::string>& keys, const std::function<bool()>& done,
                    double seconds) {
    session_.focus(window);
    std::vector<std::string> down{"keydown"}, up{"keyup"};
    down.insert(down.end(), keys.begin(), keys.end());
    up.insert(up.end(), keys.rbegin(), keys.rend());
    session_.xdo(down);
    const bool ok = wait_until(done, seconds);
    session_.xdo(up);
    return ok;
  }

  // What the practice game's store shows, read from one pixel of its Open
  // Store button.
  enum class Store { none, shown, open };
  Store store() {
    const sessions::practice::Game game;
    const Rect r = session_.geometry(practice_);
    const Shot shot = session_.shoot(Rect{r.x + game.open_store().x, r.y + game.open_store().y, 1, 1});
    if (shot.at(0, 0) == kOpenStoreEnabled) return Store::shown;
    if (shot.at(0, 0) == kOpenStoreDisabled) return Store::open;
    return Store::none;
  }

  // Settings a returning person has: the store name typed and confirmed,
  // failure popups dismissed, Enter mode, and the calibrations of the
  // practice game's dialogs (and its relisting loop) for its window.
  struct Seed {
    bool until_success = false;
    bool with_retry = false;
    bool with_loop = false;
  };
  void seed_settings(Seed seed) {
    const auto [until_success, with_retry, with_loop] = seed;
    Json prefs = settings::preference_defaults();
    prefs["store_name"] = kStoreName;
    prefs["auto_enabled"] = true;
    prefs["retry_enabled"] = true;
    prefs["until_success"] = until_success;
    prefs["seconds"] = "120";
    settings::write_preferences(file(settings::kPreferencesFileName), prefs);
    sessions::practice::Game game;
    settings::write_dialog_captures(file(settings::kDialogsFileName), game.target().rect, game.name_calibration(),
                                    with_retry ? game.popup_calibration() : settings::DialogCalibration{});
    if (with_loop) {
      std::ofstream(file(settings::kLoopFileName), std::ios::binary)
          << settings::loop_settings_bytes(game.loop_settings("5", "1000"));
    }
  }

  // The person takes the place by hand and closes the store again, as its
  // Close Store button and the confirmation's OK do: the place is free now,
  // and taken for the next names.
  void open_and_close_store_by_hand(const sessions::practice::Game& game) {
    double_click(game.permit());
    ASSERT_TRUE(shows(sessions::practice::Overlay::name));
    session_.focus(practice_);
    session_.xdo({"key", "Return"});
    ASSERT_TRUE(wait_until([&] { return store() == Store::shown; }, 5));
    const Rect r = session_.geometry(practice_);
    session_.click(r.x + game.owner_points().button.x, r.y + game.owner_points().button.y);
    ASSERT_TRUE(wait_until(
        [&] {
          return practice_shows([](sessions::practice::Game& g) {
            g.show_store(false);
            g.show_overlay(sessions::practice::Overlay::close_confirm);
          });
        },
        5));
    sessions::practice::Game confirming;
    confirming.show_overlay(sessions::practice::Overlay::close_confirm);
    const recognition::DialogKind close_kind[] = {recognition::DialogKind::close};
    const desktop::Point ok =
        recognition::detect_shop_dialog(confirming.desktop().frame(confirming.identity()), close_kind).ok;
    session_.click(r.x + confirming.options().left + ok.x, r.y + confirming.options().top + ok.y);
    ASSERT_TRUE(wait_until([&] { return store() == Store::none; }, 5));
    session_.move_pointer(kParkX, kParkY);
  }
  bool shows(sessions::practice::Overlay overlay) {
    return wait_until([&] { return practice_shows([&](sessions::practice::Game& g) { g.show_overlay(overlay); }); }, 5);
  }

  // The last stop record, once there are `count` of them.
  std::optional<Json> stop_number(std::size_t count, double seconds) {
    if (!wait_until([&] { return records("stop").size() >= count; }, seconds)) return std::nullopt;
    return records("stop").at(count - 1);
  }

  fs::path file(const char* name) const { return folder_.file(name); }
  std::vector<Json> run_log() const { return read_lines(folder_.file("Corvelle Run Log.jsonl")); }
  std::vector<Json> records(std::string_view event) const {
    std::vector<Json> out;
    for (const Json& r : run_log()) {
      if (r.is_object() && r.value("event", "") == event) out.push_back(r);
    }
    return out;
  }

  // The permit captured by hovering it through the countdown.
  void capture_permit(const sessions::practice::Game& game) {
    page(1);
    press("Capture permit (5s)");
    hover(game.permit());
    // The status card's badge turns green once the permit is held.
    ASSERT_TRUE(wait_until([&] { return has_colour(kCapturedBadge); }, 15)) << log();
    session_.move_pointer(kParkX, kParkY);
  }

  void type_store_name(const std::string& name);

  bool has_colour(Rgb c) {
    const Shot shot = session_.shoot(session_.geometry(main_));
    return std::find(shot.px.begin(), shot.px.end(), c) != shot.px.end();
  }

  XSession& session_;
  tk::Interp* tk_;
  testkit::TempFolder folder_{"corv-practice"};
  std::unique_ptr<Program> program_;
  ::Window main_ = 0;
  ::Window practice_ = 0;
};

TEST_F(Practice, TheGameShowsAndAnswersThePersonsClicksAndKeys) {
  ASSERT_NO_FATAL_FAILURE(start());
  const sessions::practice::Game game;
  EXPECT_TRUE(wait_until([&] { return practice_shows([](sessions::practice::Game&) {}); }, 5));
  // A double-click on the permit opens the store-name dialog; typed keys go
  // into its field and Return submits the name.
  double_click(game.permit());
  ASSERT_TRUE(wait_until(
      [&] {
        return practice_shows([](sessions::practice::Game& g) { g.show_overlay(sessions::practice::Overlay::name); });
      },
      5));
  session_.focus(practice_);
  session_.xdo({"type", "--delay", "30", "ab"});
  session_.xdo({"key", "Return"});
  EXPECT_TRUE(wait_until([&] { return practice_shows([](sessions::practice::Game& g) { g.show_store(false); }); }, 5));
  EXPECT_EQ(close(), 0) << log();
}

// Types the store name into its field on the Store name page, with typing
// switched on.
void Practice::type_store_name(const std::string& name) {
  page(2);
  session_.move_pointer(kParkX, kParkY);
  const std::optional<Found> check =
      find_text("ttk::checkbutton", "Type my store name and confirm", "Visible.TCheckbutton");
  ASSERT_TRUE(check) << "no typing switch on screen";
  session_.click(check->center_x(), check->center_y());
  session_.move_pointer(kParkX, kParkY);
  const std::optional<Found> label = find_text("ttk::label", "Store name");
  ASSERT_TRUE(label) << "no store name label on screen";
  // The field lies right under its label.
  session_.click(label->x + 30, label->y + label->height + 20);
  session_.xdo({"key", "End"});
  for (int i = 0; i < 8; ++i) session_.xdo({"key", "BackSpace"});
  session_.xdo({"type", "--delay", "20", name});
  session_.move_pointer(kParkX, kParkY);
}

TEST_F(Practice, ASessionTakesThePlaceAndTheStopShortcutEndsTheNext) {
  ASSERT_NO_FATAL_FAILURE(start());
  sessions::practice::Game game;
  ASSERT_NO_FATAL_FAILURE(capture_permit(game));

  // The person opens the store-name dialog; Corvelle calibrates it.
  double_click(game.permit());
  ASSERT_TRUE(wait_until(
      [&] {
        return practice_shows([](sessions::practice::Game& g) { g.show_overlay(sessions::practice::Overlay::name); });
      },
      5));
  page(1);
  press("Auto-detect visible shop dialog (5s)");
  ASSERT_TRUE(wait_until(
      [&] {
        auto dialogs = read_json(file("Corvelle Dialogs.json"));
        return dialogs && dialogs->dump().find("\"name\"") != std::string::npos;
      },
      15))
      << log();

  ASSERT_NO_FATAL_FAILURE(type_store_name(kStoreName));
  press("Start session (5s)", "Primary.TButton");
  // Corvelle types the name and confirms: the store opens.
  ASSERT_TRUE(wait_until([&] { return practice_shows([](sessions::practice::Game& g) { g.show_store(false); }); }, 20))
      << log();
  ASSERT_TRUE(wait_until([&] { return records("stop").size() == 1; }, 10)) << log();

  // A second session clicks on with the store open, until the stop
  // shortcut is held on the practice screen.
  press("Start session (5s)", "Primary.TButton");
  ASSERT_TRUE(wait_until([&] { return records("start").size() == 2; }, 15)) << log();
  EXPECT_TRUE(hold_keys(
      {"Control_L", "Alt_L", "x"}, [&] { return records("stop").size() == 2; }, 10))
      << log();
  const std::vector<Json> stops = records("stop");
  ASSERT_EQ(stops.size(), 2u);
  const std::string reason = stops.back().value("reason", "");
  EXPECT_EQ(reason, "Stopped by user.");
  // The last-stop line shows the reason.
  page(6);
  press("Support & diagnostics", "Quiet.TButton");
  EXPECT_TRUE(find_text("ttk::label", reason));

  EXPECT_EQ(close(), 0) << log();
  const auto prefs = read_json(file("Corvelle Preferences.json"));
  ASSERT_TRUE(prefs && prefs->contains("settings"));
  EXPECT_EQ((*prefs)["settings"].value("store_name", ""), kStoreName);
  EXPECT_EQ((*prefs)["settings"].value("auto_enabled", false), true);
  const auto dialogs = read_json(file("Corvelle Dialogs.json"));
  ASSERT_TRUE(dialogs);

  // The next start restores them: closed again at once, it writes back
  // exactly what it read.
  const std::string saved_prefs = testkit::slurp(file("Corvelle Preferences.json"));
  const std::string saved_dialogs = testkit::slurp(file("Corvelle Dialogs.json"));
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_EQ(close(), 0) << log();
  EXPECT_EQ(testkit::slurp(file("Corvelle Preferences.json")), saved_prefs);
  EXPECT_EQ(testkit::slurp(file("Corvelle Dialogs.json")), saved_dialogs);
  EXPECT_EQ(records("start").size(), 2u);
}

TEST_F(Practice, AKilledProgramLeavesEveryFileReadable) {
  ASSERT_NO_FATAL_FAILURE(start());
  sessions::practice::Game game;
  ASSERT_NO_FATAL_FAILURE(capture_permit(game));
  // Killed in the middle of a run.
  press("Start session (5s)", "Primary.TButton");
  ASSERT_TRUE(wait_until([&] { return records("start").size() == 1; }, 15)) << log();
  program_->process().signal(SIGKILL);
  EXPECT_EQ(program_->process().wait(10), 128 + SIGKILL);

  // Killed again around the moment a changed setting is saved: one more
  // letter is typed into the store name, and the save follows half a second
  // later; the kills land just before, on and just after that moment.
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(type_store_name(kStoreName));
  ASSERT_TRUE(wait_until(
      [&] { return testkit::slurp(file("Corvelle Preferences.json")).find(kStoreName) != std::string::npos; }, 5))
      << log();
  program_->process().signal(SIGKILL);
  program_->process().wait(10);
  for (int offset_ms : {470, 500, 530}) {
    ASSERT_NO_FATAL_FAILURE(start());
    page(2);
    const std::optional<Found> label = find_text("ttk::label", "Store name");
    ASSERT_TRUE(label);
    session_.click(label->x + 30, label->y + label->height + 20);
    session_.xdo({"key", "End", "s"});
    std::this_thread::sleep_for(std::chrono::milliseconds(offset_ms));
    program_->process().signal(SIGKILL);
    program_->process().wait(10);
    const auto prefs = read_json(file("Corvelle Preferences.json"));
    EXPECT_TRUE(prefs && prefs->contains("settings"))
        << offset_ms << " ms: " << testkit::slurp(file("Corvelle Preferences.json"));
  }
  const std::string killed_prefs = testkit::slurp(file("Corvelle Preferences.json"));
  for (const char* name : {"Corvelle Settings.json", "Corvelle Preferences.json", "Corvelle Breaks.json"}) {
    if (fs::exists(file(name))) {
      EXPECT_TRUE(read_json(file(name))) << name << ": " << testkit::slurp(file(name));
    }
  }
  for (const Json& record : run_log()) EXPECT_TRUE(record.is_object()) << record.dump();

  // The next start loads them all and runs as before.
  ASSERT_NO_FATAL_FAILURE(start());
  const std::optional<int> status = close();
  EXPECT_EQ(status, 0) << log();
  // What it found is what it keeps: old or new, the file was whole.
  if (!killed_prefs.empty()) {
    EXPECT_EQ(testkit::slurp(file("Corvelle Preferences.json")), killed_prefs);
  }
}

// Two copies over one settings folder would each save over the other's
// settings: the second says why it does not open and ends, and the first
// goes on.
TEST_F(Practice, ASecondCopyOverTheSameFolderSaysSoAndEnds) {
  ASSERT_NO_FATAL_FAILURE(start());
  Program second(session_, folder_.path(), CORVELLE_PATH);
  ASSERT_TRUE(wait_until([&] { return session_.find("Corvelle setup").has_value(); }, 30));
  EXPECT_FALSE(second.process().wait(0.2).has_value());
  session_.request_close(*session_.find("Corvelle setup"));
  EXPECT_EQ(second.process().wait(10), 1);
  EXPECT_TRUE(session_.find(kMainTitle, true).has_value());
  EXPECT_EQ(close(), 0);
}

// A program folder the person may not write to (a read-only mount, another
// user's folder) can hold no lock: the program opens there all the same. Its
// saves fail, so the first close stays open to say so and the next ends it.
TEST_F(Practice, OpensFromAFolderItCannotWriteTo) {
  testkit::ReadOnlyFolder folder;
  fs::copy_file(CORVELLE_PATH, folder.file("corvelle"));
  if (!folder.seal()) GTEST_SKIP() << folder.why_not();
  program_ = std::make_unique<Program>(session_, folder.path(), CORVELLE_PATH, market(), folder_.file("program.log"));
  ASSERT_TRUE(wait_until([&] { return session_.find(kMainTitle, true).has_value(); }, 30))
      << (session_.find("Corvelle setup") ? "the start-up box shows instead\n" : "") << log();
  main_ = *session_.find(kMainTitle, true);
  session_.request_close(main_);
  EXPECT_FALSE(program_->process().wait(1).has_value());
  EXPECT_EQ(close(), 0);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder.path())) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"corvelle"});
}

TEST_F(Practice, TheFailurePopupIsCalibratedAndCloseAndReopenTakesThePlaceAgain) {
  // The place is taken for the first name after every close, as the
  // program's practice game plays unless told otherwise.
  seed_settings({});
  ASSERT_NO_FATAL_FAILURE(start(market(1)));
  sessions::practice::Game game;
  ASSERT_NO_FATAL_FAILURE(capture_permit(game));

  // The person names a store after a close: the game answers with the
  // failure popup, which Corvelle then recognises.
  ASSERT_NO_FATAL_FAILURE(open_and_close_store_by_hand(game));
  double_click(game.permit());
  ASSERT_TRUE(shows(sessions::practice::Overlay::name));
  session_.focus(practice_);
  session_.xdo({"key", "Return"});
  ASSERT_TRUE(shows(sessions::practice::Overlay::popup));
  page(3);
  press("Auto-detect the visible dialog (5s)");
  ASSERT_TRUE(wait_until(
      [&] {
        const auto dialogs = read_json(file(settings::kDialogsFileName));
        return dialogs && (*dialogs)["retry"].is_object() && (*dialogs)["retry"].contains("header");
      },
      15))
      << log();

  // The second try takes the place.
  session_.focus(practice_);
  session_.xdo({"key", "Return"});
  ASSERT_TRUE(shows(sessions::practice::Overlay::none));
  double_click(game.permit());
  ASSERT_TRUE(shows(sessions::practice::Overlay::name));
  session_.focus(practice_);
  session_.xdo({"key", "Return"});
  ASSERT_TRUE(wait_until([&] { return store() == Store::shown; }, 5));

  // Close & reopen closes the store, meets the popup once and takes the
  // place again with the saved name.
  press(std::string(kReopenText));
  const std::optional<Json> stop = stop_number(1, 30);
  ASSERT_TRUE(stop) << log();
  EXPECT_EQ(stop->value("reason", ""), sessions::kOwnStoreSeen);
  EXPECT_EQ(stop->value("retries", -1), 1);
  EXPECT_EQ(records("close_reopen_start").size(), 1u);
  EXPECT_EQ(store(), Store::shown);
  EXPECT_EQ(close(), 0) << log();
}

TEST_F(Practice, KeepTryingMeetsThePopupTwiceThenOpensTheStore) {
  seed_settings({.until_success = true, .with_retry = true});
  ASSERT_NO_FATAL_FAILURE(start(market(2)));
  sessions::practice::Game game;
  ASSERT_NO_FATAL_FAILURE(capture_permit(game));
  ASSERT_NO_FATAL_FAILURE(open_and_close_store_by_hand(game));
  press(std::string(kStartText), "Primary.TButton");
  const std::optional<Json> stop = stop_number(1, 40);
  ASSERT_TRUE(stop) << log();
  EXPECT_EQ(stop->value("reason", ""), sessions::kOwnStoreSeen);
  EXPECT_EQ(stop->value("retries", -1), 2);
  const std::vector<Json> starts = records("start");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].value("until_success", false), true);
  EXPECT_EQ(store(), Store::shown);
  EXPECT_EQ(close(), 0) << log();
}

TEST_F(Practice, ARelistingLoopRunsOneFullCycleAndIntoTheSecond) {
  // Buyers come within a second or two, and the place is taken after
  // every close, as in the program's practice game.
  seed_settings({.with_retry = true, .with_loop = true});
  ASSERT_NO_FATAL_FAILURE(start(market(1, "1-2")));
  sessions::practice::Game game;
  ASSERT_NO_FATAL_FAILURE(capture_permit(game));
  // The loop's own shortcut, with the program's window in front.
  hold_keys_on(
      main_, {"ctrl", "alt", "l"}, [] { return false; }, 0.3);
  ASSERT_TRUE(wait_until([&] { return records("start").size() == 1; }, 15)) << log();

  // Cycle one: the place taken, the item listed and the store opened; the
  // buyers empty it; cycle two takes the place (after the popup) and opens
  // the store again.
  ASSERT_TRUE(wait_until([&] { return store() == Store::open; }, 40)) << log();
  ASSERT_TRUE(wait_until([&] { return store() == Store::none; }, 10)) << log();
  ASSERT_TRUE(wait_until([&] { return store() == Store::open; }, 40)) << log();
  EXPECT_TRUE(records("stop").empty()) << log();

  press(std::string(kStopText), "Stop.TButton");
  const std::optional<Json> stop = stop_number(1, 10);
  ASSERT_TRUE(stop) << log();
  EXPECT_EQ(stop->value("reason", ""), sessions::kStoppedByUser);
  // The popup after the first sell-out (and one more should the second
  // store have sold out by now).
  EXPECT_GE(stop->value("retries", -1), 1);
  EXPECT_EQ(close(), 0) << log();
}

TEST_F(Practice, ShortcutsRecordedWithModifiersWorkWhicheverWindowHasTheFocus) {
  ASSERT_NO_FATAL_FAILURE(start());
  sessions::practice::Game game;
  ASSERT_NO_FATAL_FAILURE(capture_permit(game));
  page(5);  // Shortcuts, fifth in the sidebar
  session_.move_pointer(kParkX, kParkY);
  const TextSample record = sample("ttk::button", std::string(kRecordText), "");
  std::vector<Found> buttons;
  ASSERT_TRUE(wait_until(
      [&] {
        const Rect where = session_.geometry(main_);
        buttons = find_all_in(session_.shoot(where), where, record);
        return buttons.size() == 4;
      },
      10))
      << buttons.size() << " Record buttons";
  const std::string title(kRecorderTitle);
  const auto record_with = [&](const Found& button, const std::vector<std::string>& keys) {
    session_.click(button.center_x(), button.center_y());
    session_.move_pointer(kParkX, kParkY);
    std::optional<::Window> recorder;
    ASSERT_TRUE(wait_until(
        [&] {
          recorder = session_.find(title);
          return recorder.has_value();
        },
        10));
    // It opens over the middle of the main window.
    const Rect m = session_.geometry(main_), r = session_.geometry(*recorder);
    EXPECT_NEAR(r.x + r.width / 2, m.x + m.width / 2, 4);
    EXPECT_NEAR(r.y + r.height / 2, m.y + m.height / 2, 4);
    EXPECT_TRUE(hold_keys_on(
        *recorder, keys, [&] { return !session_.find(title); }, 10))
        << log();
  };
  // Start / stop with Ctrl and Alt, the emergency stop with Shift.
  ASSERT_NO_FATAL_FAILURE(record_with(buttons[0], {"ctrl", "alt", "q"}));
  ASSERT_NO_FATAL_FAILURE(record_with(buttons[1], {"shift", "F9"}));
  press(std::string(kApplyShortcutsText));
  ASSERT_TRUE(wait_until(
      [&] {
        const std::string saved = testkit::slurp(file(settings::kShortcutsFileName));
        return saved.find("Ctrl+Alt+Q") != std::string::npos && saved.find("Shift+F9") != std::string::npos;
      },
      10))
      << testkit::slurp(file(settings::kShortcutsFileName));

  // Both work with Corvelle's own window in front: the keyboard is read
  // whole, not only where the practice screen has the focus.
  EXPECT_TRUE(hold_keys_on(
      main_, {"ctrl", "alt", "q"}, [&] { return records("start").size() == 1; }, 10))
      << log();
  const std::optional<Json> stop = [&] {
    std::optional<Json> out;
    hold_keys_on(
        main_, {"shift", "F9"}, [&] { return (out = stop_number(1, 0)).has_value(); }, 10);
    return out;
  }();
  ASSERT_TRUE(stop) << log();
  EXPECT_EQ(stop->value("reason", ""), sessions::kStoppedByUser);
  EXPECT_EQ(close(), 0) << log();
}

}  // namespace
}  // namespace corv::app::testing

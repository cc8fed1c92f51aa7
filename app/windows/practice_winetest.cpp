// The whole Windows program as a person uses it, under Wine: Corvelle.exe
// and the practice game each a process of their own with real top-level
// windows, driven by real X input (xdotool, a program of the host, which
// Wine starts like any other), and checked by what shows on the screen, the
// window titles, the files the program writes and how it ends.
// Before windows.h: the adapter declares the few Windows names it uses as
// constants of its own, which windows.h's macros of the same names would
// otherwise rewrite.
#include "desktop/windows/desktop.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands.h"
#include "app/styles.h"
#include "app/windows/runtime.h"
#include "app/windows/wine_program_testing.h"
#include "core/path_text.h"
#include "journal/run_journal.h"
#include "sessions/click_session.h"
#include "sessions/practice/game.h"
#include "settings/dialogs.h"
#include "settings/files.h"
#include "settings/preferences.h"
#include "testkit/temp_folder.h"
#include "testkit/wine/practice_game.h"
#include "testkit/wine/quoting.h"
#include "testkit/wine/start_process.h"
#include "tk/interp.h"
#include "updates/fetch/fetch.h"

namespace corv::app {
namespace {

namespace fs = std::filesystem;
using testkit::slurp;
namespace win32 = sessions::practice::win32;
using Json = nlohmann::ordered_json;
using desktop::Rgb;
using sessions::practice::Game;
using sessions::practice::GameOptions;
using sessions::practice::Overlay;
using testing::draw_sample;
using testing::find_in;
using testing::find_window;
using testing::Found;
using testing::Rect;
using testing::shoot;
using testing::Shot;
using testing::TextSample;
using testing::title_of;
using testing::wait_until;
using testing::window_rect;
using testing::windows_shown;
using testkit::wine::quoted;

// The display is wide enough for the game and the program side by side
// (scripts/wine-run is told so by the test's command).
constexpr int kProgramLeft = 1400;
// A free corner for the pointer, over no window.
constexpr int kParkX = 2590, kParkY = 1090;
// Where the text samples are drawn: below the game, left of the program.
constexpr int kSampleTop = 900;

const std::string kMainTitle = std::string("Corvelle ") + CORV_TEST_VERSION + " ";
const std::string kStoreName = "Maple Mart";
// The background of a badge that shows a capture is held.
constexpr Rgb kCapturedBadge{0xdc, 0xfc, 0xe7};
// The practice game's Open Store button, enabled: the store is shown.
constexpr Rgb kOpenStoreEnabled{120, 60, 160};

std::wstring wide(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())).wstring(); }

std::optional<Json> read_json(const fs::path& path) {
  try {
    return Json::parse(slurp(path));
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

// ------------------------------------------------------------------ screen

// ------------------------------------------------------------------ X input

// xdotool, run through the host's shell: Wine starts a program of the host
// as it starts its own, but does not wait for its end or pass its output
// through, so the shell leaves its status in a file that appears whole.
class Xdo {
 public:
  Xdo() {
    using UnixName = char*(CDECL*)(const wchar_t*);
    const auto unix_name = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    if (unix_name == nullptr) throw std::runtime_error("these tests run only under Wine");
    char* name = unix_name(folder_.path().wstring().c_str());
    if (name == nullptr) throw std::runtime_error("no host name for the test folder");
    unix_folder_ = name;
    ::HeapFree(::GetProcessHeap(), 0, name);
  }

  // One xdotool command; answers its status.
  int operator()(const std::vector<std::string>& args) {
    const fs::path done = folder_.file("done");
    fs::remove(done);
    std::wstring command = L"/bin/sh -c " +
                           quoted(L"xdotool \"$@\"; echo $? > '" + wide(unix_folder_) + L"/status'; mv '" +
                                  wide(unix_folder_) + L"/status' '" + wide(unix_folder_) + L"/done'") +
                           L" sh";
    for (const std::string& a : args) command += L" " + quoted(wide(a));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
      ADD_FAILURE() << "cannot start xdotool";
      return -1;
    }
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    if (!wait_until([&] { return fs::exists(done); }, 20, std::chrono::milliseconds(2))) {
      ADD_FAILURE() << "xdotool did not end";
      return -1;
    }
    const std::string status = slurp(done);
    return status.empty() ? -1 : std::atoi(status.c_str());
  }

 private:
  testkit::TempFolder folder_{"corv-xdo"};
  std::string unix_folder_;
};

// ------------------------------------------------------------------ processes

// A Windows program started as a process of its own, its standard output
// read line by line.
class Process {
 public:
  Process(const fs::path& program, const std::vector<std::string>& args) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!::CreatePipe(&read_end, &write_end, &inherit, 0)) throw std::runtime_error("no pipe");
    ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    output_ = read_end;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write_end;
    startup.hStdError = write_end;
    std::wstring command = quoted(program.wstring());
    for (const std::string& a : args) command += L" " + quoted(wide(a));
    PROCESS_INFORMATION info{};
    try {
      info =
          testkit::wine::start_process(program.c_str(), command, TRUE, CREATE_NO_WINDOW, startup, path_utf8(program));
    } catch (...) {
      ::CloseHandle(write_end);
      ::CloseHandle(read_end);
      throw;
    }
    ::CloseHandle(write_end);
    ::CloseHandle(info.hThread);
    process_ = info.hProcess;
    reader_ = std::thread([this] { read(); });
  }
  ~Process() {
    if (!wait(0)) ::TerminateProcess(process_, 1);
    ::WaitForSingleObject(process_, INFINITE);
    if (reader_.joinable()) reader_.join();
    ::CloseHandle(process_);
    ::CloseHandle(output_);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // The exit status once the process ended within `seconds`.
  std::optional<DWORD> wait(double seconds) {
    if (::WaitForSingleObject(process_, static_cast<DWORD>(seconds * 1000)) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    ::GetExitCodeProcess(process_, &code);
    return code;
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  std::string output() const {
    std::string out;
    for (const std::string& l : lines()) out += l + "\n";
    return out;
  }

 private:
  void read() {
    std::string pending;
    char buffer[4096];
    DWORD n = 0;
    while (::ReadFile(output_, buffer, sizeof buffer, &n, nullptr) && n > 0) {
      pending.append(buffer, n);
      for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
        std::string line = pending.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        pending.erase(0, end + 1);
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
      }
    }
  }

  HANDLE process_ = nullptr;
  HANDLE output_ = nullptr;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

fs::path beside_me(const fs::path& name) { return updates::running_executable().parent_path() / name; }

// ------------------------------------------------------------------ the fixture

class WholeProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tk_ = new tk::Interp(tk::Interp::tk());
    testing::style_for_samples(*tk_);
  }
  static void TearDownTestSuite() {
    delete tk_;
    tk_ = nullptr;
  }

  WholeProgram() {
    // The program keeps its settings under the account's home, which each
    // test gives a folder of its own.
    ::SetEnvironmentVariableW(L"USERPROFILE", home_.path().wstring().c_str());
    fs::create_directories(settings_folder());
  }
  ~WholeProgram() override {
    program_.reset();
    game_.reset();
  }

  fs::path settings_folder() const {
    return home_.path() / "Library" / "Application Support" / "Corvelle" / "settings";
  }
  fs::path file(std::string_view name) const { return settings_folder() / fs::path(std::string(name)); }

  // The game, at the screen's top left; a market without other people
  // unless the test asks for them.
  void start_game(int place_taken = 0) {
    game_ = std::make_unique<Process>(
        beside_me("corv_practice_game.exe"),
        std::vector<std::string>{std::string(win32::kAtOption), "0,0", std::string(win32::kPlaceTakenOption),
                                 std::to_string(place_taken), std::string(win32::kBuyersOption),
                                 std::string(win32::kBuyersOff)});
    ASSERT_TRUE(wait_until([&] { return find_window({.title = std::string(win32::kGameTitle)}) != nullptr; }, 60))
        << game_->output();
    game_window_ = find_window({.title = std::string(win32::kGameTitle)});
    ASSERT_TRUE(wait_until([&] { return game_shows(Overlay::none); }, 10)) << game_->output();
  }

  // Starts the program and waits for its window, which goes right of the
  // game.
  void start_program() {
    program_ = std::make_unique<Process>(beside_me("Corvelle/Corvelle.exe"), std::vector<std::string>{});
    ASSERT_TRUE(wait_until([&] { return find_window({.title = kMainTitle, .prefix = true}) != nullptr; }, 60))
        << program_->output() << windows_shown();
    main_ = find_window({.title = kMainTitle, .prefix = true});
    ::SetWindowPos(main_, nullptr, kProgramLeft, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ASSERT_TRUE(wait_until([&] { return window_rect(main_).x == kProgramLeft; }, 10));
    park();
  }

  // Closes the program as a window's close button does; answers its exit
  // status.
  std::optional<DWORD> close_program() {
    ::PostMessageW(main_, WM_CLOSE, 0, 0);
    return program_->wait(30);
  }

  void park() { move(kParkX, kParkY); }
  void move(int x, int y) {
    xdo({"mousemove", std::to_string(x), std::to_string(y)});
    // The pointer's place as Windows sees it, once the motion arrived.
    wait_until(
        [&] {
          POINT p{};
          return ::GetCursorPos(&p) && p.x == x && p.y == y;
        },
        5, std::chrono::milliseconds(10));
  }
  void click(int x, int y, int times = 1) {
    move(x, y);
    EXPECT_EQ(xdo({"click", "--repeat", std::to_string(times), "--delay", "80", "1"}), 0);
  }
  // The window in front, as its program sees it once it is there, with X's
  // focus, so that the keys sent next reach it: Windows' own call brings
  // it to the front, and X's focus is moved to it (Wine takes that for an
  // activation only for a window X manages, and the game's borderless
  // window is one it does not; once X's focus has left a window, Wine does
  // not always take it back for one either).
  void bring_to_front(HWND window) {
    if (window == main_) {
      EXPECT_EQ(xdo({"search", "--onlyvisible", "--name", "^Corvelle ", "windowfocus", "--sync", "%1"}), 0);
      ::SetForegroundWindow(window);
    } else if (::GetForegroundWindow() != window) {
      // A game already in front is left so: a run in it would take even a
      // moment of another window in front for a loss of the focus.
      ::SetForegroundWindow(window);
    }
    EXPECT_TRUE(wait_until([&] { return ::GetForegroundWindow() == window; }, 10)) << title_of(window);
    if (window != main_) {
      const std::string name = "^" + std::string(win32::kGameTitle) + "$";
      EXPECT_EQ(xdo({"search", "--onlyvisible", "--name", name, "windowfocus", "--sync", "%1"}), 0);
    }
  }
  void key(HWND window, const std::string& keys) {
    bring_to_front(window);
    EXPECT_EQ(xdo({"key", "--delay", "30", keys}), 0);
  }

  // The game's newest state line.
  std::string game_state() const {
    const std::vector<std::string> lines = game_->lines();
    for (auto l = lines.rbegin(); l != lines.rend(); ++l) {
      if (l->rfind(win32::kStateLine, 0) == 0) return *l;
    }
    return {};
  }
  std::size_t game_inputs() const {
    std::size_t n = 0;
    for (const std::string& l : game_->lines()) n += l.rfind(win32::kInputLine, 0) == 0;
    return n;
  }
  // Whether the game's window shows what the game shows with `overlay`
  // (and its store as `state` sets it), pixel for pixel.
  bool game_shows(Overlay overlay, const std::function<void(Game&)>& state = {}) {
    GameOptions options;
    options.left = 0;
    options.top = 0;
    Game expected(options);
    if (state) state(expected);
    expected.show_overlay(overlay);
    const auto& image = expected.world().find(Game::kWindowId)->image;
    const Shot shot = shoot({0, 0, image.width, image.height});
    // A screen that could not be read shows nothing.
    if (shot.px.empty()) return false;
    for (int y = 0; y < shot.height; y += 3) {
      for (int x = 0; x < shot.width; x += 3) {
        if (shot.at(x, y) != image.at(x, y)) return false;
      }
    }
    return true;
  }
  // The store window shown with its Open Store button enabled, as a screen
  // pixel tells.
  bool store_shown() {
    const desktop::Point p = reference().open_store();
    const Shot shot = shoot({p.x, p.y, 1, 1});
    return !shot.px.empty() && shot.at(0, 0) == kOpenStoreEnabled;
  }
  static const Game& reference() {
    static const Game game([] {
      GameOptions o;
      o.left = 0;
      o.top = 0;
      return o;
    }());
    return game;
  }

  // Draws `text` in a widget of `kind` and `style` and keeps its pixels.
  TextSample sample(const std::string& kind, const std::string& text, const std::string& style = "") {
    return draw_sample(*tk_, kind, text, style, 0, kSampleTop, [&](const tk::Interp& tk, const Rect& r) {
      std::optional<Shot> shot = testing::settled_shot(tk, r);
      EXPECT_TRUE(shot) << "the sample of \"" << text << "\" did not show";
      return shot.value_or(Shot{});
    });
  }

  // Waits until `text` shows in the program's window.
  std::optional<Found> find_text(const std::string& kind, const std::string& text, const std::string& style = "") {
    const TextSample s = sample(kind, text, style);
    EXPECT_FALSE(s.px.empty()) << "nothing drawn for " << text;
    std::optional<Found> found;
    wait_until(
        [&] {
          const Rect where = window_rect(main_);
          found = find_in(shoot(where), where, s);
          return found.has_value();
        },
        10, std::chrono::milliseconds(100));
    return found;
  }

  // Waits until `text` shows in the program's window, on the page of that
  // number when one is given. A page key that did not take (seen now and
  // then under Wine, with the program only just started) is pressed again,
  // as a person would.
  std::optional<Found> find_on_page(const std::string& kind, const std::string& text, const std::string& style,
                                    int on_page) {
    if (on_page > 0) page(on_page);
    std::optional<Found> at = find_text(kind, text, style);
    if (!at && on_page > 0) {
      page(on_page);
      at = find_text(kind, text, style);
    }
    return at;
  }

  // Clicks the program's button that shows `text`.
  void press(std::string_view text, const std::string& style = "", int on_page = 0) {
    park();
    const std::optional<Found> at = find_on_page("ttk::button", std::string(text), style, on_page);
    ASSERT_TRUE(at) << "no button \"" << text << "\" on screen";
    click(at->center_x(), at->center_y());
    park();
  }

  // Presses a run's button and brings the game to the front for the
  // countdown, until the run starts (its start record is the `count`th). A
  // press that did not take (seen now and then under Wine on a loaded
  // machine) is made once more, well after its countdown would have ended.
  void start_run(std::string_view text, const std::string& style, std::size_t count) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      press(text, style, 1);
      bring_to_front(game_window_);
      if (wait_until([&] { return records("start").size() >= count; }, 15)) return;
    }
    ADD_FAILURE() << "no run started from \"" << text << "\"";
  }

  // Shows a page with its Ctrl+number key, in the program's window.
  void page(int number) { key(main_, "ctrl+" + std::to_string(number)); }

  std::vector<Json> records(std::string_view event) const {
    std::vector<Json> out;
    std::ifstream in(file(journal::RUN_LOG_NAME));
    for (std::string line; std::getline(in, line);) {
      try {
        const Json r = Json::parse(line);
        if (r.is_object() && r.value("event", "") == event) out.push_back(r);
      } catch (const Json::exception&) {
      }
    }
    return out;
  }
  std::optional<Json> stop_number(std::size_t count, double seconds) const {
    if (!wait_until([&] { return records("stop").size() >= count; }, seconds)) return std::nullopt;
    return records("stop").at(count - 1);
  }

  // The permit captured by hovering it through the countdown.
  void capture_permit() {
    press(kCapturePermitText, "", 1);
    bring_to_front(game_window_);
    move(reference().permit().x, reference().permit().y);
    // The status card's badge turns green once the permit is held.
    ASSERT_TRUE(wait_until([&] { return has_colour(kCapturedBadge); }, 15)) << program_->output();
    park();
  }
  bool has_colour(Rgb c) {
    const Shot shot = shoot(window_rect(main_));
    return std::find(shot.px.begin(), shot.px.end(), c) != shot.px.end();
  }

  // The person opens the store-name dialog in the game.
  void open_name_dialog() {
    bring_to_front(game_window_);
    click(reference().permit().x, reference().permit().y, 2);
    ASSERT_TRUE(wait_until([&] { return game_shows(Overlay::name); }, 10)) << game_->output();
    park();
  }

  // Settings a returning person has: the store name typed and confirmed,
  // failure popups dismissed, and the calibrations of the game's dialogs
  // for its window.
  void seed_settings() {
    Json prefs = settings::preference_defaults();
    prefs["store_name"] = kStoreName;
    prefs["auto_enabled"] = true;
    prefs["retry_enabled"] = true;
    prefs["until_success"] = false;
    prefs["seconds"] = "120";
    settings::write_preferences(file(settings::kPreferencesFileName), prefs);
    GameOptions options;
    options.left = 0;
    options.top = 0;
    Game game(options);
    settings::write_dialog_captures(file(settings::kDialogsFileName), game.target().rect, game.name_calibration(),
                                    game.popup_calibration());
  }

  // Types the store name into its field on the Store name page, with typing
  // switched on.
  void type_store_name(const std::string& name) {
    park();
    const std::optional<Found> check =
        find_on_page("ttk::checkbutton", "Type my store name and confirm", "Visible.TCheckbutton", 2);
    ASSERT_TRUE(check) << "no typing switch on screen";
    click(check->center_x(), check->center_y());
    park();
    const std::optional<Found> label = find_text("ttk::label", "Store name");
    ASSERT_TRUE(label) << "no store name label on screen";
    // The field lies right under its label.
    click(label->x + 30, label->y + label->height + 20);
    EXPECT_EQ(xdo({"key", "End"}), 0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(xdo({"key", "BackSpace"}), 0);
    EXPECT_EQ(xdo({"type", "--delay", "20", name}), 0);
    park();
  }

  // The person takes the place by hand: the permit, then Enter in the
  // store-name dialog.
  void take_place_by_hand() {
    ASSERT_NO_FATAL_FAILURE(open_name_dialog());
    key(game_window_, "Return");
    ASSERT_TRUE(wait_until([&] { return store_shown(); }, 10)) << game_->output();
  }

  static inline tk::Interp* tk_ = nullptr;
  Xdo xdo;
  testkit::TempFolder home_{"corv-home"};
  std::unique_ptr<Process> game_;
  std::unique_ptr<Process> program_;
  HWND game_window_ = nullptr;
  HWND main_ = nullptr;
};

// The game's command line, as a person types it.
TEST(PracticeGameOptions, TakesThePlaceAndTheBuyersAndRefusesAnythingElse) {
  const auto parsed = [](std::vector<std::string> words) { return win32::parse_game_options(words); };
  const auto defaults = parsed({});
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->place_taken, sessions::practice::kPracticePlaceTaken);
  EXPECT_EQ(defaults->buyers_max, sessions::practice::kPracticeBuyersMax);
  EXPECT_EQ(defaults->left, 0);

  const auto set = parsed({"--at", "30,40", "--place-taken", "3", "--buyers", "1.5-2"});
  ASSERT_TRUE(set);
  EXPECT_EQ(std::tie(set->left, set->top, set->place_taken), std::make_tuple(30, 40, 3));
  EXPECT_EQ(std::tie(set->buyers_min, set->buyers_max), std::make_tuple(1.5, 2.0));
  const auto off = parsed({"--place-taken", "0", "--buyers", "off"});
  ASSERT_TRUE(off);
  EXPECT_EQ(std::tie(off->place_taken, off->buyers_max), std::make_tuple(0, 0.0));

  const std::vector<std::vector<std::string>> refused = {
      {"--place-taken"},    {"--place-taken", "101"}, {"--place-taken", "-1"}, {"--place-taken", "1x"},
      {"--buyers", "5"},    {"--buyers", "9-5"},      {"--buyers", "0-0"},     {"--buyers", "1-90000"},
      {"--buyers", "-5-6"}, {"--at", "10"},           {"--at", "a,b"},         {"--seed", "1"},
  };
  for (const auto& words : refused) EXPECT_FALSE(parsed(words)) << words.front() << " " << words.back();
}

TEST_F(WholeProgram, TakesThePlaceInTheGameAndTheEmergencyStopEndsTheNextRunAndSettingsStay) {
  ASSERT_NO_FATAL_FAILURE(start_game());
  ASSERT_NO_FATAL_FAILURE(start_program());
  ASSERT_NO_FATAL_FAILURE(capture_permit());

  // The person opens the store-name dialog; Corvelle finds it on its own,
  // with the game in front through the countdown.
  ASSERT_NO_FATAL_FAILURE(open_name_dialog());
  press(kDetectShopDialogText, "", 1);
  bring_to_front(game_window_);
  ASSERT_TRUE(wait_until(
      [&] {
        const auto dialogs = read_json(file(settings::kDialogsFileName));
        return dialogs && dialogs->contains("name") && (*dialogs)["name"].contains("header");
      },
      15))
      << program_->output();
  // The game is left as it was: the dialog still open, nothing typed.
  EXPECT_EQ(game_state(), std::string(win32::kStateLine) + " name none ");

  ASSERT_NO_FATAL_FAILURE(type_store_name(kStoreName));
  ASSERT_NO_FATAL_FAILURE(start_run(kStartText, "Primary.TButton", 1));
  // Corvelle types the name and confirms: the store opens, under that name.
  ASSERT_TRUE(wait_until([&] { return store_shown(); }, 20)) << program_->output() << game_->output();
  EXPECT_EQ(game_state(), std::string(win32::kStateLine) + " none shown " + kStoreName);
  EXPECT_EQ(title_of(game_window_), win32::kGameTitle);
  const std::optional<Json> first = stop_number(1, 10);
  ASSERT_TRUE(first) << program_->output();
  EXPECT_EQ(first->value("reason", ""), sessions::kOwnStoreSeen);

  // A second run clicks on with the store open, until the emergency stop
  // is held down.
  ASSERT_NO_FATAL_FAILURE(start_run(kStartText, "Primary.TButton", 2));
  for (const char* k : {"ctrl", "alt", "x"}) EXPECT_EQ(xdo({"keydown", k}), 0);
  const std::optional<Json> second = stop_number(2, 10);
  for (const char* k : {"x", "alt", "ctrl"}) EXPECT_EQ(xdo({"keyup", k}), 0);
  ASSERT_TRUE(second) << program_->output();
  EXPECT_EQ(second->value("reason", ""), sessions::kStoppedByUser);

  // Closed, it ends well and keeps what the person set up.
  EXPECT_EQ(close_program(), 0u) << program_->output();
  const auto prefs = read_json(file(settings::kPreferencesFileName));
  ASSERT_TRUE(prefs && prefs->contains("settings"));
  EXPECT_EQ((*prefs)["settings"].value("store_name", ""), kStoreName);
  EXPECT_EQ((*prefs)["settings"].value("auto_enabled", false), true);
  const std::string saved_prefs = slurp(file(settings::kPreferencesFileName));
  const std::string saved_dialogs = slurp(file(settings::kDialogsFileName));
  ASSERT_FALSE(saved_dialogs.empty());

  // The next start restores them: closed again at once, it writes back
  // exactly what it read.
  ASSERT_NO_FATAL_FAILURE(start_program());
  EXPECT_EQ(close_program(), 0u) << program_->output();
  EXPECT_EQ(slurp(file(settings::kPreferencesFileName)), saved_prefs);
  EXPECT_EQ(slurp(file(settings::kDialogsFileName)), saved_dialogs);
  EXPECT_EQ(records("start").size(), 2u);
}

TEST_F(WholeProgram, ARunStopsWhenTheGameLosesTheFocusAndSendsNothingAfter) {
  seed_settings();
  ASSERT_NO_FATAL_FAILURE(start_game());
  ASSERT_NO_FATAL_FAILURE(start_program());
  ASSERT_NO_FATAL_FAILURE(capture_permit());
  // With the store open, a run clicks on until something stops it.
  ASSERT_NO_FATAL_FAILURE(take_place_by_hand());
  ASSERT_NO_FATAL_FAILURE(start_run(kStartText, "Primary.TButton", 1));
  const std::size_t before = game_inputs();
  ASSERT_TRUE(wait_until([&] { return game_inputs() > before; }, 10)) << game_->output();

  // Another window comes to the front.
  bring_to_front(main_);
  const std::optional<Json> stop = stop_number(1, 10);
  ASSERT_TRUE(stop) << program_->output();
  // Seen between ticks, or by the click that found the game gone from the
  // front.
  const std::string reason = stop->value("reason", "");
  EXPECT_TRUE(reason == sessions::kFocusGame || reason == desktop::windows::kClickCovered) << reason;
  const std::size_t at_stop = game_inputs();
  // The run clicked several times a second; a second is long enough to
  // show that nothing more comes.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(game_inputs(), at_stop) << game_->output();
  EXPECT_EQ(close_program(), 0u) << program_->output();
}

TEST_F(WholeProgram, CloseAndReopenMeetsTheFailurePopupAndTakesThePlaceAgain) {
  // The place is taken for the first name after every close.
  seed_settings();
  ASSERT_NO_FATAL_FAILURE(start_game(1));
  ASSERT_NO_FATAL_FAILURE(start_program());
  ASSERT_NO_FATAL_FAILURE(capture_permit());
  ASSERT_NO_FATAL_FAILURE(take_place_by_hand());

  press(kReopenText, "", 1);
  bring_to_front(game_window_);
  const std::optional<Json> stop = stop_number(1, 40);
  ASSERT_TRUE(stop) << program_->output() << game_->output();
  EXPECT_EQ(stop->value("reason", ""), sessions::kOwnStoreSeen) << game_->output();
  EXPECT_EQ(stop->value("retries", -1), 1);
  EXPECT_EQ(records("close_reopen_start").size(), 1u);
  EXPECT_TRUE(store_shown());
  EXPECT_EQ(game_state(), std::string(win32::kStateLine) + " none shown " + kStoreName);
  EXPECT_EQ(close_program(), 0u) << program_->output();
}

}  // namespace
}  // namespace corv::app

int main(int argc, char** argv) { return corv::app::testing::run_beside_release(argc, argv); }

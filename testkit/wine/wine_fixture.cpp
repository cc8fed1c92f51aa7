#include "testkit/wine/wine_fixture.h"

#include <sstream>
#include <stdexcept>

#include <windows.h>

#include "testkit/wine/start_process.h"

namespace corv::desktop::windows::wine {

namespace {

// Typed by the tests' own SendInput, not the adapter's, to mark the end of
// what a test sent.
constexpr char16_t kSentinel = u'\u00A7';

std::wstring program_path() {
  std::wstring path(MAX_PATH, L'\0');
  const ::DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<::DWORD>(path.size()));
  path.resize(n);
  path.erase(path.find_last_of(L"\\/") + 1);
  return path + L"corv_game_window.exe";
}

void send_unit(char16_t unit, bool up) {
  ::INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wScan = unit;
  in.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
  if (::SendInput(1, &in, sizeof in) != 1) throw std::runtime_error("the sentinel was not sent");
}

}  // namespace

WindowProgram::WindowProgram(Role role) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!::CreatePipe(&read_end, &write_end, &inherit, 0)) throw std::runtime_error("no pipe");
  ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  output_ = read_end;

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = write_end;
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  const std::wstring path = program_path();
  const std::string_view argument = role_word(role);
  std::wstring command = L"\"" + path + L"\" " + std::wstring(argument.begin(), argument.end());
  PROCESS_INFORMATION info{};
  try {
    info = corv::testkit::wine::start_process(path.c_str(), command, TRUE, CREATE_NO_WINDOW, startup, "the window program");
  } catch (...) {
    ::CloseHandle(write_end);
    ::CloseHandle(read_end);
    throw;
  }
  ::CloseHandle(write_end);
  ::CloseHandle(info.hThread);
  process_ = info.hProcess;
  process_id_ = static_cast<std::int64_t>(info.dwProcessId);
  reader_ = std::thread([this] { read_lines(); });

  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::seconds(60), [&] { return ready_.has_value() || ended_; });
  if (!ready_) {
    lock.unlock();
    close();
    throw std::runtime_error("the window program did not show its window");
  }
  std::istringstream words(*ready_);
  std::string word;
  std::int64_t pid = 0;
  words >> word >> handle_ >> pid;
  if (pid != process_id_) {
    close();
    throw std::runtime_error("the window program reported another process id");
  }
}

WindowProgram::~WindowProgram() { close(); }

void WindowProgram::close() {
  if (process_) {
    // Ending the program takes its windows with it at once. (A window its
    // own program destroys is withdrawn from an X display without a window
    // manager only after Wine has waited two seconds for one to confirm.)
    ::TerminateProcess(process_, 0);
    ::WaitForSingleObject(process_, INFINITE);
    ::CloseHandle(process_);
    process_ = nullptr;
  }
  if (reader_.joinable()) reader_.join();
  if (output_) {
    ::CloseHandle(output_);
    output_ = nullptr;
  }
}

void WindowProgram::read_lines() {
  std::string pending;
  char buffer[4096];
  ::DWORD n = 0;
  while (::ReadFile(output_, buffer, sizeof buffer, &n, nullptr) && n > 0) {
    pending.append(buffer, n);
    std::size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, end);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      pending.erase(0, end + 1);
      std::lock_guard lock(mutex_);
      if (!ready_ && line.rfind(kReady, 0) == 0) {
        ready_ = std::move(line);
      } else {
        lines_.push_back(std::move(line));
      }
      changed_.notify_all();
    }
  }
  std::lock_guard lock(mutex_);
  ended_ = true;
  changed_.notify_all();
}

std::size_t WindowProgram::count() const {
  std::lock_guard lock(mutex_);
  return lines_.size();
}

std::vector<std::string> WindowProgram::lines_from(std::size_t first) const {
  std::lock_guard lock(mutex_);
  if (first >= lines_.size()) return {};
  return {lines_.begin() + static_cast<std::ptrdiff_t>(first), lines_.end()};
}

std::optional<std::size_t> WindowProgram::wait_for_line(std::size_t first, const std::string& line) const {
  std::unique_lock lock(mutex_);
  std::optional<std::size_t> found;
  changed_.wait_for(lock, kArrival, [&] {
    for (std::size_t i = first; i < lines_.size(); ++i) {
      if (lines_[i] == line) {
        found = i;
        return true;
      }
    }
    return ended_;
  });
  return found;
}

std::vector<std::string> only(const std::vector<std::string>& lines, std::string_view prefix) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  }
  return out;
}

std::string char_line(char16_t unit) { return "char " + std::to_string(static_cast<unsigned>(unit)); }

// ------------------------------------------------------------ fixtures

WindowProgram* WineDesktop::game_ = nullptr;
WindowProgram* WineCoveredDesktop::cover_ = nullptr;

namespace {

// The game program is started once, by the first suite that needs it, and
// ended with the test program.
class GameProgramEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { WineDesktop::end_game_program(); }
};

[[maybe_unused]] ::testing::Environment* const game_environment =
    ::testing::AddGlobalTestEnvironment(new GameProgramEnvironment);

}  // namespace

void WineDesktop::SetUpTestSuite() {
  if (!game_) game_ = new WindowProgram(Role::game);
}

void WineDesktop::end_game_program() {
  delete game_;
  game_ = nullptr;
}

void WineDesktop::SetUp() {
  ASSERT_NE(game_, nullptr);
  bring_to_front(game());
  expect_game_shown();
  mark_ = game_->count();
}

std::vector<std::string> WineDesktop::received(WindowProgram& program, std::size_t first) {
  const std::size_t before = program.count();
  send_unit(kSentinel, false);
  send_unit(kSentinel, true);
  const std::optional<std::size_t> at = program.wait_for_line(before, char_line(kSentinel));
  if (!at) {
    ADD_FAILURE() << "the sentinel did not arrive";
    return program.lines_from(first);
  }
  // The sentinel's key-up follows its character.
  std::vector<std::string> all = program.lines_from(first);
  for (auto deadline = std::chrono::steady_clock::now() + kArrival;
       all.size() < *at - first + 2 && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    all = program.lines_from(first);
  }
  // Up to the sentinel's key-down, the line before its character.
  const std::size_t sentinel_down = *at - first - 1;
  if (*at <= first || all[sentinel_down].rfind("key down ", 0) != 0) {
    ADD_FAILURE() << "the sentinel's character came without its key";
    return all;
  }
  all.resize(sentinel_down);
  return all;
}

std::vector<std::string> WineDesktop::game_received() { return received(*game_, mark_); }

void WineDesktop::expect_game_shown() {
  const GameScene scene = game_scene();
  const WindowRect r = kGameRect;
  // The cover's corner is left out: it shows the cover where one runs.
  const auto covered = [&](int x, int y) {
    return kCoverRect.left <= r.left + x && r.left + x < kCoverRect.right && kCoverRect.top <= r.top + y &&
           r.top + y < kCoverRect.bottom;
  };
  for (auto deadline = std::chrono::steady_clock::now() + kArrival;;) {
    const ScreenFrame shown = desk.region(r.left, r.top, r.width(), r.height());
    bool same = true;
    for (int y = 0; same && y < shown.height(); y += 5) {
      for (int x = 0; same && x < shown.width(); x += 5) {
        same = covered(x, y) || shown.pixel(x, y) == scene.canvas.at(x, y);
      }
    }
    if (same) return;
    if (std::chrono::steady_clock::now() > deadline) FAIL() << "the game window does not show its picture";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void WineDesktop::bring_to_front(const WindowIdentity& window) {
  if (desk.activate(window)) return;
  for (auto deadline = std::chrono::steady_clock::now() + kArrival; desk.foreground() != window;) {
    if (std::chrono::steady_clock::now() > deadline) FAIL() << "the window did not come to the front";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void WineCoveredDesktop::SetUpTestSuite() {
  WineDesktop::SetUpTestSuite();
  if (!cover_) cover_ = new WindowProgram(Role::cover);
}

void WineCoveredDesktop::TearDownTestSuite() {
  delete cover_;
  cover_ = nullptr;
}

void WineCoveredDesktop::SetUp() {
  WineDesktop::SetUp();
  cover_mark_ = cover_->count();
}

}  // namespace corv::desktop::windows::wine

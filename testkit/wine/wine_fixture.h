// What the adapter's tests on a real user32 and gdi32 share: the window
// program started as another process, the lines it prints about the input it
// receives, and an adapter bound to the system's own libraries.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "desktop/windows/desktop.h"
#include "testkit/errors.h"
#include "testkit/wine/game_scene.h"

namespace corv::desktop::windows::wine {

// One running copy of the window program in `role`. Construction waits until
// its window is shown; destruction ends the program, and its window with it.
class WindowProgram {
 public:
  explicit WindowProgram(Role role);
  ~WindowProgram();
  WindowProgram(const WindowProgram&) = delete;
  WindowProgram& operator=(const WindowProgram&) = delete;

  std::int64_t handle() const { return handle_; }
  // The process id the system gave the program when it started it.
  std::int64_t process_id() const { return process_id_; }
  WindowIdentity identity() const { return {handle_, process_id_}; }

  // Input lines received so far (the ready line is not one of them).
  std::size_t count() const;
  std::vector<std::string> lines_from(std::size_t first) const;
  // Waits until a line equal to `line` arrives after `first`, or a while has
  // passed; returns its index.
  std::optional<std::size_t> wait_for_line(std::size_t first, const std::string& line) const;

  // Ends the program, which takes its window with it, and waits until it
  // has ended.
  void close();

 private:
  void read_lines();

  void* process_ = nullptr;  // HANDLE
  void* output_ = nullptr;   // HANDLE: the read end of the program's standard output
  std::int64_t handle_ = 0;
  std::int64_t process_id_ = 0;
  std::thread reader_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::optional<std::string> ready_;
  std::vector<std::string> lines_;
  bool ended_ = false;
};

// How long the far side may take to show something that was sent to it.
inline constexpr std::chrono::seconds kArrival{10};

// An input guard that answers true for its first `allowed` calls, and counts
// them all.
struct CountingGuard {
  int allowed = 1 << 30;
  std::shared_ptr<int> calls = std::make_shared<int>(0);
  bool operator()() const { return (*calls)++ < allowed; }
};

// The lines of `lines` that start with `prefix` ("mouse ", "key ", "char ").
std::vector<std::string> only(const std::vector<std::string>& lines, std::string_view prefix);
// The line the window prints for a WM_CHAR of `unit`.
std::string char_line(char16_t unit);

// The game window runs from the first test that needs it to the end of the
// test program; each test starts with the game in front and the lines
// counted, and checks what arrived since.
class WineDesktop : public ::testing::Test {
 public:
  static void end_game_program();

 protected:
  static void SetUpTestSuite();
  void SetUp() override;

  static WindowProgram& game_program() { return *game_; }
  WindowIdentity game() const { return game_->identity(); }

  // Every line the game received since the test began, up to a sentinel
  // typed after them: the window handles its input in order, so once the
  // sentinel is there, everything sent before it has been handled too, and
  // nothing missing will still come. The game must be in front.
  std::vector<std::string> game_received();
  // The same for another program's window, which must be in front.
  std::vector<std::string> received(WindowProgram& program, std::size_t first);

  // Waits until the screen at the game's rectangle shows the game's picture.
  void expect_game_shown();

  // `activate`, then waits until the window is in front. Under Wine a window
  // of another process comes to the front only once that process has
  // handled its activation, so `activate` may answer false while the switch
  // is still on its way; the Part lets the caller decide what to do then,
  // and run control goes on with its countdown, as this waits.
  void bring_to_front(const WindowIdentity& window);

  Desktop desk;  // over the system's own user32 and gdi32
  std::size_t mark_ = 0;

 private:
  static WindowProgram* game_;
};

// The same with a second program's always-on-top window over the game's
// lower right corner, for the suite.
class WineCoveredDesktop : public WineDesktop {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  static WindowProgram& cover_program() { return *cover_; }
  WindowIdentity cover() const { return cover_->identity(); }
  std::size_t cover_mark_ = 0;

 private:
  static WindowProgram* cover_;
};

// The text of the exception `f` raises, which must be exactly of kind E.
template <class E, class F>
std::string error_of(F&& f) {
  return testkit::exact_error_text<E>(std::forward<F>(f), "no error");
}

}  // namespace corv::desktop::windows::wine

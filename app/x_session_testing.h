// What the whole-program tests share: a virtual X display of their own, the
// program copied into a folder of its own and started on it, real X input
// sent through xdotool, and what a person sees read back from the display
// (window titles, places and pixels). Nothing here reaches into the
// program; every wait is on a condition with a deadline.
#pragma once

// GoogleTest first: Xlib defines macros (None, Bool) that its names share.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/screen_text_testing.h"
#include "desktop/types.h"
#include "testkit/spawn_testing.h"

extern char** environ;

namespace corv::app::testing {

namespace fs = std::filesystem;

// Polls `done` every `step` until it holds or `seconds` have passed; answers
// whether it held.
inline bool wait_until(const std::function<bool()>& done, double seconds,
                       std::chrono::milliseconds step = std::chrono::milliseconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(step);
  }
}

// A child process started without a shell, its output into `log` (or
// discarded), with the extra environment entries before the inherited ones.
class Child {
 public:
  Child() = default;
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env, const fs::path& log = {}) {
    const testkit::SpawnVectors spawn(argv, extra_env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = log.empty() ? std::string("/dev/null") : log.string();
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const int rc = ::posix_spawnp(&pid_, spawn.program(), &actions, nullptr, spawn.argv(), spawn.envp());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (running()) {
      ::kill(pid_, SIGKILL);
      reap(true);
    }
  }

  pid_t pid() const { return pid_; }
  bool running() {
    reap(false);
    return pid_ > 0 && !status_;
  }
  // The exit status once it ended: the code, or 128 + the signal.
  std::optional<int> status() {
    reap(false);
    return status_;
  }
  std::optional<int> wait(double seconds) {
    wait_until([&] { return !running(); }, seconds);
    return status();
  }
  void signal(int sig) {
    if (running()) ::kill(pid_, sig);
  }

 private:
  void reap(bool block) {
    if (pid_ <= 0 || status_) return;
    int st = 0;
    if (::waitpid(pid_, &st, block ? 0 : WNOHANG) == pid_) {
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
  }

  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Runs a command to its end; answers its exit status.
inline int run_to_end(const std::vector<std::string>& argv, const std::vector<std::string>& env, double seconds = 20) {
  Child child(argv, env);
  auto st = child.wait(seconds);
  return st.value_or(-1);
}

// A virtual X display of its own (so nothing else on the machine shares its
// pointer, focus or windows), with a connection of the test's to read it
// and xdotool to drive it.
class XSession {
 public:
  XSession(int width, int height) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // Forked rather than spawned, so the server can be told to end with the
    // test program even when that dies without cleaning up.
    server_ = ::fork();
    if (server_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::close(fds[0]);
      // Xvfb writes the display number it chose to the descriptor it is given.
      if (fds[1] != 3) {
        ::dup2(fds[1], 3);
        ::close(fds[1]);
      }
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    if (server_ < 0) {
      ::close(fds[0]);
      throw std::runtime_error("cannot start Xvfb");
    }
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) throw std::runtime_error("Xvfb named no display");
    name_ = ":" + number;
    x_ = XOpenDisplay(name_.c_str());
    if (x_ == nullptr) throw std::runtime_error("cannot open " + name_);
  }
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;
  ~XSession() {
    if (x_ != nullptr) XCloseDisplay(x_);
    if (server_ > 0) {
      ::kill(server_, SIGTERM);
      int st = 0;
      ::waitpid(server_, &st, 0);
    }
  }

  const std::string& display() const { return name_; }
  std::string env() const { return "DISPLAY=" + name_; }
  Display* x() const { return x_; }

  // The mapped top-level window whose title is `title` (or begins with it,
  // with `prefix`).
  std::optional<::Window> find(std::string_view title, bool prefix = false) const {
    ::Window root = DefaultRootWindow(x_), parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::optional<::Window> found;
    if (!XQueryTree(x_, root, &root, &parent, &children, &count)) return found;
    for (unsigned int i = 0; i < count && !found; ++i) {
      XWindowAttributes attrs;
      if (!XGetWindowAttributes(x_, children[i], &attrs) || attrs.map_state != IsViewable) continue;
      const std::string name = title_of(children[i]);
      if (name == title || (prefix && name.rfind(title, 0) == 0)) found = children[i];
    }
    if (children) XFree(children);
    return found;
  }
  std::string title_of(::Window w) const {
    Atom utf8 = XInternAtom(x_, "UTF8_STRING", False);
    Atom net_name = XInternAtom(x_, "_NET_WM_NAME", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(x_, w, net_name, 0, 1024, False, utf8, &type, &format, &items, &after, &data) == Success &&
        data != nullptr) {
      out.assign(reinterpret_cast<char*>(data), items);
      XFree(data);
      return out;
    }
    char* name = nullptr;
    if (XFetchName(x_, w, &name) && name) {
      out = name;
      XFree(name);
    }
    return out;
  }
  Rect geometry(::Window w) const {
    XWindowAttributes attrs;
    XGetWindowAttributes(x_, w, &attrs);
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(x_, w, DefaultRootWindow(x_), 0, 0, &x, &y, &child);
    return {x, y, attrs.width, attrs.height};
  }
  Shot shoot(Rect r) const {
    XImage* image = XGetImage(x_, DefaultRootWindow(x_), r.x, r.y, static_cast<unsigned>(r.width),
                              static_cast<unsigned>(r.height), AllPlanes, ZPixmap);
    if (image == nullptr) throw std::runtime_error("cannot read the screen");
    Shot shot{r.width, r.height, {}};
    shot.px.reserve(static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height));
    for (int y = 0; y < r.height; ++y) {
      for (int x = 0; x < r.width; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        shot.px.push_back(
            {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff), static_cast<int>(p & 0xff)});
      }
    }
    XDestroyImage(image);
    return shot;
  }
  Shot shoot(::Window w) const { return shoot(geometry(w)); }

  // One xdotool command; fails the test when it fails.
  void xdo(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    const int status = run_to_end(argv, {env()});
    std::string line;
    for (const auto& a : args) line += a + " ";
    EXPECT_EQ(status, 0) << "xdotool " << line;
  }
  // xdotool's own --sync waits for a motion, which never comes when the
  // pointer is already there; the pointer's place is asked instead.
  void move_pointer(int x, int y) const {
    xdo({"mousemove", std::to_string(x), std::to_string(y)});
    wait_until([&] { return pointer() == std::pair{x, y}; }, 5, std::chrono::milliseconds(5));
  }
  std::pair<int, int> pointer() const {
    ::Window root = 0, child = 0;
    int rx = -1, ry = -1, wx = 0, wy = 0;
    unsigned int mask = 0;
    XQueryPointer(x_, DefaultRootWindow(x_), &root, &child, &rx, &ry, &wx, &wy, &mask);
    return {rx, ry};
  }
  void click(int x, int y, int times = 1) const {
    move_pointer(x, y);
    xdo({"click", "--repeat", std::to_string(times), "--delay", "80", "1"});
  }
  void move_window(::Window w, int x, int y) const {
    xdo({"windowmove", "--sync", std::to_string(w), std::to_string(x), std::to_string(y)});
  }
  void focus(::Window w) const { xdo({"windowfocus", "--sync", std::to_string(w)}); }
  // What a window manager sends when its close button is clicked.
  void request_close(::Window w) const {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(x_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(x_, w, False, NoEventMask, &e);
    XFlush(x_);
  }

 private:
  pid_t server_ = -1;
  std::string name_;
  Display* x_ = nullptr;
};

// The program copied into a folder of its own, so its settings and run log
// live beside it there, started on the session's display.
class Program {
 public:
  // `extra_env` entries ("NAME=value") go before the inherited ones; its
  // output goes to `log`, by default "program.log" in the folder.
  Program(const XSession& session, const fs::path& folder, const fs::path& original,
          const std::vector<std::string>& extra_env = {}, const fs::path& log = {})
      : folder_(folder) {
    binary_ = folder / "corvelle";
    if (!fs::exists(binary_)) fs::copy_file(original, binary_);
    std::vector<std::string> env{session.env()};
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    child_ = std::make_unique<Child>(std::vector<std::string>{binary_.string()}, env,
                                     log.empty() ? folder / "program.log" : log);
  }
  Child& process() { return *child_; }
  const fs::path& folder() const { return folder_; }
  fs::path file(std::string_view name) const { return folder_ / std::string(name); }

 private:
  fs::path folder_;
  fs::path binary_;
  std::unique_ptr<Child> child_;
};

}  // namespace corv::app::testing

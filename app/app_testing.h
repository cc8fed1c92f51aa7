// What the application's tests share: the application built on a manual
// scheduler whose time is the application's clock, held threads, a
// throw-away settings folder and, where a run is needed, the simulated game.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/corv_app.h"
#include "app/threads.h"
#include "desktop/adapter.h"
#include "desktop/null_desktop.h"
#include "testkit/temp_folder.h"
#include "tk/interp.h"
#include "tk/scheduler.h"

namespace corv::app::testing {

// The action of that name; a name no button arms is a mistake of the test.
inline ArmAction named_action(std::string_view name) {
  std::optional<ArmAction> action = parse_action(name);
  if (!action) throw std::logic_error("No action named " + std::string(name));
  return *action;
}

// Forwards every call to another desktop; `fail_queries` makes the window
// queries raise an error of no kind the application handles.
class ProxyDesktop : public desktop::DesktopAdapter {
 public:
  explicit ProxyDesktop(desktop::DesktopAdapter& inner) : inner_(inner) {}
  bool fail_queries = false;

  std::optional<desktop::WindowIdentity> identity(std::int64_t id) override {
    query();
    return inner_.identity(id);
  }
  std::optional<desktop::WindowIdentity> foreground() override { return inner_.foreground(); }
  std::string title(std::int64_t id) override { return inner_.title(id); }
  desktop::WindowRect rect(std::int64_t id) override {
    query();
    return inner_.rect(id);
  }
  desktop::Point cursor() override { return inner_.cursor(); }
  std::optional<desktop::WindowIdentity> owner(desktop::Point p) override { return inner_.owner(p); }
  bool pressed(int vk) override { return inner_.pressed(vk); }
  bool activate(const desktop::WindowIdentity& t) override { return inner_.activate(t); }
  void click(desktop::Point p, const desktop::WindowIdentity& t) override { inner_.click(p, t); }
  desktop::PatchSample patch(desktop::Point c) override { return inner_.patch(c); }
  void type_text(std::string_view text, const desktop::WindowIdentity& t, const desktop::InputGuard& g) override {
    inner_.type_text(text, t, g);
  }
  void press_enter(const desktop::WindowIdentity& t, const desktop::InputGuard& g) override {
    inner_.press_enter(t, g);
  }
  void press_scans(std::span<const int> s, const desktop::WindowIdentity& t, const desktop::InputGuard& g) override {
    inner_.press_scans(s, t, g);
  }
  void pickup_key(bool down, const desktop::WindowIdentity& t, const desktop::InputGuard& g) override {
    inner_.pickup_key(down, t, g);
  }
  desktop::ScreenFrame frame(const desktop::WindowIdentity& t) override { return inner_.frame(t); }
  desktop::ScreenFrame region(int l, int t, int w, int h) override { return inner_.region(l, t, w, h); }
  std::pair<bool, bool> request_permissions() override { return inner_.request_permissions(); }

 private:
  void query() {
    if (fail_queries) throw std::runtime_error("window list unreadable");
  }
  desktop::DesktopAdapter& inner_;
};

// Keeps what would have started, so a test can run it on its own thread of
// control when it wants to.
class HeldThreads final : public ThreadStarter {
 public:
  void start(std::function<void()> fn) override { held_.push_back(std::move(fn)); }
  void join() override {}
  std::size_t size() const { return held_.size(); }
  // Runs the oldest held function on the calling thread.
  void run_next() {
    auto fn = std::move(held_.front());
    held_.pop_front();
    fn();
  }

 private:
  std::deque<std::function<void()>> held_;
};

inline constexpr double kStartTime = 1000.0;

struct Harness {
  testkit::TempFolder folder{"corv-app"};
  std::shared_ptr<tk::ManualScheduler> scheduler;
  std::shared_ptr<HeldThreads> threads = std::make_shared<HeldThreads>();
  std::string token;  // the diagnostics identity; "" sends nothing
  std::vector<std::string> reports;

  Harness() {
    scheduler = std::make_shared<tk::ManualScheduler>([this](const std::string& text) { reports.push_back(text); });
  }

  double now() const { return kStartTime + static_cast<double>(scheduler->now_ms()) / 1000.0; }

  // Everything a test application is built with; `desktop` defaults to one
  // that has no windows and sends nothing.
  AppDeps deps(std::shared_ptr<desktop::DesktopAdapter> desktop = nullptr) {
    AppDeps d;
    d.settings_path = folder.file("Corvelle Settings.json");
    d.desktop = desktop ? std::move(desktop) : std::make_shared<desktop::NullDesktop>();
    d.scheduler = scheduler;
    d.clock = [s = scheduler.get()] { return kStartTime + static_cast<double>(s->now_ms()) / 1000.0; };
    d.threads = threads;
    d.diagnostic_token = [this] { return token; };
    d.native_target = "";
    return d;
  }
};

// An adapter that a test keeps alive itself.
inline std::shared_ptr<desktop::DesktopAdapter> borrowed(desktop::DesktopAdapter& desktop) {
  return std::shared_ptr<desktop::DesktopAdapter>(std::shared_ptr<void>(), &desktop);
}

}  // namespace corv::app::testing

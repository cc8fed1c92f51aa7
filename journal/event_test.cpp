#include "journal/event.h"

#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/errors.h"
#include "desktop/null_desktop.h"

namespace corv::journal {
namespace {

const EventStamp STAMP{"0123456789abcdef0123456789abcdef", 1709644029};

TEST(DiagnosticEvent, BlankStateBeforeAnyCaptureOrRun) {
  EventSnapshot blank;
  blank.screen_width = 1920;
  blank.screen_height = 1080;
  blank.tk_scaling = 1.3333333333;
  const std::string expected =
      "{\"id\": \"0123456789abcdef0123456789abcdef\", \"event\": \"ready\", \"client_time\": "
      "1709644029, \"code\": \"none\", \"action\": \"none\", \"os\": \"" +
      std::string(EVENT_OS) + "\", \"runtime\": \"" + std::string(EVENT_RUNTIME) +
      "\", \"screen\": [1920, 1080], \"game\": [], \"captured_game\": [], \"focused\": false, "
      "\"tk_scaling\": 1.333, \"permit\": false, \"name_capture\": false, \"retry_capture\": "
      "false, \"capture_layout_valid\": true, \"auto_name\": false, \"auto_retry\": false, "
      "\"until_success\": false, \"confirm_enter\": false, \"active\": false, \"clicks\": 0, "
      "\"retries\": 0, \"elapsed\": 0, \"rate\": 0, \"name_stage\": \"none\", \"loop_stage\": "
      "\"none\", \"loop_cycles\": 0, \"name_hits\": 0, \"retry_hits\": 0, \"retry_cooldown\": "
      "false}";
  EXPECT_EQ(write_json(build_event(DiagnosticKind::ready, "none", "", blank, STAMP)), expected);
}

TEST(DiagnosticEvent, RunStateAndHandlersDuringALoopRun) {
  EventSnapshot s;
  s.captured_rect = desktop::WindowRect{100, 50, 900, 650};
  s.game_rect = desktop::WindowRect{110, 50, 910, 650};
  s.focused = true;
  s.active = true;
  s.clicks = 17;
  s.started = 500.0;
  s.now = 502.25;
  s.current_rate = 6.5;
  s.name = NameHandlerState{"typing", true, 4};
  s.retry = RetryHandlerState{2, 5, true};
  s.loop = LoopHandlerState{"watch", 3};
  Json e = build_event(DiagnosticKind::stop, "none", "Time limit reached.", s, STAMP);
  EXPECT_EQ(e["code"], "time_limit");
  EXPECT_EQ(e["game"], Json::array({800, 600}));
  EXPECT_EQ(e["captured_game"], Json::array({800, 600}));
  EXPECT_EQ(write_json(e["elapsed"]), "2.2");
  EXPECT_EQ(write_json(e["rate"]), "6.5");
  EXPECT_EQ(e["retries"], 2);
  EXPECT_EQ(e["name_stage"], "done");  // done wins over the stage
  EXPECT_EQ(e["loop_stage"], "watch");
  EXPECT_EQ(e["loop_cycles"], 3);
  EXPECT_EQ(e["name_hits"], 4);
  EXPECT_EQ(e["retry_hits"], 5);
  EXPECT_EQ(e["retry_cooldown"], true);

  s.now = 499.0;  // a clock read before the start never gives a negative time
  EXPECT_EQ(write_json(build_event(DiagnosticKind::stop, "none", "", s, STAMP)["elapsed"]), "0.0");
}

TEST(DiagnosticEvent, CaptureFlagsFollowTheConfirmMode) {
  using settings::Confirm;
  struct Case {
    settings::CaptureIndicators flags;
    Confirm confirm;
    bool name;
    bool retry;
  };
  const Case cases[] = {
      {{{true, true, false, false, true, false}}, Confirm::enter, true, true},
      {{{true, true, false, false, true, false}}, Confirm::mouse, false, false},
      {{{true, true, true, false, true, true}}, Confirm::mouse, false, true},
      {{{true, true, true, true, false, true}}, Confirm::mouse, true, false},
      {{{true, false, true, true, false, true}}, Confirm::enter, false, false},
  };
  for (const auto& c : cases) {
    EventSnapshot s;
    s.flags = c.flags;
    s.confirm = c.confirm;
    Json e = build_event(DiagnosticKind::heartbeat, "none", "", s, STAMP);
    EXPECT_EQ(e["name_capture"], c.name);
    EXPECT_EQ(e["retry_capture"], c.retry);
    EXPECT_EQ(e["permit"], true);
    EXPECT_EQ(e["confirm_enter"], c.confirm == Confirm::enter);
  }
}

TEST(DiagnosticEvent, ImplausibleGameSizesReadAsUnknown) {
  struct Case {
    desktop::WindowRect rect;
    Json game;
  };
  const Case cases[] = {
      {{0, 0, 0, 600}, Json::array()},
      {{0, 0, 800, 0}, Json::array()},
      {{0, 0, 100001, 600}, Json::array()},
      {{10, 10, 5, 600}, Json::array()},
      {{0, 0, 100000, 1}, Json::array({100000, 1})},
  };
  for (const auto& c : cases) {
    EventSnapshot s;
    s.captured_rect = desktop::WindowRect{0, 0, 800, 600};
    s.game_rect = c.rect;
    Json e = build_event(DiagnosticKind::heartbeat, "none", "", s, STAMP);
    EXPECT_EQ(e["game"], c.game);
    EXPECT_EQ(e["captured_game"], Json::array({800, 600}));
  }
}

// A desktop whose window reads can be made to fail one at a time.
class FlakyDesktop : public desktop::NullDesktop {
 public:
  bool rect_fails = false;
  bool front_fails = false;
  std::optional<desktop::WindowIdentity> front;
  std::int64_t asked = -1;

  desktop::WindowRect rect(std::int64_t window) override {
    asked = window;
    if (rect_fails) throw OsError("Window 7 no longer exists.");
    return {10, 20, 810, 620};
  }
  std::optional<desktop::WindowIdentity> foreground() override {
    if (front_fails) throw OsError("No front window.");
    return front;
  }
};

TEST(DiagnosticEvent, TargetSizeAndFocusAreReadIndependently) {
  const desktop::WindowIdentity target{7, 300};
  struct Case {
    bool rect_fails;
    bool front_fails;
    std::optional<desktop::WindowIdentity> front;
    Json game;
    bool focused;
  };
  const Case cases[] = {
      {false, false, target, Json::array({800, 600}), true},
      {false, false, desktop::WindowIdentity{7, 301}, Json::array({800, 600}), false},
      {true, false, target, Json::array(), true},  // a failed size read costs only the size
      {false, true, target, Json::array({800, 600}), false},
      {true, true, target, Json::array(), false},
  };
  for (const auto& c : cases) {
    FlakyDesktop desktop;
    desktop.rect_fails = c.rect_fails;
    desktop.front_fails = c.front_fails;
    desktop.front = c.front;
    EventSnapshot s;
    s.game_rect = desktop::WindowRect{0, 0, 5, 5};
    s.focused = !c.focused;
    observe_target(desktop, target, s);
    EXPECT_EQ(desktop.asked, 7);
    Json e = build_event(DiagnosticKind::heartbeat, "none", "", s, STAMP);
    EXPECT_EQ(e["game"], c.game) << c.rect_fails << c.front_fails;
    EXPECT_EQ(e["focused"], c.focused) << c.rect_fails << c.front_fails;
  }
}

TEST(DiagnosticEvent, IdsAreFreshVersionFourUuidsWithinOneSecond) {
  EventStamp a = EventStamp::now();
  EventStamp b = EventStamp::now();
  for (const auto& id : {a.id, b.id}) {
    ASSERT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(id[12], '4');
    EXPECT_NE(std::string("89ab").find(id[16]), std::string::npos);
  }
  EXPECT_NE(a.id, b.id);
  EXPECT_LE(b.client_time - a.client_time, 1);
}

// Collects every batch that reaches the transport.
class Sink {
 public:
  Transport fn() {
    return [this](const std::string&, const Json& body, const std::string&, const OneShotEvent&) {
      std::lock_guard<std::mutex> guard(mutex_);
      bodies_.push_back(write_json(body));
      changed_.notify_all();
    };
  }
  std::vector<std::string> wait_for(std::size_t n) {
    std::unique_lock<std::mutex> guard(mutex_);
    changed_.wait(guard, [&] { return bodies_.size() >= n; });
    return bodies_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> bodies_;
};

TEST(RemoteDiagnostic, NoIdentityBuildsNothingAndClearsTheReportersIdentity) {
  Sink sink;
  DiagnosticReporter reporter("inst", sink.fn(), "1.19.1", false);
  reporter.identify("alpha");
  reporter.submit(Json::object());
  bool built = false;
  remote_diagnostic(
      &reporter, [] { return std::string(); }, DiagnosticKind::ready, "none", "",
      [&] {
        built = true;
        return EventSnapshot{};
      });
  EXPECT_FALSE(built);
  EXPECT_TRUE(reporter.queued().empty());
  EXPECT_FALSE(reporter.submit(Json::object()));  // the identity is gone
}

TEST(RemoteDiagnostic, NeverRaisesAndLosesOnlyTheFailingEvent) {
  Sink sink;
  DiagnosticReporter reporter("inst", sink.fn(), "1.19.1", false);
  auto token = [] { return std::string("alpha"); };
  auto failing = []() -> EventSnapshot { throw std::runtime_error("Tk variable unreadable"); };
  remote_diagnostic(nullptr, token, DiagnosticKind::ready, "none", "", failing);
  remote_diagnostic(
      &reporter, [&]() -> std::string { throw std::runtime_error("no token"); }, DiagnosticKind::ready, "none", "",
      [] { return EventSnapshot{}; });
  remote_diagnostic(&reporter, token, DiagnosticKind::ready, "none", "", failing);
  EXPECT_TRUE(reporter.queued().empty());
  remote_diagnostic(&reporter, token, DiagnosticKind::capture_error, "header", "Captured header is not visible.",
                    [] { return EventSnapshot{}; });
  ASSERT_EQ(reporter.queued().size(), 1u);
  EXPECT_EQ(reporter.queued()[0].token, "alpha");
  EXPECT_EQ(reporter.queued()[0].event["code"], "capture_not_visible");
  EXPECT_EQ(reporter.queued()[0].event["action"], "header");
}

// Reasons routinely hold a store name, a window title or a path; only their
// codes may leave the machine.
TEST(RemoteDiagnostic, NoReasonTextReachesAnyBatch) {
  Sink sink;
  DiagnosticReporter reporter("inst", sink.fn(), "1.19.1", true);
  auto token = [] { return std::string("alpha"); };
  const std::vector<std::string> secrets = {"Sunny Shop 777", "MapleStory - Scania", "/Users/alice/Library",
                                            "C:\\Users\\alice"};
  const std::vector<std::string> reasons = {
      "Store name: Sunny Shop 777 is not visible.", "Focus MapleStory - Scania before starting pickup.",
      "Permission denied: '/Users/alice/Library/Corvelle Run Log.jsonl'", "Cannot open C:\\Users\\alice\\settings."};
  EventSnapshot s;
  s.name = NameHandlerState{"typing", false, 1};
  s.loop = LoopHandlerState{"watch", 0};
  for (const auto& reason : reasons) {
    remote_diagnostic(&reporter, token, DiagnosticKind::stop, "none", reason, [&] { return s; });
  }
  auto bodies = sink.wait_for(reasons.size());
  reporter.close();
  std::set<std::string> codes;
  for (const auto& body : bodies) {
    for (const auto& secret : secrets) {
      EXPECT_EQ(body.find(secret), std::string::npos) << body;
    }
    EXPECT_EQ(body.find("alice"), std::string::npos);
    EXPECT_EQ(body.find("Sunny"), std::string::npos);
    codes.insert(read_json(body)->at("events")[0]["code"].get<std::string>());
  }
  EXPECT_EQ(codes, (std::set<std::string>{"name_not_captured", "focus_lost", "other"}));
}

}  // namespace
}  // namespace corv::journal

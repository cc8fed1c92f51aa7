// The update flow of the window as scripts of worker events on a manual
// scheduler whose time is the application's clock. Workers are held, so a
// test decides when, and whether, one runs.
#include "app/update_control.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "app/app_probe.h"
#include "app/app_testing.h"
#include "app/corv_app.h"
#include "core/errors.h"
#include "core/instance_lock.h"
#include "sessions/click_session.h"
#include "sessions/practice/game.h"
#include "testkit/https_server.h"
#include "testkit/read_only_folder.h"
#include "testkit/temp_folder.h"
#include "updates/fetch/identity.h"
#include "updates/native/install.h"
#include "updates/native/release_testing.h"

namespace corv::app {
namespace {

namespace fs = std::filesystem;
using testing::Harness;

updates::ReleaseManifest manifest(const std::string& version) {
  updates::ReleaseManifest m;
  m.target = "macos-x64";
  m.version = version;
  m.url = std::string(updates::BASE) + "macos-x64/Corvelle-macos-x64-" + version + ".zip";
  m.sha256 = std::string(64, 'a');
  m.size = 100;
  return m;
}

UpdateEvent found(const std::string& version) { return UpdateChecked{manifest(version)}; }

// The text an event carries; a check's result carries none.
std::string text_of(const UpdateEvent& event) {
  if (const auto* e = std::get_if<UpdateCheckFailed>(&event)) return e->text;
  if (const auto* e = std::get_if<UpdateInstalled>(&event)) return e->entry;
  if (const auto* e = std::get_if<UpdateInstallFailed>(&event)) return e->text;
  return {};
}

// Keeps every started function; a test runs the one it names.
class KeptThreads final : public ThreadStarter {
 public:
  void start(std::function<void()> fn) override { kept.push_back(std::move(fn)); }
  void join() override {}
  std::vector<std::function<void()>> kept;
};

// One application with its own clock, threads and folder.
struct Flow {
  explicit Flow(std::function<void(AppDeps&)> adjust = {}) {
    AppDeps deps = h.deps();
    deps.threads = threads;
    if (adjust) adjust(deps);
    app = std::make_unique<CorvApp>(tk::Interp::tcl(), std::move(deps));
    // The reporter's sender is kept like every other thread, and never run.
    baseline = threads->kept.size();
  }
  ~Flow() { EXPECT_TRUE(h.reports.empty()) << h.reports.front(); }

  // Workers started by the update flow.
  std::size_t workers() const { return threads->kept.size() - baseline; }
  // Runs the update flow's worker number `i` on this thread.
  void run_worker(std::size_t i) { threads->kept.at(baseline + i)(); }

  // Lets the pump make one pass.
  void pass() {
    const TimerId before = AppProbe::update_timer(*app).value();
    while (AppProbe::update_timer(*app) == before) h.scheduler->advance(1);
  }
  // Queues `events` and lets one pass apply them.
  void deliver(std::vector<UpdateEvent> events) {
    for (UpdateEvent& e : events) AppProbe::update_events(*app).push(std::move(e));
    pass();
  }

  Harness h;
  std::shared_ptr<KeptThreads> threads = std::make_shared<KeptThreads>();
  std::unique_ptr<CorvApp> app;
  std::size_t baseline = 0;
};

// --- checks ----------------------------------------------------------------------------

TEST(UpdateChecks, StartUpStartsOneFirstCheck) {
  struct Case {
    const char* what;
    double due;         // seconds after construction; the default is 1.5
    bool finish_first;  // the first check's result arrives before 1.5 s
    std::size_t workers;
    double next;  // update_next, seconds after construction
  };
  const Case cases[] = {
      {"the timer comes first and the pump starts no other", 1.5, false, 1, 301.5},
      {"the pump comes first and the timer is refused", 0.5, false, 1, 300.6},
      {"the pump's check has finished and the timer starts another", 0.5, true, 2, 301.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Flow f;
    AppProbe::update_next(*f.app) = testing::kStartTime + c.due;
    f.h.scheduler->advance(700);
    if (c.finish_first) f.deliver({UpdateChecked{}});
    f.h.scheduler->advance(2000 - f.h.scheduler->now_ms());
    EXPECT_EQ(f.workers(), c.workers);
    EXPECT_DOUBLE_EQ(AppProbe::update_next(*f.app), testing::kStartTime + c.next);
    EXPECT_TRUE(AppProbe::checking_update(*f.app));
    EXPECT_EQ(f.app->update_control().hint().get(), kCheckingText);
  }
}

TEST(UpdateChecks, RefusedChecksKeepEverything) {
  struct Case {
    const char* what;
    bool busy, restart, checking;
  };
  const Case cases[] = {
      {"install running", true, false, false},
      {"restart pending", false, true, false},
      {"check running", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Flow f;
    AppProbe::update_busy(*f.app) = c.busy;
    AppProbe::restart_required(*f.app) = c.restart;
    AppProbe::checking_update(*f.app) = c.checking;
    AppProbe::update_hint(*f.app).set("before");
    const double next = AppProbe::update_next(*f.app);
    f.app->update_control().check_for_updates();
    EXPECT_EQ(f.workers(), 0u);
    EXPECT_EQ(AppProbe::update_next(*f.app), next);
    EXPECT_EQ(f.app->update_control().hint().get(), "before");
    EXPECT_EQ(AppProbe::checking_update(*f.app), c.checking);
  }
}

TEST(UpdateChecks, APressedCheckMovesTheNextOne300SecondsOn) {
  Flow f;
  f.h.scheduler->advance(100);
  f.app->update_control().check_for_updates();
  EXPECT_EQ(f.workers(), 1u);
  EXPECT_DOUBLE_EQ(AppProbe::update_next(*f.app), f.h.now() + 300);
}

TEST(UpdateChecks, TheWorkerTurnsAnErrorIntoOneEvent) {
  // Without a build target the feed cannot be named: the worker fails
  // before any network access.
  Flow f;
  f.app->update_control().check_for_updates();
  ASSERT_EQ(f.workers(), 1u);
  f.run_worker(0);
  std::optional<UpdateEvent> posted = AppProbe::update_events(*f.app).try_pop();
  ASSERT_TRUE(posted);
  EXPECT_EQ(update_event_name(*posted), "error");
  EXPECT_EQ(text_of(*posted), "Update check unavailable: Unsupported compiled platform.");
  EXPECT_FALSE(AppProbe::update_events(*f.app).try_pop());
}

TEST(UpdateChecks, CheckResultsAndTheirGuards) {
  const std::string required = required_message("1.20.0");
  struct Case {
    const char* what;
    bool required, busy, restart;
    UpdateEvent posted;
    std::string update_hint;
    bool manifest_taken;
  };
  const Case cases[] = {
      {"nothing newer", false, false, false, UpdateChecked{}, "You have the latest release.", false},
      {"nothing newer while required", true, false, false, UpdateChecked{}, "Checking for updates...", false},
      {"error", false, false, false, UpdateCheckFailed{"Update check unavailable: boom"},
       "Update check unavailable: boom", false},
      {"error while restart pending", false, false, true, UpdateCheckFailed{"Update check unavailable: boom"},
       "Update check unavailable: boom", false},
      {"newer", false, false, false, found("1.20.0"), required, true},
      {"newer while installing", false, true, false, found("1.20.0"), "Checking for updates...", false},
      {"newer while restart pending", false, false, true, found("1.20.0"), "Checking for updates...", false},
      {"error while installing", false, true, false, UpdateCheckFailed{"Update check unavailable: boom"},
       "Checking for updates...", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Flow f;
    AppProbe::update_required(*f.app) = c.required;
    AppProbe::update_busy(*f.app) = c.busy;
    AppProbe::restart_required(*f.app) = c.restart;
    AppProbe::checking_update(*f.app) = true;
    AppProbe::update_hint(*f.app).set(kCheckingText);
    f.deliver({c.posted});
    EXPECT_EQ(f.app->update_control().hint().get(), c.update_hint);
    EXPECT_EQ(AppProbe::update_manifest(*f.app).has_value(), c.manifest_taken);
    // A refused result still ends its check, so later checks can start.
    EXPECT_FALSE(AppProbe::checking_update(*f.app));
  }
}

TEST(UpdateChecks, EventsOfOnePassApplyOldestFirst) {
  Flow f;
  f.deliver({found("1.20.0"), found("1.21.0"), found("1.20.5"), UpdateCheckFailed{"Update check unavailable: x"}});
  ASSERT_TRUE(AppProbe::update_manifest(*f.app));
  EXPECT_EQ(AppProbe::update_manifest(*f.app)->version, "1.21.0");
  EXPECT_EQ(f.app->hint().get(), required_message("1.21.0"));
  EXPECT_EQ(f.app->update_control().hint().get(), "Update check unavailable: x");
}

TEST(UpdateChecks, PendingReleasesCompareAsIntegers) {
  struct Case {
    const char* pending;
    const char* offered;
    bool accepted;
  };
  const Case cases[] = {
      {"1.19.9", "1.19.10", true}, {"1.20.0", "1.19.10", false}, {"1.20.0", "1.20.0", true},
      {"1.20.0", "01.20.0", true}, {"2.0.0", "1.99.99", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pending) + " then " + c.offered);
    Flow f;
    f.app->update_control().require_update(manifest(c.pending));
    AppProbe::update_hint(*f.app).set(kCheckingText);
    f.app->hint().set("before");
    f.app->update_control().require_update(manifest(c.offered));
    ASSERT_TRUE(AppProbe::update_manifest(*f.app));
    EXPECT_EQ(AppProbe::update_manifest(*f.app)->version, c.accepted ? c.offered : c.pending);
    EXPECT_EQ(f.app->update_control().hint().get(),
              c.accepted ? required_message(c.offered) : std::string(kCheckingText));
    EXPECT_EQ(f.app->hint().get(), c.accepted ? required_message(c.offered) : "before");
  }
}

TEST(UpdateChecks, RequireUpdateIsRefusedWhileInstallingOrRestartPending) {
  for (bool busy : {true, false}) {
    Flow f;
    AppProbe::update_busy(*f.app) = busy;
    AppProbe::restart_required(*f.app) = !busy;
    f.app->update_control().require_update(manifest("1.20.0"));
    EXPECT_FALSE(AppProbe::update_manifest(*f.app));
    EXPECT_FALSE(AppProbe::update_required(*f.app));
    EXPECT_EQ(f.app->update_control().hint().get(), kUpdateHintInitial);
  }
}

TEST(UpdateChecks, ANewerReleaseStopsTheRunningSessionWithItsText) {
  sessions::practice::Game game;
  Flow f([&](AppDeps& deps) { deps.desktop = testing::borrowed(game.desktop()); });
  f.app->session().start_pickup(game.target(), Json(8.0));
  f.h.scheduler->advance(300);
  ASSERT_TRUE(f.app->session().active());
  f.deliver({found("1.20.0")});
  const std::string message = "Update required: Corvelle 1.20.0. Install and restart to continue.";
  EXPECT_FALSE(f.app->session().active());
  // The run's stop record carries the message as its reason.
  std::vector<std::string> stops;
  for (const auto& r : f.app->records().journal().recent()) {
    if (r["event"] == "stop") stops.push_back(r["reason"].get<std::string>());
  }
  EXPECT_THAT(stops, ::testing::ElementsAre(message));
  // The stop's own status came first and was replaced.
  EXPECT_EQ(f.app->hint().get(), message);
  EXPECT_EQ(f.app->update_control().hint().get(), message);
  EXPECT_TRUE(AppProbe::update_required(*f.app));
  EXPECT_FALSE(f.app->update_control().run_block_reason().empty());
}

TEST(UpdateChecks, ClosingAbandonsACheckWaitingOnAStalledFeed) {
  for (const char* v : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
  testkit::TempFolder tls_folder{"corv-check-tls"};
  const testkit::TlsFiles tls = testkit::make_tls_files(tls_folder.path(), {"127.0.0.1"});
  setenv("SSL_CERT_FILE", tls.ca_cert.c_str(), 1);
  testkit::HttpsServer server(tls, [](const testkit::HttpRequest&) {
    testkit::HttpResponse response;
    response.body = "{}";
    response.stall_after = 0;
    return response;
  });
  Flow f([&](AppDeps& deps) {
    deps.native_target = "macos-x64";
    deps.update_base = server.url("/downloads/corvelle-native/");
  });
  f.app->update_control().check_for_updates();
  ASSERT_EQ(f.workers(), 1u);
  std::thread worker([&] { f.run_worker(0); });
  while (server.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  f.app->close();
  worker.join();
  // Given up by the application, not ended by the server's silence.
  std::optional<UpdateEvent> posted = AppProbe::update_events(*f.app).try_pop();
  ASSERT_TRUE(posted);
  EXPECT_EQ(update_event_name(*posted), "error");
  EXPECT_THAT(text_of(*posted), ::testing::HasSubstr("aborted"));
}

// --- install ----------------------------------------------------------------------------

TEST(UpdateInstall, WithoutAPendingReleaseNothingHappens) {
  Flow f;
  f.app->hint().set("before");
  f.app->update_control().install_update();
  EXPECT_EQ(f.workers(), 0u);
  EXPECT_FALSE(AppProbe::update_busy(*f.app));
  EXPECT_EQ(f.app->hint().get(), "before");
  EXPECT_EQ(f.app->update_control().hint().get(), kUpdateHintInitial);
  EXPECT_FALSE(fs::exists(f.app->settings_control().preferences_file()));
}

TEST(UpdateInstall, PressedTwiceStartsOneWorker) {
  Flow f;
  f.app->update_control().require_update(manifest("1.20.0"));
  f.app->update_control().install_update();
  f.app->update_control().install_update();
  EXPECT_EQ(f.workers(), 1u);
  EXPECT_TRUE(AppProbe::update_busy(*f.app));
  EXPECT_TRUE(fs::exists(f.app->settings_control().preferences_file()));
  EXPECT_EQ(f.app->update_control().hint().get(), "Downloading and verifying. Keep Corvelle open until finished.");
  EXPECT_EQ(f.app->hint().get(), "Installing update. Clicking is stopped.");
  // Runs and closing are refused meanwhile, and a due check changes nothing.
  EXPECT_FALSE(f.app->update_control().run_block_reason().empty());
  AppProbe::update_next(*f.app) = f.h.now();
  f.pass();
  EXPECT_EQ(f.workers(), 1u);
  EXPECT_EQ(f.app->update_control().hint().get(), "Downloading and verifying. Keep Corvelle open until finished.");
  f.app->close();
  EXPECT_FALSE(f.app->closed());
}

TEST(UpdateInstall, Results) {
  struct Case {
    const char* what;
    UpdateEvent posted;
    bool restart_required;
    const char* update_hint;
    const char* hint;
  };
  const Case cases[] = {
      {"installed", UpdateInstalled{"/x/Corvelle"}, true,
       "Update installed. Click Restart Corvelle. Saved settings were preserved.",
       "Update installed. Restart before clicking again."},
      {"failed", UpdateInstallFailed{"Compiled release is not newer."}, false,
       "Update failed: Compiled release is not newer. Check Corvelle Update Backups if a backup was created.",
       "Update failed. Clicking stopped; see Updates for details."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Flow f;
    f.app->update_control().require_update(manifest("1.20.0"));
    f.app->update_control().install_update();
    f.deliver({c.posted});
    EXPECT_FALSE(AppProbe::update_busy(*f.app));
    EXPECT_EQ(AppProbe::restart_required(*f.app), c.restart_required);
    EXPECT_EQ(f.app->update_control().hint().get(), c.update_hint);
    EXPECT_EQ(f.app->hint().get(), c.hint);
    EXPECT_TRUE(AppProbe::update_required(*f.app));
    ASSERT_TRUE(AppProbe::update_manifest(*f.app));
    EXPECT_FALSE(f.app->update_control().run_block_reason().empty());
    // Once the next check is due, a pending restart refuses it every pass;
    // after a failed install the due check starts.
    AppProbe::update_next(*f.app) = f.h.now();
    f.pass();
    f.pass();
    EXPECT_EQ(f.workers(), c.restart_required ? 1u : 2u);
  }
}

TEST(UpdateInstall, TheWorkerPostsTheInstallsOwnError) {
  // A release that is not newer fails before any download.
  Flow f([](AppDeps& deps) { deps.native_target = "macos-x64"; });
  f.app->update_control().require_update(manifest(updates::VERSION));
  f.app->update_control().install_update();
  ASSERT_EQ(f.workers(), 1u);
  f.run_worker(0);
  std::optional<UpdateEvent> posted = AppProbe::update_events(*f.app).try_pop();
  ASSERT_TRUE(posted);
  EXPECT_EQ(update_event_name(*posted), "install_error");
  EXPECT_EQ(text_of(*posted), updates::kNotNewer);
  EXPECT_FALSE(AppProbe::update_events(*f.app).try_pop());
}

// --- restart -----------------------------------------------------------------------------

struct RestartFlow {
  // With an installed build newer than this one when `installed`, and the
  // settings where `settings_path` says (empty: the test's own folder).
  RestartFlow(bool installed, std::function<void(const std::vector<std::string>&)> launch,
              const fs::path& settings_path = {}) {
    if (installed) {
      const auto built = updates::testing::build_release(updates::testing::ReleasePlan{});
      entry = updates::install_native(built.payload, built.manifest, root);
    }
    flow.emplace([&](AppDeps& deps) {
      deps.native_target = "macos-x64";
      deps.update_root = root;
      deps.launch = std::move(launch);
      if (!settings_path.empty()) deps.settings_path = settings_path;
      lock_file = deps.settings_path->parent_path() / "Corvelle.lock";
      std::optional<InstanceLock> lock = InstanceLock::acquire(lock_file, std::chrono::milliseconds(0));
      if (lock) deps.instance_lock = std::make_shared<InstanceLock>(std::move(*lock));
    });
    AppProbe::restart_required(app()) = true;
  }
  CorvApp& app() { return *flow->app; }
  // Whether a build started now would find the settings folder free.
  bool folder_free() const { return InstanceLock::acquire(lock_file, std::chrono::milliseconds(0)).has_value(); }

  testkit::TempFolder data{"corv-restart"};
  fs::path root = data.path() / "data";
  fs::path entry;
  fs::path lock_file;
  std::optional<Flow> flow;
};

TEST(UpdateRestart, RefusedUnlessARestartIsPendingAndNoInstallRuns) {
  int launches = 0;
  RestartFlow r(true, [&](const std::vector<std::string>&) { ++launches; });
  for (auto [restart, busy] : {std::pair{false, false}, std::pair{true, true}}) {
    AppProbe::restart_required(r.app()) = restart;
    AppProbe::update_busy(r.app()) = busy;
    r.app().update_control().restart();
    EXPECT_EQ(launches, 0);
    EXPECT_FALSE(r.app().closed());
    EXPECT_EQ(r.app().update_control().hint().get(), kUpdateHintInitial);
  }
}

TEST(UpdateRestart, FailuresLeaveTheWindowOpenWithTheirText) {
  struct Case {
    const char* what;
    bool installed;
    const char* failure;  // the launcher's, or none
    const char* text;
  };
  const Case cases[] = {
      {"nothing installed", false, nullptr,
       "Restart failed: Updated compiled app not found. Keep using the current version. Close and relaunch "
       "manually."},
      {"the start fails with a sentence", true, "Windows could not start the program.",
       "Restart failed: Windows could not start the program. Close and relaunch manually."},
      {"the start fails", true, "No such file or directory",
       "Restart failed: No such file or directory. Close and relaunch manually."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int launches = 0;
    RestartFlow r(c.installed, [&](const std::vector<std::string>&) {
      ++launches;
      if (c.failure) throw OsError(c.failure);
    });
    r.app().update_control().restart();
    EXPECT_EQ(launches, c.failure ? 1 : 0);
    EXPECT_EQ(r.app().update_control().hint().get(), c.text);
    EXPECT_FALSE(r.app().closed());
    EXPECT_TRUE(AppProbe::restart_required(r.app()));
  }
}

TEST(UpdateRestart, LaunchesTheInstalledBuildThenClosesAndFreesTheFolder) {
  std::vector<std::vector<std::string>> launched;
  bool closed_at_launch = true;
  bool saved_before_launch = false;
  bool free_at_launch = true;
  std::optional<RestartFlow> r;
  r.emplace(true, [&](const std::vector<std::string>& a) {
    launched.push_back(a);
    CorvApp& app = r->app();
    closed_at_launch = app.closed();
    saved_before_launch = fs::exists(app.settings_control().preferences_file());
    free_at_launch = r->folder_free();
    // Taken away, so that a second save while closing would show.
    fs::remove(app.settings_control().preferences_file());
  });
  CorvApp& app = r->app();
  ASSERT_FALSE(fs::exists(app.settings_control().preferences_file()));
  app.update_control().restart();
  const fs::path bundle = r->entry.parent_path().parent_path().parent_path();
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_THAT(launched[0], ::testing::ElementsAre("/usr/bin/open", "-n", bundle.string()));
  EXPECT_FALSE(closed_at_launch);
  EXPECT_TRUE(saved_before_launch);
  EXPECT_FALSE(free_at_launch);
  EXPECT_TRUE(app.closed());
  // The save before the launch was the last write: the new build may
  // already be waiting for the folder.
  EXPECT_FALSE(fs::exists(app.settings_control().preferences_file()));
  // The new build need not wait for this process to end.
  EXPECT_TRUE(r->folder_free());
}

// A value the save refuses would be lost to the new build without a word,
// and a window kept open for it would leave two: the first press starts
// nothing and says why. As a second close ends the program, the next press
// starts the new build, or a folder that cannot be written (or a full disk)
// would never let it start; a value mended in between is saved first.
//
// Presses "Restart Corvelle" with the rate at `value`, whose refusal
// `failure` begins, then again, with the rate at `mended` when given.
void expect_the_second_press_restarts(const fs::path& settings_path, const char* value, const char* failure,
                                      const char* mended = nullptr) {
  int launches = 0;
  const auto launch = [&](const std::vector<std::string>&) { ++launches; };
  RestartFlow r(true, launch, settings_path);
  CorvApp& app = r.app();
  AppProbe::clicker_page(app).rate.set(value);
  app.update_control().restart();
  EXPECT_EQ(launches, 0);
  EXPECT_FALSE(app.closed());
  EXPECT_THAT(app.hint().get(), ::testing::StartsWith(failure));
  EXPECT_EQ(app.update_control().hint().get(), kUpdateHintInitial);
  EXPECT_TRUE(AppProbe::restart_required(app));
  if (settings_path.empty()) {
    EXPECT_FALSE(r.folder_free());
  }

  if (mended) AppProbe::clicker_page(app).rate.set(mended);
  app.update_control().restart();
  EXPECT_EQ(launches, 1);
  EXPECT_TRUE(app.closed());
  if (mended) {
    EXPECT_THAT(testkit::slurp(app.settings_control().preferences_file()),
                ::testing::HasSubstr(std::string(R"("rate": ")") + mended + "\""));
  }
  if (settings_path.empty()) {
    EXPECT_TRUE(r.folder_free());
  }
}

constexpr const char* kRateRefused = "Not saved: Clicker: Use a rate of 1\u201320 double-click attempts per second.";

TEST(UpdateRestart, AValueTheSaveRefusesStartsNothingOnceThenTheNextPressRestarts) {
  struct Case {
    const char* what;
    const char* mended;  // the rate before the second press, or none
  };
  for (const Case& c : {Case{"left out of range", nullptr}, Case{"mended before the second press", "5"}}) {
    SCOPED_TRACE(c.what);
    expect_the_second_press_restarts({}, "25", kRateRefused, c.mended);
  }
}

TEST(UpdateRestart, FromAFolderItCannotWriteTheSecondPressRestarts) {
  testkit::ReadOnlyFolder folder;
  if (!folder.seal()) GTEST_SKIP() << folder.why_not();
  expect_the_second_press_restarts(folder.file("Corvelle Settings.json"), "5", "Not saved: Clicker: ");
}

// Once the new build runs, this one goes without saving again, so a file
// that can no longer be replaced keeps no window open: it would be a second
// one.
TEST(UpdateRestart, AFileInTheWayAfterTheLaunchStillCloses) {
  int launches = 0;
  std::optional<RestartFlow> r;
  r.emplace(true, [&](const std::vector<std::string>&) {
    ++launches;
    // The preferences can no longer be replaced.
    const fs::path preferences = r->app().settings_control().preferences_file();
    fs::remove(preferences);
    fs::create_directory(preferences);
    fs::create_directory(preferences / "in the way");
  });
  r->app().update_control().restart();
  EXPECT_EQ(launches, 1);
  EXPECT_THAT(r->app().settings_control().settings_hint().get(), ::testing::Not(::testing::StartsWith("Not saved: ")));
  EXPECT_TRUE(r->app().closed());
  EXPECT_TRUE(r->folder_free());
}

}  // namespace
}  // namespace corv::app

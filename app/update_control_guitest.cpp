// The whole update flow through the window: a check against a loopback
// HTTPS server finds a newer release, Install puts it into a throw-away data
// folder, and Restart starts it through a recording launcher once the
// settings are saved.
#include "app/update_control.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app_probe.h"
#include "app/app_testing.h"
#include "app/commands.h"
#include "app/corv_app.h"
#include "app/pages.h"
#include "testkit/https_server.h"
#include "testkit/temp_folder.h"
#include "updates/native/install.h"
#include "updates/native/release_testing.h"

namespace corv::app {
namespace {

namespace fs = std::filesystem;

class UpdateWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
    tls = testkit::make_tls_files(data.path() / "tls", {"127.0.0.1"});
    setenv("SSL_CERT_FILE", tls.ca_cert.c_str(), 1);
  }

  // The first control whose text is `text`.
  std::string control(std::string_view text, const std::string& parent = ".") {
    for (const std::string& child : root.call_list({"winfo", "children", parent})) {
      const std::string kind = root.call({"winfo", "class", child});
      if (kind == "TButton" && root.call({child, "cget", "-text"}) == text) return child;
      std::string below = control(text, child);
      if (!below.empty()) return below;
    }
    return {};
  }
  void press(const std::string& widget) { root.call({"uplevel", "#0", root.call({widget, "cget", "-command"})}); }
  std::string state(const std::string& widget) { return root.call({widget, "cget", "-state"}); }

  // Lets the pump pass until `done` holds; the workers run on real threads.
  bool pump_until(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      h.scheduler->advance(200);
    }
    return true;
  }

  testkit::TempFolder data{"corv-update-window"};
  testkit::TlsFiles tls;
  testing::Harness h;
  tk::Interp root = tk::Interp::tk();
};

TEST_F(UpdateWindowTest, FoundInstalledAndRestarted) {
  std::string payload;
  std::string document;
  testkit::HttpsServer server(tls, [&](const testkit::HttpRequest& request) {
    testkit::HttpResponse response;
    if (request.target == "/downloads/corvelle-native/macos-x64/latest.json") {
      response.body = document;
    } else if (request.target == "/downloads/corvelle-native/macos-x64/Corvelle-macos-x64-1.20.0.zip") {
      response.body = payload;
    } else {
      response.status = 404;
      response.reason = "Not Found";
    }
    return response;
  });
  const std::string base = server.url("/downloads/corvelle-native/");
  updates::testing::ReleasePlan plan;
  plan.base = base;
  const auto built = updates::testing::build_release(plan);
  payload = built.payload;
  document = built.document.dump();

  std::vector<std::vector<std::string>> launched;
  bool closed_at_launch = true;
  std::unique_ptr<CorvApp> app;
  AppDeps deps = h.deps();
  deps.threads = std::make_shared<SystemThreads>();
  deps.native_target = "macos-x64";
  deps.update_base = base;
  deps.update_root = data.path() / "data";
  deps.launch = [&](const std::vector<std::string>& argv) {
    launched.push_back(argv);
    closed_at_launch = app->closed();
  };
  root.on_error([this](const std::string& text) { h.reports.push_back(text); });
  app = std::make_unique<CorvApp>(root, deps);
  app->navigate(PageId::clicker);
  app->window()->hide_details(app->update_control().widgets().panel);

  // The first automatic check finds the release.
  ASSERT_TRUE(pump_until([&] { return AppProbe::update_required(*app); }));
  EXPECT_EQ(app->window()->current_page(), PageId::updates);
  EXPECT_TRUE(app->window()->is_open(app->update_control().widgets().panel));
  for (const std::string* button :
       {&app->clicker_page().start_button, &app->clicker_page().test_button, &app->clicker_page().reopen_button}) {
    EXPECT_EQ(state(*button), "disabled") << *button;
  }
  EXPECT_EQ(state(app->update_control().widgets().install_button), "normal");
  EXPECT_EQ(app->update_control().hint().get(), "Update required: Corvelle 1.20.0. Install and restart to continue.");

  press(control(kInstallUpdateText));
  EXPECT_EQ(state(app->update_control().widgets().install_button), "disabled");
  ASSERT_TRUE(pump_until([&] { return !AppProbe::update_busy(*app); }));
  ASSERT_TRUE(AppProbe::restart_required(*app)) << app->update_control().hint().get();
  const fs::path entry =
      data.path() / "data" / "versions" / updates::install_key(built.manifest) / "Corvelle.app/Contents/MacOS/Corvelle";
  EXPECT_TRUE(fs::is_regular_file(entry));
  EXPECT_EQ(state(app->update_control().widgets().restart_button), "normal");
  EXPECT_EQ(app->hint().get(), "Update installed. Restart before clicking again.");

  // A value the save refuses: nothing starts, and the window shows why on
  // the page that holds it, as a close does.
  AppProbe::store_name_page(*app).store_name.set("");
  press(control(kRestartText));
  EXPECT_TRUE(launched.empty());
  EXPECT_FALSE(app->closed());
  EXPECT_EQ(app->hint().get(), "Not saved: Clicker: Enter a store name with 1\u201340 visible characters.");
  EXPECT_EQ(app->window()->current_page(), PageId::store_name);
  EXPECT_EQ(state(app->update_control().widgets().restart_button), "normal");

  AppProbe::store_name_page(*app).store_name.set("Shop");
  press(control(kRestartText));
  ASSERT_EQ(launched.size(), 1u) << app->update_control().hint().get();
  EXPECT_THAT(launched[0],
              ::testing::ElementsAre("/usr/bin/open", "-n", entry.parent_path().parent_path().parent_path().string()));
  EXPECT_FALSE(closed_at_launch);
  EXPECT_TRUE(app->closed());
  EXPECT_FALSE(root.try_call({"winfo", "exists", "."}));
  EXPECT_TRUE(h.reports.empty()) << h.reports.front();
  app.reset();
  EXPECT_EQ(server.requests().size(), 2u);
}

}  // namespace
}  // namespace corv::app

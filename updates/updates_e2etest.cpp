// The whole update road against a loopback server: feed, check, download,
// verify, install into a temporary home, then the hand-off lookup and its
// launch command.
#include <gtest/gtest.h>

#include <filesystem>

#include "testkit/https_server.h"
#include "testkit/temp_folder.h"
#include "updates/native/release_testing.h"
#include "updates/updates.h"

namespace corv::updates {
namespace {

namespace fs = std::filesystem;

TEST(UpdateRoad, FeedToLaunchCommand) {
  for (const char* v : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
  testkit::TempFolder tmp("corv-road");
  const fs::path& dir = tmp.path();
  const std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", (dir / "home").c_str(), 1);
  auto tls = testkit::make_tls_files(dir / "tls", {"127.0.0.1"});
  setenv("SSL_CERT_FILE", tls.ca_cert.c_str(), 1);

  std::string feed_body, archive;
  testkit::HttpsServer server(tls, [&](const testkit::HttpRequest& req) {
    testkit::HttpResponse r;
    if (req.target == "/downloads/corvelle-native/macos-x64/latest.json") {
      r.body = feed_body;
    } else if (req.target == "/downloads/corvelle-native/macos-x64/Corvelle-macos-x64-1.20.0.zip") {
      r.body = archive;
    } else {
      r.status = 404;
    }
    return r;
  });
  const std::string base = server.url("/downloads/corvelle-native/");
  testing::ReleasePlan plan;
  plan.base = base;
  auto built = testing::build_release(plan);
  archive = built.payload;
  feed_body = write_json(built.document);

  // The release target this road is built for, whatever target (or none)
  // this build was configured with.
  const std::string target = "macos-x64";
  auto manifest = check_native_update(target, VERSION, base);
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->version, "1.20.0");

  fs::path installed = download_native(*manifest, target, VERSION, {}, base);
  const fs::path data = dir / "home" / "Library" / "Application Support" / "Corvelle";
  EXPECT_EQ(installed, data / "versions" / install_key(*manifest) / "Corvelle.app/Contents/MacOS/Corvelle");

  auto entry = installed_entry(target, VERSION);
  ASSERT_TRUE(entry);
  EXPECT_EQ(*entry, installed);
  EXPECT_EQ(launch_command(*entry, target),
            (std::vector<std::string>{"/usr/bin/open", "-n",
                                      (data / "versions" / install_key(*manifest) / "Corvelle.app").string()}));
  // The started build finds its own version named and starts normally.
  EXPECT_FALSE(installed_entry(target, "1.20.0"));

  for (const auto& p : fs::recursive_directory_iterator(data)) {
    EXPECT_NE(p.path().filename().string().rfind(".incoming-", 0), 0u) << p.path();
  }
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].header("User-Agent"), "Corvelle/1.19.1");

  setenv("HOME", old_home.c_str(), 1);
}

}  // namespace
}  // namespace corv::updates

// The update check against a feed served over HTTPS by the test kit's
// loopback server, which is built on OpenSSL: the Linux and macOS builds
// link it, the Windows build does not.
#include "updates/native/release.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "core/errors.h"
#include "testkit/https_server.h"
#include "testkit/temp_folder.h"
#include "updates/native/release_testing.h"

namespace corv::updates {
namespace {

using testing::valid_manifest;

class CheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
    tls_ = testkit::make_tls_files(dir_.path(), {"127.0.0.1"});
    setenv("SSL_CERT_FILE", tls_.ca_cert.c_str(), 1);
  }
  testkit::TempFolder dir_{"corv-check"};
  testkit::TlsFiles tls_;
};

TEST_F(CheckTest, ReadsTheFeedOfTheTarget) {
  std::string feed_body;
  testkit::HttpsServer server(tls_, [&](const testkit::HttpRequest&) {
    testkit::HttpResponse r;
    r.body = feed_body;
    return r;
  });
  const std::string base = server.url("/downloads/corvelle-native/");
  Json m = valid_manifest();
  m["url"] = base + "macos-x64/Corvelle-macos-x64-1.20.0.zip";
  feed_body = m.dump();
  auto found = check_native_update("macos-x64", "1.19.1", base);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->version, "1.20.0");
  EXPECT_EQ(server.requests().back().target, "/downloads/corvelle-native/macos-x64/latest.json");
  EXPECT_FALSE(check_native_update("macos-x64", "1.20.0", base));

  feed_body = "{\"app\": ";
  try {
    check_native_update("macos-x64", "1.19.1", base);
    ADD_FAILURE();
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), kNotJson);
  }
  feed_body = std::string(MAX_FEED + 1, ' ');
  try {
    check_native_update("macos-x64", "1.19.1", base);
    ADD_FAILURE();
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), kDownloadTooLarge);
  }
  int before = server.connections();
  EXPECT_THROW(check_native_update("MACOS-X64", "1.19.1", base), ValueError);
  EXPECT_EQ(server.connections(), before);
}

}  // namespace
}  // namespace corv::updates

#include "updates/fetch/fetch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/errors.h"
#include "testkit/https_server.h"
#include "testkit/temp_folder.h"
#include "updates/fetch/identity.h"
#include "updates/fetch/version.h"

namespace corv::updates {
namespace {

using testkit::HttpRequest;
using testkit::HttpResponse;
using testkit::HttpsServer;

TEST(Version, ReadsReleaseTexts) {
  struct Case {
    const char* text;
    ReleaseVersion want;
  } cases[] = {
      {"1.19.1", {1, 19, 1}},
      {"0.0.0", {0, 0, 0}},
      {"9999.9999.9999", {9999, 9999, 9999}},
      {"01.019.0001", {1, 19, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(version(c.text), c.want) << c.text;
}

TEST(Version, RefusesEverythingElse) {
  const char* bad[] = {"10000.0.0", "1.19",     "1.19.1.0", "1..1",    "1.19.", " 1.19.1",
                       "1.19.1 ",   "1.19.1\n", "v1.19.1",  "+1.19.1", "",      "1.-1.1"};
  for (const char* text : bad) {
    try {
      version(text);
      ADD_FAILURE() << "accepted " << text;
    } catch (const ValueError& e) {
      EXPECT_STREQ(e.what(), kInvalidReleaseVersion);
    }
  }
  EXPECT_THROW(version(Json(1.19)), ValueError);
  EXPECT_THROW(version(Json(nullptr)), ValueError);
  EXPECT_EQ(version(Json("1.2.3")), (ReleaseVersion{1, 2, 3}));
}

TEST(Version, OrdersByNumbersNotText) {
  EXPECT_GT(version("1.10.0"), version("1.9.9"));
  EXPECT_GT(version("2.0.0"), version("1.99.99"));
  EXPECT_FALSE(version("1.19.1") > version("1.19.1"));
  EXPECT_EQ(version("1.19.1"), version("01.19.01"));
}

TEST(Identity, IsTheConfiguredBuild) {
  EXPECT_STREQ(VERSION, "1.19.1");
  EXPECT_STREQ(NATIVE_TARGET, CORV_CONFIGURED_TARGET);
}

TEST(Origin, AcceptsHttpsAndNormalises) {
  EXPECT_EQ(origin("HTTPS://Example.COM/a?b"), (Origin{"example.com", 443}));
  EXPECT_EQ(origin("https://example.com:443/x"), origin("https://example.com/"));
  EXPECT_EQ(origin("https://example.com:8443/"), (Origin{"example.com", 8443}));
  EXPECT_EQ(origin("https://example.com/path#"), (Origin{"example.com", 443}));
}

TEST(Origin, RefusesOtherUrls) {
  const char* bad[] = {"http://example.com/",
                       "ftp://example.com/",
                       "https://user@example.com/",
                       "https://user:pw@example.com/",
                       "https://:pw@example.com/",
                       "https://example.com/#frag",
                       "https:///path",
                       "https:/example.com/",
                       "https:example.com",
                       "not a url",
                       ""};
  for (const char* url : bad) {
    try {
      origin(url);
      ADD_FAILURE() << "accepted " << url;
    } catch (const ValueError& e) {
      EXPECT_STREQ(e.what(), kNeedHttpsUrl) << url;
    }
  }
}

class FetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
    tls_ = testkit::make_tls_files(dir_.path(), {"127.0.0.1"}, "trusted");
    setenv("SSL_CERT_FILE", tls_.ca_cert.c_str(), 1);
  }

  std::unique_ptr<HttpsServer> serve(HttpsServer::Handler h) {
    return std::make_unique<HttpsServer>(tls_, std::move(h));
  }

  testkit::TempFolder dir_{"corv-fetch"};
  testkit::TlsFiles tls_;
};

HttpResponse body_of(std::string body) {
  HttpResponse r;
  r.body = std::move(body);
  return r;
}

TEST_F(FetchTest, SendsExactlyTheProgramsHeaders) {
  auto server = serve([](const HttpRequest&) { return body_of("hello"); });
  EXPECT_EQ(fetch(server->url("/feed.json?x=1"), 100), "hello");
  auto requests = server->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/feed.json?x=1");
  std::vector<std::string> names;
  for (const auto& [k, v] : requests[0].headers) names.push_back(k);
  EXPECT_EQ(names, (std::vector<std::string>{"Host", "User-Agent", "Cache-Control"}));
  EXPECT_EQ(requests[0].header("User-Agent"), "Corvelle/1.19.1");
  EXPECT_EQ(requests[0].header("Cache-Control"), "no-cache");
}

TEST_F(FetchTest, SizeCapIsExact) {
  std::string body(1000, 'x');
  auto server = serve([&](const HttpRequest&) { return body_of(body); });
  EXPECT_EQ(fetch(server->url(), 1000).size(), 1000u);
  try {
    fetch(server->url(), 999);
    ADD_FAILURE();
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), kDownloadTooLarge);
  }
  auto empty = serve([](const HttpRequest&) { return body_of(""); });
  EXPECT_EQ(fetch(empty->url(), 0), "");
  EXPECT_THROW(fetch(server->url(), 0), ValueError);
}

TEST_F(FetchTest, CapStopsAnOversizedBodyEarly) {
  // A body far over the cap, sent slowly: the fetch must end at the cap,
  // not wait for the rest.
  auto server = serve([](const HttpRequest&) {
    HttpResponse r = body_of(std::string(1 << 20, 'y'));
    r.chunk_size = 4096;
    r.chunk_pause_ms = 50;
    return r;
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(fetch(server->url(), 100), ValueError);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(FetchTest, RedirectRules) {
  // Web servers commonly put a small page in every redirect; a redirect is
  // judged by its Location alone, whatever body it carries.
  const std::string bodies[] = {"", "<html><body>Moved <a href=\"/final\">here</a></body></html>",
                                std::string(1 << 20, 'm')};
  for (const std::string& redirect_body : bodies) {
    SCOPED_TRACE("redirect body of " + std::to_string(redirect_body.size()) + " bytes");
    auto other = serve([](const HttpRequest&) { return body_of("elsewhere"); });
    std::string other_url = other->url("/x");
    HttpsServer* self = nullptr;
    auto server = serve([&](const HttpRequest& req) {
      HttpResponse r;
      r.status = 302;
      r.reason = "Found";
      r.body = redirect_body;
      std::string to;
      if (req.target == "/same") to = "/final?q=1";
      else if (req.target == "/absolute") to = self->url("/final");
      else if (req.target == "/relative") to = "final";
      else if (req.target == "/port") to = other_url;
      else if (req.target == "/host") to = "https://localhost:" + std::to_string(self->port()) + "/final";
      else if (req.target == "/plain") to = "http://127.0.0.1:" + std::to_string(self->port()) + "/final";
      else if (req.target == "/creds") to = "https://u:p@127.0.0.1:" + std::to_string(self->port()) + "/final";
      else if (req.target == "/fragment") to = "/final#part";
      else if (req.target == "/loop") to = "/loop";
      else if (req.target == "/chain") to = "/moved";
      else if (req.target == "/moved") {
        r.status = 308;
        to = "/final";
      } else if (req.target == "/nowhere") {
        // A redirect status without a target is a final answer.
      } else return body_of("final");
      if (!to.empty()) r.headers = {{"Location", to}};
      return r;
    });
    self = server.get();

    for (const char* path : {"/same", "/absolute", "/relative", "/moved", "/chain"}) {
      try {
        EXPECT_EQ(fetch(server->url(path), 100), "final") << path;
      } catch (const std::exception& e) {
        ADD_FAILURE() << path << ": " << e.what();
      }
    }
    struct Case {
      const char* path;
      const char* text;
    } refused[] = {
        {"/port", kCrossOriginRedirect}, {"/host", kCrossOriginRedirect}, {"/plain", kNeedHttpsUrl},
        {"/creds", kNeedHttpsUrl},       {"/fragment", kNeedHttpsUrl},
    };
    for (const auto& c : refused) {
      try {
        fetch(server->url(c.path), 100);
        ADD_FAILURE() << c.path;
      } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), c.text) << c.path;
      } catch (const std::exception& e) {
        ADD_FAILURE() << c.path << ": " << e.what();
      }
    }
    EXPECT_EQ(other->connections(), 0);
    try {
      fetch(server->url("/loop"), 100);
      ADD_FAILURE();
    } catch (const OsError& e) {
      EXPECT_STREQ(e.what(), kTooManyRedirects);
    }
    try {
      fetch(server->url("/nowhere"), 100);
      ADD_FAILURE();
    } catch (const OsError& e) {
      EXPECT_EQ(std::string(e.what()), std::string(kHttpStatusPrefix) + "302.");
    }
  }
}

TEST_F(FetchTest, RefusedUrlOpensNoConnection) {
  auto server = serve([](const HttpRequest&) { return body_of("x"); });
  std::string port = std::to_string(server->port());
  for (std::string url :
       {"http://127.0.0.1:" + port + "/", "https://u@127.0.0.1:" + port + "/", "https://127.0.0.1:" + port + "/#top"}) {
    EXPECT_THROW(fetch(url, 10), ValueError) << url;
  }
  EXPECT_EQ(server->connections(), 0);
}

TEST_F(FetchTest, ErrorStatusIsTheClientsError) {
  auto server = serve([](const HttpRequest&) {
    HttpResponse r = body_of("missing");
    r.status = 404;
    r.reason = "Not Found";
    return r;
  });
  try {
    fetch(server->url(), 100);
    ADD_FAILURE();
  } catch (const OsError& e) {
    EXPECT_EQ(std::string(e.what()), std::string(kHttpStatusPrefix) + "404.");
  }
}

TEST_F(FetchTest, CertificatesMustBeTrustedAndNamed) {
  auto untrusted_tls = testkit::make_tls_files(dir_.path(), {"127.0.0.1"}, "untrusted");
  auto wrong_name_tls = testkit::make_tls_files(dir_.path(), {"other.invalid"}, "named");
  // Trust the wrong-name server's authority so only its name can fail.
  std::filesystem::path bundle = dir_.file("bundle.pem");
  {
    std::ofstream out(bundle);
    for (const auto& p : {tls_.ca_cert, wrong_name_tls.ca_cert}) {
      std::ifstream in(p);
      out << in.rdbuf();
    }
  }
  setenv("SSL_CERT_FILE", bundle.c_str(), 1);
  auto answer = [](const HttpRequest&) { return body_of("x"); };
  HttpsServer good(tls_, answer), untrusted(untrusted_tls, answer), misnamed(wrong_name_tls, answer);
  EXPECT_EQ(fetch(good.url(), 10), "x");
  EXPECT_THROW(fetch(untrusted.url(), 10), OsError);
  EXPECT_THROW(fetch(misnamed.url(), 10), OsError);
  EXPECT_TRUE(untrusted.requests().empty());
  EXPECT_TRUE(misnamed.requests().empty());
}

TEST_F(FetchTest, StalledBodiesAreBounded) {
  auto server = serve([](const HttpRequest&) {
    HttpResponse r = body_of(std::string(5000, 'z'));
    r.stall_after = 100;
    return r;
  });
  TransferLimits deadline;
  deadline.deadline_ms = 300;
  deadline.low_speed_bytes = 0;
  TransferLimits low_speed;
  low_speed.low_speed_bytes = 1000;
  low_speed.low_speed_seconds = 1;
  for (const auto& limits : {deadline, low_speed}) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(fetch(server->url(), 10000, limits), OsError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }
}

TEST_F(FetchTest, SlowButSteadyBodyArrivesWhole) {
  auto server = serve([](const HttpRequest&) {
    HttpResponse r = body_of(std::string(2000, 's'));
    r.chunk_size = 500;
    r.chunk_pause_ms = 100;
    return r;
  });
  TransferLimits limits;
  limits.low_speed_bytes = 100;
  limits.low_speed_seconds = 2;
  EXPECT_EQ(fetch(server->url(), 2000, limits).size(), 2000u);
}

}  // namespace
}  // namespace corv::updates

#include "updates/updates.h"

#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/errors.h"
#include "journal/reporter.h"
#include "testkit/https_server.h"
#include "testkit/temp_folder.h"

namespace corv::updates {
namespace {

namespace fs = std::filesystem;
using testkit::HttpRequest;
using testkit::HttpResponse;
using testkit::HttpsServer;

class TransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
    tls_ = testkit::make_tls_files(dir_.path(), {"127.0.0.1"});
    setenv("SSL_CERT_FILE", tls_.ca_cert.c_str(), 1);
  }
  testkit::TempFolder dir_{"corv-transport"};
  testkit::TlsFiles tls_;
};

const Json kBatch = {{"installation", "inst"}, {"version", "1.19.1"}, {"events", Json::array()}};
const journal::OneShotEvent kNoStop;

TEST_F(TransportTest, PostsTheBatchWithTheTokenOnlyInItsHeader) {
  HttpsServer server(tls_, [](const HttpRequest&) { return HttpResponse{}; });
  auto send = https_transport(server.url("/api/"));
  send("diagnostics", kBatch, "secret-token", kNoStop);
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/api/diagnostics");
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer secret-token");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  EXPECT_EQ(requests[0].body, write_json(kBatch));
  EXPECT_EQ(requests[0].target.find("secret"), std::string::npos);
  EXPECT_EQ(requests[0].body.find("secret"), std::string::npos);
}

TEST_F(TransportTest, FailureKinds) {
  int status = 200;
  HttpsServer other(tls_, [](const HttpRequest&) { return HttpResponse{}; });
  HttpsServer server(tls_, [&](const HttpRequest&) {
    HttpResponse r;
    r.status = status;
    if (status == 307) r.headers = {{"Location", other.url("/api/diagnostics")}};
    return r;
  });
  auto send = https_transport(server.url("/api/"));
  auto kind = [&](int code) -> std::string {
    status = code;
    try {
      send("diagnostics", kBatch, "tok", kNoStop);
    } catch (const PermissionError&) {
      return "permission";
    } catch (const ValueError&) {
      return "value";
    } catch (const OsError&) {
      return "passing";
    }
    return "delivered";
  };
  EXPECT_EQ(kind(204), "delivered");
  EXPECT_EQ(kind(401), "permission");
  EXPECT_EQ(kind(403), "permission");
  EXPECT_EQ(kind(400), "value");
  EXPECT_EQ(kind(307), "value");
  EXPECT_EQ(kind(503), "passing");
  EXPECT_EQ(other.connections(), 0);

  int before = server.connections();
  EXPECT_THROW(send("diagnostics", kBatch, "tok\r\nX-Injected: 1", kNoStop), ValueError);
  EXPECT_THROW(send("diagnostics", kBatch, "", kNoStop), ValueError);
  EXPECT_EQ(server.connections(), before);
  EXPECT_THROW(https_transport("http://127.0.0.1:1/api/"), ValueError);
}

TEST_F(TransportTest, AStalledServiceIsBounded) {
  HttpsServer server(tls_, [](const HttpRequest&) {
    HttpResponse r;
    r.body = std::string(1000, 'x');
    r.stall_after = 1;
    return r;
  });
  TransferLimits limits = DIAGNOSTICS_LIMITS;
  limits.deadline_ms = 300;
  auto send = https_transport(server.url("/"), limits);
  EXPECT_THROW(send("diagnostics", kBatch, "tok", kNoStop), OsError);
}

// A service that takes the batch and never answers it.
HttpResponse stalled(const HttpRequest&) {
  HttpResponse r;
  r.body = std::string(1000, 'x');
  r.stall_after = 0;
  return r;
}

TEST_F(TransportTest, AStopAbandonsACallUnderWay) {
  HttpsServer server(tls_, stalled);
  auto send = https_transport(server.url("/"));
  journal::OneShotEvent stop;
  std::thread stopper([&] {
    while (server.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop.set();
  });
  const auto before = std::chrono::steady_clock::now();
  EXPECT_THROW(send("diagnostics", kBatch, "tok", stop), OsError);
  stopper.join();
  // Well inside the 10 s the limits would allow a silent service.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(4));
}

TEST_F(TransportTest, ClosingTheReporterDuringAStalledSendReturnsAtOnceAndEndsTheSender) {
  HttpsServer server(tls_, stalled);
  auto reporter = std::make_unique<journal::DiagnosticReporter>("inst", https_transport(server.url("/")), VERSION);
  reporter->identify("tok");
  reporter->submit(Json{{"id", "e1"}});
  while (server.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  auto before = std::chrono::steady_clock::now();
  reporter->close();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(100));
  before = std::chrono::steady_clock::now();
  reporter.reset();  // joins the sender
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(4));
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(Diagnostics, NoEndpointMeansNoTransport) {
  EXPECT_STREQ(DIAGNOSTICS_ENDPOINT, "");
  EXPECT_FALSE(diagnostics_transport());
}

}  // namespace
}  // namespace corv::updates

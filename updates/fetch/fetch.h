// Everything read from the update server passes through fetch: one guarded
// HTTPS GET. The URL must be HTTPS without credentials or fragment, every
// redirect must stay on the origin (host and port) of the URL asked for, and
// the body may not exceed the caller's limit, counted as the bytes arrive.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace corv::updates {

inline constexpr const char* kNeedHttpsUrl = "Updates require an HTTPS URL without credentials or fragments.";
inline constexpr const char* kCrossOriginRedirect = "Cross-origin update redirect rejected.";
inline constexpr const char* kOriginChanged = "Update origin changed.";
inline constexpr const char* kDownloadTooLarge = "Update download exceeds its size limit.";
inline constexpr const char* kTooManyRedirects = "Too many update redirects.";
inline constexpr const char* kNoHttpsClient = "Cannot start an HTTPS client.";
inline constexpr const char* kHttpStatusPrefix = "Update server answered with HTTP status ";

// How long a transfer may take. The connection attempt is bounded by
// `connect_timeout_ms`; a transfer slower than `low_speed_bytes` per second
// for `low_speed_seconds` is abandoned; `deadline_ms` (0 for none) bounds
// the whole exchange. The defaults bound each wait for data at 15 s.
struct TransferLimits {
  long connect_timeout_ms = 15000;
  long low_speed_bytes = 1;
  long low_speed_seconds = 15;
  long deadline_ms = 0;
};

// (host in lower case, port); the port is 443 when the URL names none.
using Origin = std::pair<std::string, int>;

// Throws ValueError(kNeedHttpsUrl) for a URL that is not https, has no host,
// or carries a user name, password or non-empty fragment.
Origin origin(const std::string& url);

// The redirect rule of fetch, asked before each redirect is followed: the
// target must pass origin() and share the origin of the URL being
// redirected, else ValueError(kCrossOriginRedirect). Returns the URL to
// follow. Each hop is compared with the one before, so a whole chain keeps
// the origin of the first URL.
struct SameOrigin {
  static std::string redirect_request(const std::string& request_url, const std::string& new_url);
};

// GET `url` with the program's user agent and "Cache-Control: no-cache" and
// return the whole body, at most `maximum` bytes. A refused URL fails before
// any connection. Network, TLS, certificate, time-out, status and too many
// redirects fail with corv::OsError carrying the client's text; the rules
// above fail with their ValueError. The certificate and host name are
// verified against certificate_bundle(). `cancelled`, when given, is asked
// while the fetch waits on the network; true abandons it with an OsError.
std::string fetch(const std::string& url, std::size_t maximum, const TransferLimits& limits = TransferLimits{},
                  const std::function<bool()>& cancelled = {});

// The running program's file (resolved), or an empty path when unknown.
std::filesystem::path running_executable();

// The CA bundle shipped with the build: certifi/cacert.pem beside the
// program.
std::filesystem::path shipped_ca_bundle();

// The CA bundle every HTTPS connection trusts: the file named by
// SSL_CERT_FILE (which setup_certificates points at the shipped bundle),
// else the bundle shipped beside the program.
std::string certificate_bundle();

// One HTTPS exchange without following redirects; the layer under fetch and
// the diagnostics transport.
struct HttpsRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::string body;                  // sent when method is POST
  std::size_t maximum = 0;           // largest body kept; more sets over_limit
  TransferLimits limits;
  // Asked while the exchange runs, about once a second while it waits on
  // the network: true abandons it with an OsError.
  std::function<bool()> cancelled;
};

struct HttpsReply {
  long status = 0;
  std::string body;          // only for 2xx statuses
  std::string redirect_url;  // absolute target of a 3xx with Location
  std::string effective_url;
  bool over_limit = false;
};

// Throws corv::OsError with the client's text for any transport failure.
HttpsReply https_exchange(const HttpsRequest& request);

}  // namespace corv::updates

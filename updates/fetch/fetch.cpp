#include "updates/fetch/fetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

#include "core/errors.h"
#include "updates/fetch/identity.h"

namespace corv::updates {

namespace {

// The standard number of redirects a client follows before giving up.
constexpr int kMaxRedirects = 10;

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// A part of a parsed URL, or nothing when the URL has none (an empty part
// counts as none).
std::string url_part(CURLU* u, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(u, part, &text, flags) != CURLUE_OK || text == nullptr) return {};
  std::string out(text);
  curl_free(text);
  return out;
}

struct Transfer {
  CURL* easy = nullptr;
  std::size_t maximum = 0;
  std::string body;
  bool over_limit = false;
  bool refused_body = false;
};

// Keeps the body of a successful answer only, and stops the transfer the
// moment it would pass the caller's limit, so an oversized body costs at
// most one buffer past it. Any other answer is judged by its status line and
// headers alone: its body (the page a server puts in a redirect or an error)
// is never read.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  long status = 0;
  curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) {
    t->refused_body = true;
    return 0;
  }
  if (n > t->maximum - t->body.size()) {
    t->over_limit = true;
    return 0;
  }
  t->body.append(data, n);
  return n;
}

// No exception may cross into the client: a failing check abandons the
// exchange as a cancel would.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* cancelled = static_cast<const std::function<bool()>*>(user);
  try {
    return (*cancelled)() ? 1 : 0;
  } catch (...) {
    return 1;
  }
}

[[noreturn]] void raise_client(CURLcode code, const char* buffer) {
  std::string text = buffer[0] ? std::string(buffer) : std::string(curl_easy_strerror(code));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  throw OsError(text);
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The absolute target of the answer's Location header, resolved against the
// URL that was asked for, or "" when the answer has none. It is taken from
// the headers because the client works the target out only for a transfer
// that ran to its end, and a redirect's body is not read.
std::string redirect_target(CURL* c, const std::string& base) {
  curl_header* location = nullptr;
  if (curl_easy_header(c, "Location", 0, CURLH_HEADER, -1, &location) != CURLHE_OK || location == nullptr ||
      location->value == nullptr || location->value[0] == '\0') {
    return {};
  }
  std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
  if (!u) throw std::bad_alloc();
  // A target the URL parser cannot read is no HTTPS URL; the origin rule
  // refuses it with its own message.
  if (curl_url_set(u.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
      curl_url_set(u.get(), CURLUPART_URL, location->value, CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE) != CURLUE_OK) {
    return location->value;
  }
  return url_part(u.get(), CURLUPART_URL);
}

}  // namespace

Origin origin(const std::string& url) {
  global_init();
  // The URL parser repairs "https:///x" and "https:/x" into URLs with a
  // host; by the URL grammar those have none.
  std::size_t colon = url.find(':');
  if (colon == std::string::npos || url.compare(colon, 3, "://") != 0 || colon + 3 >= url.size() ||
      url[colon + 3] == '/') {
    throw ValueError(kNeedHttpsUrl);
  }
  std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
  if (!u) throw std::bad_alloc();
  if (curl_url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    throw ValueError(kNeedHttpsUrl);
  }
  std::string scheme = url_part(u.get(), CURLUPART_SCHEME);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::string host = url_part(u.get(), CURLUPART_HOST);
  if (scheme != "https" || host.empty() || !url_part(u.get(), CURLUPART_USER).empty() ||
      !url_part(u.get(), CURLUPART_PASSWORD).empty() || !url_part(u.get(), CURLUPART_FRAGMENT).empty()) {
    throw ValueError(kNeedHttpsUrl);
  }
  std::transform(host.begin(), host.end(), host.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::string port = url_part(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  return {host, port.empty() ? 443 : std::atoi(port.c_str())};
}

std::string SameOrigin::redirect_request(const std::string& request_url, const std::string& new_url) {
  Origin target = origin(new_url);
  if (target != origin(request_url)) throw ValueError(kCrossOriginRedirect);
  return new_url;
}

std::filesystem::path shipped_ca_bundle() { return running_executable().parent_path() / "certifi" / "cacert.pem"; }

HttpsReply https_exchange(const HttpsRequest& request) {
  global_init();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) throw OsError(kNoHttpsClient);
  CURL* c = easy.get();
  char error[CURL_ERROR_SIZE] = {0};
  Transfer t;
  t.easy = c;
  t.maximum = request.maximum;

  // The client's own default Accept header is dropped so the request carries
  // only the headers the caller names (and what the protocol needs).
  std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, "Accept:"));
  for (const auto& h : request.headers) {
    if (curl_slist_append(headers.get(), h.c_str()) == nullptr) throw std::bad_alloc();
  }
  std::string bundle = certificate_bundle();

  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_CAINFO, bundle.c_str());
  curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, request.limits.connect_timeout_ms);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, request.limits.low_speed_bytes);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, request.limits.low_speed_seconds);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, request.limits.deadline_ms);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  if (request.cancelled) {
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &request.cancelled);
  }
  if (request.method == "POST") {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }

  CURLcode rc = curl_easy_perform(c);
  bool stopped_by_us = rc == CURLE_WRITE_ERROR && (t.over_limit || t.refused_body);
  if (rc != CURLE_OK && !stopped_by_us) raise_client(rc, error);

  HttpsReply reply;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
  char* info = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &info) == CURLE_OK && info) reply.effective_url = info;
  if (is_redirect(reply.status)) reply.redirect_url = redirect_target(c, request.url);
  reply.over_limit = t.over_limit;
  reply.body = std::move(t.body);
  return reply;
}

std::string fetch(const std::string& url, std::size_t maximum, const TransferLimits& limits,
                  const std::function<bool()>& cancelled) {
  const Origin asked = origin(url);
  HttpsRequest request;
  request.url = url;
  request.headers = {std::string("User-Agent: Corvelle/") + VERSION, "Cache-Control: no-cache"};
  request.maximum = maximum;
  request.limits = limits;
  request.cancelled = cancelled;
  // The deadline bounds the whole fetch, redirects included.
  const auto started = std::chrono::steady_clock::now();
  for (int hop = 0;; ++hop) {
    if (limits.deadline_ms > 0) {
      auto spent =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
      request.limits.deadline_ms = std::max<long>(1, limits.deadline_ms - static_cast<long>(spent));
    }
    HttpsReply reply = https_exchange(request);
    if (is_redirect(reply.status) && !reply.redirect_url.empty()) {
      std::string next = SameOrigin::redirect_request(request.url, reply.redirect_url);
      if (hop == kMaxRedirects) throw OsError(kTooManyRedirects);
      request.url = next;
      continue;
    }
    if (reply.status < 200 || reply.status > 299) {
      throw OsError(std::string(kHttpStatusPrefix) + std::to_string(reply.status) + ".");
    }
    if (origin(reply.effective_url) != asked) throw ValueError(kOriginChanged);
    if (reply.over_limit) throw ValueError(kDownloadTooLarge);
    return std::move(reply.body);
  }
}

}  // namespace corv::updates

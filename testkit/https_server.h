// A loopback HTTPS server for network tests: it listens on 127.0.0.1 on a
// port of its own, answers each request from a handler, records what it was
// asked, and can pace, stall or cut a body. Certificates are made at test
// time; nothing leaves the machine.
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace corv::testkit {

// PEM files of a fresh certificate authority and a server certificate that
// it signed.
struct TlsFiles {
  std::filesystem::path ca_cert;
  std::filesystem::path server_cert;
  std::filesystem::path server_key;
};

// Makes a CA named `tag` and a server certificate for `names` (IP addresses
// become IP names, anything else DNS names) in `folder`.
TlsFiles make_tls_files(const std::filesystem::path& folder, const std::vector<std::string>& names,
                        const std::string& tag = "loopback");

struct HttpRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
  std::string body;

  // The value of the first header of that name (any case), or "".
  std::string header(const std::string& name) const;
};

struct HttpResponse {
  int status = 200;
  std::string reason = "OK";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Sends this many body bytes, then holds the connection open, sending
  // nothing, until the client leaves or the server stops.
  std::size_t stall_after = static_cast<std::size_t>(-1);
  // Sends the body in pieces of this size with this pause between them.
  std::size_t chunk_size = 0;
  int chunk_pause_ms = 0;
};

class HttpsServer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;

  HttpsServer(const TlsFiles& tls, Handler handler);
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  int port() const { return port_; }
  // "https://127.0.0.1:<port>" followed by `path`.
  std::string url(const std::string& path = "/") const;
  std::vector<HttpRequest> requests() const;
  // TCP connections accepted so far, whether or not TLS succeeded.
  int connections() const { return connections_.load(); }

  // Closes the listener, releases stalled connections and joins every
  // thread. Called by the destructor.
  void stop();

 private:
  void accept_loop();
  void serve(int fd);

  Handler handler_;
  void* ctx_ = nullptr;  // SSL_CTX
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::vector<HttpRequest> requests_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

}  // namespace corv::testkit

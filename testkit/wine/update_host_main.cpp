// The update test's side on this machine, beside Wine: a certificate
// authority of the test's own and a server certificate for the program's
// configured update host, the test kit's HTTPS server answering from a
// folder, and an HTTP proxy that takes every tunnel it is asked for to that
// server. The program under test keeps its configured update address and
// reaches the server because the test starts it with the proxy named in
// its environment, and trusts the server only because the test names this
// authority as its CA bundle.
//
// Usage: corv_update_host <update host> <command...>
// Runs the command with CORV_UPDATE_FOLDER (the folder: www/ and
// requests.log), CORV_UPDATE_CA (the authority's certificate) and
// CORV_UPDATE_PROXY ("http://127.0.0.1:<port>") in its environment, and
// exits with its status.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testkit/https_server.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Listens on 127.0.0.1; each connection's CONNECT request is answered and
// its bytes are passed both ways to the server's port until either side
// ends. Only CONNECT is spoken, and only to the one server.
class TunnelProxy {
 public:
  explicit TunnelProxy(int server_port) : server_port_(server_port) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_fd_, 16) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      throw std::runtime_error("proxy: cannot listen on 127.0.0.1");
    }
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~TunnelProxy() {
    stopping_ = true;
    ::shutdown(listen_fd_, SHUT_RDWR);
    ::close(listen_fd_);
    acceptor_.join();
    for (std::thread& t : workers_) t.join();
  }
  int port() const { return port_; }

 private:
  void accept_loop() {
    while (!stopping_) {
      pollfd p{listen_fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      workers_.emplace_back([this, fd] { tunnel(fd); });
    }
  }

  void tunnel(int client) {
    std::string head;
    char buf[16384];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 8192 && !stopping_) {
      pollfd p{client, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const ssize_t n = ::read(client, buf, sizeof buf);
      if (n <= 0) break;
      head.append(buf, static_cast<std::size_t>(n));
    }
    const std::size_t end = head.find("\r\n\r\n");
    int server = -1;
    if (end != std::string::npos && head.rfind("CONNECT ", 0) == 0) {
      server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      addr.sin_port = htons(static_cast<std::uint16_t>(server_port_));
      if (server >= 0 && ::connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(server);
        server = -1;
      }
    }
    const std::string reply = server >= 0 ? "HTTP/1.1 200 Connection established\r\n\r\n"
                                          : "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
    bool open = ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(reply.size());
    // Bytes the client sent after its request already belong to the tunnel.
    if (open && server >= 0 && end + 4 < head.size()) {
      const std::string rest = head.substr(end + 4);
      open = ::send(server, rest.data(), rest.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(rest.size());
    }
    while (open && server >= 0 && !stopping_) {
      pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      if (::poll(p, 2, 100) <= 0) continue;
      for (int i = 0; i < 2 && open; ++i) {
        if (p[i].revents == 0) continue;
        const ssize_t n = ::read(p[i].fd, buf, sizeof buf);
        if (n <= 0) {
          open = false;
          break;
        }
        open = ::send(p[1 - i].fd, buf, static_cast<std::size_t>(n), MSG_NOSIGNAL) == n;
      }
    }
    if (server >= 0) ::close(server);
    ::close(client);
  }

  int server_port_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: corv_update_host <update host> <command...>\n";
    return 2;
  }
  const std::string host = argv[1];
  std::string pattern = (fs::temp_directory_path() / "corv-update-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 2;
  }
  const fs::path folder = pattern;
  int status = 1;
  try {
    fs::create_directories(folder / "www");
    const corv::testkit::TlsFiles tls = corv::testkit::make_tls_files(folder / "tls", {host}, "update-test");
    std::mutex log_mutex;
    // Files are read when asked for, so the test may write them while the
    // server runs; a path that leaves the folder is never served.
    corv::testkit::HttpsServer server(tls, [&](const corv::testkit::HttpRequest& request) {
      {
        std::lock_guard<std::mutex> lock(log_mutex);
        std::ofstream(folder / "requests.log", std::ios::app) << request.method << ' ' << request.target << '\n';
      }
      corv::testkit::HttpResponse response;
      const std::string path = request.target.substr(0, request.target.find('?'));
      const fs::path file = folder / "www" / fs::path(path).relative_path();
      if (request.method != "GET" || path.find("..") != std::string::npos || !fs::is_regular_file(file)) {
        response.status = 404;
        response.reason = "Not Found";
        return response;
      }
      response.body = slurp(file);
      return response;
    });
    TunnelProxy proxy(server.port());

    std::vector<std::string> env{"CORV_UPDATE_FOLDER=" + folder.string(), "CORV_UPDATE_CA=" + tls.ca_cert.string(),
                                 "CORV_UPDATE_PROXY=http://127.0.0.1:" + std::to_string(proxy.port())};
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    std::vector<char*> raw_env;
    for (std::string& e : env) raw_env.push_back(e.data());
    raw_env.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, argv[2], nullptr, nullptr, argv + 2, raw_env.data());
    if (rc != 0) {
      std::cerr << "corv_update_host: cannot start " << argv[2] << '\n';
    } else {
      int st = 0;
      ::waitpid(pid, &st, 0);
      status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    std::cout << "Requests served:\n" << slurp(folder / "requests.log");
  } catch (const std::exception& error) {
    std::cerr << "corv_update_host: " << error.what() << '\n';
    status = 2;
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return status;
}

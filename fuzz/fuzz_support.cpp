#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <vector>

// The bounds of the coverage counters the compiler lays out for libFuzzer,
// as the ELF linker names them; weak, so that a program without them
// still links.
extern "C" {
extern char __start___sancov_cntrs[] __attribute__((weak));
extern char __stop___sancov_cntrs[] __attribute__((weak));
}

// AddressSanitizer's settings for every fuzz program, run by the script or
// by hand on a finding. Its quarantine keeps freed memory unusable so that
// a use after free is caught; by default it holds 256 MB, and cycling
// through that much cold memory took a fifth of a settings program's time:
// each allocation then waits on memory for the reused block's shadow and
// header, and more so with several programs sharing the machine's cache.
// 4 MB still holds the frees of an input and the inputs before it, which is
// where a reader's use after free lies. Each allocation also
// records the stack that made it, thirty frames by default, for the report
// of a fault on that memory: a fifth of a settings program's time went to
// walking and storing those stacks. Four frames name the allocating
// function; a finding replayed with ASAN_OPTIONS=malloc_context_size=30
// shows the whole stack.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=4:malloc_context_size=4"; }

namespace corv::fuzz {

namespace fs = std::filesystem;

namespace {

struct Scratch {
  fs::path path;
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "corv-fuzz-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("cannot make a scratch folder");
    path = buffer.data();
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

bool ascii_upper_equals(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upper[i]) return false;
  }
  return true;
}

bool device_name(std::string_view part) {
  const std::string_view stem = part.substr(0, part.find('.'));
  for (std::string_view name : {"CON", "PRN", "AUX", "NUL"}) {
    if (ascii_upper_equals(stem, name)) return true;
  }
  if (stem.size() == 4 &&
      (ascii_upper_equals(stem.substr(0, 3), "COM") || ascii_upper_equals(stem.substr(0, 3), "LPT"))) {
    return stem[3] >= '1' && stem[3] <= '9';
  }
  return false;
}

}  // namespace

const fs::path& scratch() {
  static const Scratch folder;
  return folder.path;
}

void put_file(const fs::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  bool ok = fd >= 0;
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (!ok) throw std::runtime_error("cannot write " + path.string());
}

int reject() {
  if (__start___sancov_cntrs != nullptr && __stop___sancov_cntrs != nullptr) {
    std::memset(__start___sancov_cntrs, 0, static_cast<std::size_t>(__stop___sancov_cntrs - __start___sancov_cntrs));
  }
  return -1;
}

void broken(const char* property, std::string_view detail) {
  std::fprintf(stderr, "Broken property: %s\n", property);
  if (!detail.empty()) std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
  std::abort();
}

bool stays_inside_root(std::string_view relative) {
  if (relative.empty()) return false;
  for (std::size_t i = 0; i < relative.size(); ++i) {
    const auto c = static_cast<unsigned char>(relative[i]);
    if (c < 0x20 || c == 0x7F || c == '\\' || c == ':') return false;
    // The C1 controls in UTF-8.
    if (c == 0xC2 && i + 1 < relative.size() && static_cast<unsigned char>(relative[i + 1]) <= 0x9F &&
        static_cast<unsigned char>(relative[i + 1]) >= 0x80) {
      return false;
    }
  }
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = relative.find('/', start);
    const std::string_view part =
        relative.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part.empty() || part == "." || part == ".." || part.back() == ' ' || part.back() == '.') return false;
    if (device_name(part)) return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  // Whatever the parts, the joined path must not climb out of the root.
  const fs::path joined = (fs::path("root") / fs::path(std::string(relative))).lexically_normal();
  const auto first = joined.begin();
  return first != joined.end() && *first == "root" && joined != fs::path("root");
}

}  // namespace corv::fuzz

#include "settings/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/atomic.h"
#include "core/errors.h"
#include "core/path_text.h"

namespace corv::settings {

std::optional<std::string> read_capped(const std::filesystem::path& path, std::size_t cap) {
  // Without O_NONBLOCK a FIFO in the file's place would hold the window's
  // thread in open() until some writer came along.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  // Room for what the file holds now and one byte more, which shows it
  // grew; grown up to cap + 1 only while it does. Zeroing the whole cap for
  // every small file cost more than reading it.
  const std::size_t limit = cap + 1;
  const auto held = st.st_size > 0 ? static_cast<std::uintmax_t>(st.st_size) : 0;
  std::string out(held < cap ? static_cast<std::size_t>(held) + 1 : limit, '\0');
  std::size_t got = 0;
  bool ok = true;
  for (;;) {
    if (got == out.size()) {
      if (out.size() == limit) break;
      out.resize(std::min(limit, out.size() * 2));
    }
    const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (!ok || got > cap) return std::nullopt;
  out.resize(got);
  return out;
}

std::optional<Json> read_json_file(const std::filesystem::path& path, std::size_t cap) {
  auto bytes = read_capped(path, cap);
  if (!bytes) return std::nullopt;
  return read_json(*bytes);
}

bool unloadable(const std::filesystem::path& path, const std::function<bool(const std::filesystem::path&)>& loads) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(path, ec);
  if (ec || !(std::filesystem::is_regular_file(status) || std::filesystem::is_symlink(status))) return false;
  return !loads(path);
}

void replace_keeping_unloadable(const std::filesystem::path& path, std::string_view content, std::string_view prefix,
                                const std::function<bool(const std::filesystem::path&)>& loads) {
  if (!unloadable(path, loads)) {
    atomic_write(path, content, prefix);
    return;
  }
  std::filesystem::path aside = path;
  aside += kInvalidSuffix;
  bool moved = false;
  try {
    atomic_write(path, content, prefix, {}, [&] {
      if (::rename(path.c_str(), aside.c_str()) != 0) {
        const int err = errno;
        throw OsError(std::string(std::strerror(err)) + ": '" + path_utf8(aside) + "'");
      }
      moved = true;
    });
  } catch (const OsError&) {
    if (moved) ::rename(aside.c_str(), path.c_str());
    throw;
  }
}

}  // namespace corv::settings

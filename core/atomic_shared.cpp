// What the POSIX and the Windows writers share: the forms of the writer
// over the system's own calls, and the sweep of leftover temporaries.
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <system_error>

#include "core/atomic.h"
#include "core/path_text.h"

namespace corv {

int write_all(int fd, std::string_view bytes, const FileCalls& calls) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = calls.write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return 0;
}

void atomic_write(const std::filesystem::path& path, std::string_view content, std::string_view prefix,
                  std::string_view suffix) {
  atomic_write(path, content, prefix, suffix, system_file_calls());
}

void atomic_write(const std::filesystem::path& path, std::string_view content, std::string_view prefix,
                  std::string_view suffix, const BeforeRename& ready) {
  atomic_write(path, content, prefix, suffix, system_file_calls(), ready);
}

void atomic_bytes(const std::filesystem::path& path, std::string_view content) {
  atomic_write(path, content, kBytesPrefix);
}

void atomic_bytes(const std::filesystem::path& path, std::string_view content, const BeforeRename& ready) {
  atomic_write(path, content, kBytesPrefix, {}, ready);
}

void remove_temporaries(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder.empty() ? std::filesystem::path(".") : folder, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::filesystem::path& path = it->path();
    // In UTF-8: the narrow form of a Windows name outside the code page
    // cannot be made at all.
    if (path_utf8(path.filename()).rfind(kTemporaryPrefix, 0) != 0) continue;
    // Only plain files: a link or folder of that name is not one of ours.
    std::error_code ignored;
    if (std::filesystem::symlink_status(path, ignored).type() != std::filesystem::file_type::regular) continue;
    std::filesystem::remove(path, ignored);
  }
}

}  // namespace corv

// The atomic writer on Windows: the same promise as the POSIX one (a
// reader finds the old file or the new one, never a partial one) through
// Windows' own calls. The temporary is created new in the target's folder,
// flushed to disk, and moved over the target in one step with write-through,
// which also makes the rename durable (there is no folder to flush).
// Windows has no file modes: the temporary takes the folder's access rules,
// and the data folder lies in the user's own profile.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <system_error>

#include "core/atomic.h"
#include "core/errors.h"

namespace corv {

namespace {

// The Windows error of the last failed replace on this thread, so the
// message is the system's own rather than a translated errno.
thread_local DWORD last_replace_error = 0;

ssize_t write_fd(int fd, const void* buf, std::size_t count) {
  const unsigned n = count > INT_MAX ? INT_MAX : static_cast<unsigned>(count);
  return ::_write(fd, buf, n);
}

int flush_fd(int fd) { return ::_commit(fd); }

int close_fd(int fd) { return ::_close(fd); }

std::filesystem::path from_utf8(const char* text) {
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(text)));
}

std::string to_utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Names are UTF-8 here, as everywhere in the program.
int replace_file(const char* from, const char* to) {
  if (::MoveFileExW(from_utf8(from).c_str(), from_utf8(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    last_replace_error = 0;
    return 0;
  }
  last_replace_error = ::GetLastError();
  switch (last_replace_error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: errno = ENOENT; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: errno = EACCES; break;
    default: errno = EIO;
  }
  return -1;
}

[[noreturn]] void fail(const std::string& text, const std::filesystem::path& path) {
  throw OsError(text + ": '" + to_utf8(path) + "'");
}

}  // namespace

const FileCalls& system_file_calls() {
  static const FileCalls calls{write_fd, flush_fd, close_fd, replace_file};
  return calls;
}

void atomic_write(const std::filesystem::path& path, std::string_view content, std::string_view prefix,
                  std::string_view suffix, const FileCalls& calls, const BeforeRename& ready) {
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  std::filesystem::path name;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    std::string leaf(prefix);
    for (int i = 0; i < 6; ++i) leaf += letters[random() % (sizeof letters - 1)];
    leaf += suffix;
    name = folder / std::filesystem::path(std::u8string(leaf.begin(), leaf.end()));
    fd = ::_wopen(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) fail(std::strerror(errno), folder);

  int err = 0;
  std::filesystem::path failed_at = name;
  err = write_all(fd, content, calls);
  // Without the flush, a power loss after the replace can leave the new
  // name pointing at an empty file.
  if (err == 0 && calls.fsync(fd) != 0) err = errno;
  if (calls.close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ready) {
    try {
      ready();
    } catch (...) {
      ::_wunlink(name.c_str());
      throw;
    }
  }
  std::string text;
  if (err == 0) {
    last_replace_error = 0;
    if (calls.rename(to_utf8(name).c_str(), to_utf8(path).c_str()) != 0) {
      err = errno;
      failed_at = path;
      if (last_replace_error != 0) text = std::system_category().message(static_cast<int>(last_replace_error));
    }
  }
  if (err != 0) {
    ::_wunlink(name.c_str());
    fail(text.empty() ? std::string(std::strerror(err)) : text, failed_at);
  }
}

}  // namespace corv

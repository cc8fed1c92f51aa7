// The atomic writer on Windows: the same promise as the POSIX one (a
// reader finds the old file or the new one, never a partial one) through
// Windows' own calls. The temporary is created new in the target's folder,
// flushed to disk, and moved over the target in one step with write-through,
// which also makes the rename durable (there is no folder to flush). A
// target another process holds open is waited for a moment, then reported
// with the system's own message; the target is never touched part way.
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

#include "core/atomic.h"
#include "core/errors.h"
#include "core/path_text.h"
#include "core/windows/files.h"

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

// Names are UTF-8 here, as everywhere in the program, and UTF-16 for
// Windows: no narrow call of the system's code page sees them.
int replace_file(const char* from, const char* to) {
  last_replace_error = windows::replace_waiting(utf8_path(from).c_str(), utf8_path(to).c_str());
  if (last_replace_error == 0) return 0;
  errno = windows::errno_of(last_replace_error);
  return -1;
}

[[noreturn]] void fail(const std::string& text, const std::filesystem::path& path) {
  throw OsError(text + ": '" + path_utf8(path) + "'");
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
    name = folder / utf8_path(leaf);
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
    if (calls.rename(path_utf8(name).c_str(), path_utf8(path).c_str()) != 0) {
      err = errno;
      failed_at = path;
      if (last_replace_error != 0) text = windows::system_message(last_replace_error);
    }
  }
  if (err != 0) {
    ::_wunlink(name.c_str());
    fail(text.empty() ? std::string(std::strerror(err)) : text, failed_at);
  }
}

}  // namespace corv

#include "core/atomic.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/errors.h"

namespace corv {

namespace {

[[noreturn]] void fail(int err, const std::filesystem::path& path) {
  throw OsError(std::string(std::strerror(err)) + ": '" + path.string() + "'");
}

}  // namespace

const FileCalls& system_file_calls() {
  static const FileCalls calls{::write, ::fsync, ::close, ::rename};
  return calls;
}

void atomic_write(const std::filesystem::path& path, std::string_view content, std::string_view prefix,
                  std::string_view suffix, const FileCalls& calls, const BeforeRename& ready) {
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  // mkostemps creates the file new (O_EXCL, so never through a link) with
  // mode 0600 less the umask.
  std::string name = (folder / std::string(prefix)).string();
  name += "XXXXXX";
  name += suffix;
  const int fd = ::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0) fail(errno, folder);

  int err = 0;
  std::filesystem::path failed_at = name;
  // The saved file is the temporary one: owner read and write whatever the
  // umask took away (under 0277 it would be read-only).
  if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) err = errno;
  if (err == 0) err = write_all(fd, content, calls);
  // Without the flush, a power loss after the rename can leave the new name
  // pointing at an empty file.
  if (err == 0 && calls.fsync(fd) != 0) err = errno;
  if (calls.close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ready) {
    try {
      ready();
    } catch (...) {
      ::unlink(name.c_str());
      throw;
    }
  }
  if (err == 0 && calls.rename(name.c_str(), path.c_str()) != 0) {
    err = errno;
    failed_at = path;
  }
  if (err != 0) {
    ::unlink(name.c_str());
    fail(err, failed_at);
  }
  // The rename itself is durable only once the folder is flushed. The file
  // is already in place, so a failure here is not reported as a failed save.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    calls.fsync(dir);
    ::close(dir);
  }
}

}  // namespace corv

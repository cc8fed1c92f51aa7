#include "updates/native/files.h"

#include <fcntl.h>
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <cerrno>
#include <cstring>

#include "core/errors.h"
#include "core/path_text.h"
#ifdef _WIN32
#include "core/windows/files.h"
#endif

namespace corv::updates::files {

void raise_os(int err, const std::filesystem::path& path) {
  throw OsError(std::string(std::strerror(err)) + ": '" + path_utf8(path) + "'");
}

std::string read_file(const std::filesystem::path& path, std::size_t limit) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) raise_os(errno, path);
  std::string out;
  char buf[65536];
  while (out.size() <= limit) {
    ssize_t n = ::read(fd, buf, std::min(sizeof buf, limit + 1 - out.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      raise_os(err, path);
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

bool is_link(const std::filesystem::path& path) {
#ifdef _WIN32
  // The C++ library sees through every link on Windows; the file's own
  // attributes say whether it is one.
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
#else
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::symlink;
#endif
}

#ifdef _WIN32
namespace {

// A file's volume and index, which tell it apart from every other file.
bool file_identity(const std::filesystem::path& path, BY_HANDLE_FILE_INFORMATION& info) {
  HANDLE h = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = ::GetFileInformationByHandle(h, &info) != 0;
  ::CloseHandle(h);
  return ok;
}

}  // namespace
#endif

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
#ifdef _WIN32
  // The C++ library's equivalent() compares what Windows' stat reports,
  // which has no file numbers there.
  BY_HANDLE_FILE_INFORMATION x{};
  BY_HANDLE_FILE_INFORMATION y{};
  return file_identity(a, x) && file_identity(b, y) && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
         x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
#else
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec);
#endif
}

void sync_folder(const std::filesystem::path& folder) {
#ifdef _WIN32
  // Windows commits a folder's entries with the moves that change them
  // (write-through); a folder cannot be opened for flushing as a file.
  (void)folder;
#else
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) raise_os(errno, folder);
  int rc = ::fsync(fd);
  int err = errno;
  ::close(fd);
  if (rc != 0) raise_os(err, folder);
#endif
}

void move_folder(const std::filesystem::path& from, const std::filesystem::path& to) {
#ifdef _WIN32
  const unsigned long error = corv::windows::move_new_waiting(from.c_str(), to.c_str(), corv::windows::kScanWait);
  if (error != 0) throw OsError(corv::windows::system_message(error) + ": '" + path_utf8(to) + "'");
#else
  if (::rename(from.c_str(), to.c_str()) != 0) raise_os(errno, to);
#endif
}

bool remove_tree(const std::filesystem::path& path) {
#ifdef _WIN32
  return corv::windows::remove_all_waiting(path, corv::windows::kScanWait) == 0;
#else
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  return !ec;
#endif
}

}  // namespace corv::updates::files

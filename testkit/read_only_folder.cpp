#include "testkit/read_only_folder.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace corv::testkit {

ReadOnlyFolder::ReadOnlyFolder(std::string_view prefix) : folder_(prefix) {}

ReadOnlyFolder::~ReadOnlyFolder() {
  // Detached, so that a file a program still holds open cannot keep it.
  if (mounted_) ::umount2(folder_.path().c_str(), MNT_DETACH);
  ::chmod(folder_.path().c_str(), 0700);
}

bool ReadOnlyFolder::refuses_writes() const {
  const std::string probe = (folder_.path() / ".corv-write-probe").string();
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return true;
  ::close(fd);
  ::unlink(probe.c_str());
  return false;
}

bool ReadOnlyFolder::seal() {
  const char* where = folder_.path().c_str();
  if (::chmod(where, 0555) == 0 && refuses_writes()) return true;
  // A process that may override file permissions needs a read-only mount.
  if (::mount(where, where, nullptr, MS_BIND, nullptr) != 0) {
    why_not_ = std::string("this process writes to folders without write permission and cannot bind-mount one "
                           "read-only (") +
               std::strerror(errno) + ")";
    return false;
  }
  mounted_ = true;
  if (::mount(nullptr, where, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0 || !refuses_writes()) {
    why_not_ = std::string("a bind mount cannot be made read-only here (") + std::strerror(errno) + ")";
    return false;
  }
  return true;
}

}  // namespace corv::testkit

#include "testkit/small_disk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace corv::testkit {

SmallDisk::SmallDisk(std::size_t bytes) : folder_("corv-small-disk") {
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  if (::mount("corv-small-disk", folder_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, options.c_str()) ==
      0) {
    mounted_ = true;
  } else {
    why_not_ = std::string("a small file system cannot be mounted here (") + std::strerror(errno) +
               "); a test of a full disk needs the right to mount tmpfs";
  }
}

SmallDisk::~SmallDisk() {
  // Detached, so that a file a test still holds open cannot keep the mount.
  if (mounted_) ::umount2(folder_.path().c_str(), MNT_DETACH);
}

bool SmallDisk::fill(std::size_t left) const {
  const std::string filler = (folder_.path() / "filler").string();
  const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  struct statvfs fs {};
  const std::string block(512, 'f');
  while (::fstatvfs(fd, &fs) == 0 && fs.f_bavail * fs.f_frsize > left) {
    if (::write(fd, block.data(), block.size()) <= 0) break;
  }
  ::close(fd);
  return ::statvfs(folder_.path().c_str(), &fs) == 0 && fs.f_bavail * fs.f_frsize <= left;
}

}  // namespace corv::testkit

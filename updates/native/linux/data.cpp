#include "updates/native/data.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

namespace corv::updates {

int system_rename_exclusive(const std::filesystem::path& from, const std::filesystem::path& to) {
#ifdef RENAME_NOREPLACE
  // A disk without it answers EINVAL, an older kernel ENOSYS.
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
#else
  // A C library without it: the migration's last step serves.
  (void)from;
  (void)to;
  errno = ENOTSUP;
  return -1;
#endif
}

}  // namespace corv::updates

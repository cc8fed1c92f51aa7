// Naming steps for migrate_settings that fail as a disk without hard links,
// or a system or disk without a rename that refuses to replace, fails them.
#pragma once

#include <cerrno>
#include <filesystem>

namespace corv::updates::testing {

inline int link_not_supported(const std::filesystem::path&, const std::filesystem::path&) {
  errno = EOPNOTSUPP;
  return -1;
}

// As Linux answers on a FAT disk, and Windows' layer on any disk without
// hard links.
inline int link_not_permitted(const std::filesystem::path&, const std::filesystem::path&) {
  errno = EPERM;
  return -1;
}

// As Linux answers for a disk that has no such rename.
inline int no_exclusive_rename(const std::filesystem::path&, const std::filesystem::path&) {
  errno = EINVAL;
  return -1;
}

}  // namespace corv::updates::testing

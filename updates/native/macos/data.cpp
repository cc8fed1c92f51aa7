#include "updates/native/data.h"

#include <stdio.h>

namespace corv::updates {

int system_rename_exclusive(const std::filesystem::path& from, const std::filesystem::path& to) {
  // macOS has no RENAME_NOREPLACE; its own form is renamex_np with
  // RENAME_EXCL, which a disk that cannot honour it refuses with ENOTSUP.
  return ::renamex_np(from.c_str(), to.c_str(), RENAME_EXCL);
}

}  // namespace corv::updates

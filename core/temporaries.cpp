// Plain std::filesystem, so both the POSIX and the Windows writers share it.
#include <filesystem>
#include <system_error>

#include "core/atomic.h"

namespace corv {

void remove_temporaries(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder.empty() ? std::filesystem::path(".") : folder, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::filesystem::path& path = it->path();
    if (path.filename().string().rfind(kTemporaryPrefix, 0) != 0) continue;
    // Only plain files: a link or folder of that name is not one of ours.
    std::error_code ignored;
    if (std::filesystem::symlink_status(path, ignored).type() != std::filesystem::file_type::regular) continue;
    std::filesystem::remove(path, ignored);
  }
}

}  // namespace corv

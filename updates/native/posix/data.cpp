#include "updates/native/data.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "core/errors.h"

namespace corv::updates {

std::filesystem::path home_folder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return home;
  passwd entry{};
  passwd* found = nullptr;
  char buf[4096];
  if (::getpwuid_r(::getuid(), &entry, buf, sizeof buf, &found) == 0 && found != nullptr && found->pw_dir != nullptr &&
      found->pw_dir[0] != '\0') {
    return found->pw_dir;
  }
  throw OsError(kNoHomeFolder);
}

}  // namespace corv::updates

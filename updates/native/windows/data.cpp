#include "updates/native/data.h"

#include <cstdlib>

#include "core/errors.h"

namespace corv::updates {

std::filesystem::path home_folder() {
  // Windows names the account's home folder in USERPROFILE; HOME, when a
  // POSIX layer sets it, may hold a path of another system's form.
  const wchar_t* profile = ::_wgetenv(L"USERPROFILE");
  if (profile == nullptr || profile[0] == L'\0') throw OsError(kNoHomeFolder);
  return profile;
}

int system_rename_exclusive(const std::filesystem::path& from, const std::filesystem::path& to) {
  // A move without the replace flag, which every Windows disk offers.
  return ::rename_noreplace(from.c_str(), to.c_str());
}

}  // namespace corv::updates

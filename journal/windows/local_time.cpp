#include "journal/run_journal.h"

#include <cstdio>
#include <ctime>
#include <string>

namespace corv::journal {

std::string utc_offset_text(const std::tm& local, std::time_t t) {
  // Windows' C library writes the zone's name for %z, not its offset: the
  // offset is the local clock's lead over UTC at that instant.
  std::tm as_utc = local;
  const long long lead = static_cast<long long>(::_mkgmtime(&as_utc)) - static_cast<long long>(t);
  const long long minutes = (lead < 0 ? -lead : lead) / 60;
  char buf[16];
  const int n = std::snprintf(buf, sizeof buf, "%c%02lld%02lld", lead < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace corv::journal

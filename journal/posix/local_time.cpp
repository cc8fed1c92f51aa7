#include "journal/run_journal.h"

#include <cstddef>
#include <ctime>
#include <string>

namespace corv::journal {

std::string utc_offset_text(const std::tm& local, std::time_t) {
  char buf[16];
  const std::size_t n = std::strftime(buf, sizeof buf, "%z", &local);
  return std::string(buf, n);
}

}  // namespace corv::journal

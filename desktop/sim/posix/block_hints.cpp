#include "desktop/sim/block_hints.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace corv::desktop::sim {

void prepare_block([[maybe_unused]] unsigned char* data, [[maybe_unused]] std::size_t size) {
  // Linux's flags; a kernel that knows neither simply refuses them, and a
  // system without them (macOS) is given no hint.
#ifdef MADV_HUGEPAGE
  constexpr std::size_t kWorthIt = 32u << 20;
  if (size < kWorthIt) return;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) / page * page;
  if (end <= begin) return;
  madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
  madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#endif
#endif
}

}  // namespace corv::desktop::sim

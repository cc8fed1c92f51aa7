#include "desktop/sim/block_hints.h"

namespace corv::desktop::sim {

// Windows takes no hints for memory the C library allocated.
void prepare_block(unsigned char*, std::size_t) {}

}  // namespace corv::desktop::sim

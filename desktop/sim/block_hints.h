// A full-window grab at 2:1 is one block of up to 150 MB, which the C
// library takes straight from the kernel, so a fresh block pays a page fault
// per 4 KB; on a virtual machine those faults cost more than composing the
// pixels. Large pages, where the kernel offers them on request, cut their
// number by 512, and populating the block in one call settles the rest
// without a fault each.
#pragma once

#include <cstddef>

namespace corv::desktop::sim {

// Asks the system for large pages behind the `size` bytes at `data`, filled
// in at once, where it offers them (Linux). Only hints: contents and results
// are unchanged, and a system that knows neither gets none.
void prepare_block(unsigned char* data, std::size_t size);

}  // namespace corv::desktop::sim

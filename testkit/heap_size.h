// How much memory a block from malloc holds, which is what a test that
// counts the heap must add and take away: the C library rounds a request
// up, and only it knows by how much.
#pragma once

#include <cstddef>

namespace corv::testkit {

// The usable size of `block`, which malloc returned and which is not freed.
std::size_t usable_size(void* block);

}  // namespace corv::testkit

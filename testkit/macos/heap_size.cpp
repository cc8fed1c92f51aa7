#include "testkit/heap_size.h"

#include <malloc/malloc.h>

namespace corv::testkit {

std::size_t usable_size(void* block) { return malloc_size(block); }

}  // namespace corv::testkit

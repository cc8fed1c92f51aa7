#include "testkit/heap_size.h"

#include <malloc.h>

namespace corv::testkit {

std::size_t usable_size(void* block) { return _msize(block); }

}  // namespace corv::testkit

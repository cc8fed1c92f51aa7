#include "journal/event.h"

namespace corv::journal {

// Linux, as diagnostics name it.
const std::string_view EVENT_OS = "linux";

}  // namespace corv::journal

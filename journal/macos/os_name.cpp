#include "journal/event.h"

namespace corv::journal {

// macOS, as diagnostics name it.
const std::string_view EVENT_OS = "darwin";

}  // namespace corv::journal

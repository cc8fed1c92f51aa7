#include "journal/event.h"

namespace corv::journal {

// Windows, as diagnostics name it.
const std::string_view EVENT_OS = "win32";

}  // namespace corv::journal

// The Mac program: the Mac desktop over the system's own frameworks, which
// need nothing made ready and nothing shown beside the program's window.
#include "app/platform.h"

namespace corv::app::platform {

void prepare_desktop() {}

std::shared_ptr<void> show_desktop(const tk::Interp&) { return nullptr; }

}  // namespace corv::app::platform

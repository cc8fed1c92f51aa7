#include "app/platform.h"

#include <memory>

#include "desktop/macos/mac_desktop.h"
#include "desktop/macos/mac_system.h"

namespace corv::app::platform {

void begin(ProgramStart& start, int argc, char** argv) { start.startup.arguments.assign(argv + 1, argv + argc); }

// Linux drives the same Mac adapter as a Mac does, only over the simulated
// system that prepare_desktop installs as the loader.
std::shared_ptr<desktop::DesktopAdapter> make_desktop() {
  return std::make_shared<desktop::macos::MacDesktop>(desktop::macos::make_screen_frame);
}

void load_desktop() { desktop::macos::load_mac_system(); }

}  // namespace corv::app::platform

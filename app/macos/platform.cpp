// The Mac program: the Mac desktop over the system's own frameworks.
#include "app/platform.h"

#include "desktop/macos/mac_desktop.h"
#include "desktop/macos/mac_system.h"

namespace corv::app::platform {

std::shared_ptr<desktop::DesktopAdapter> make_desktop() {
  return std::make_shared<desktop::macos::MacDesktop>(desktop::macos::make_screen_frame);
}

void load_desktop() { desktop::macos::load_mac_system(); }

void prepare_desktop() {}

std::shared_ptr<void> show_desktop(const tk::Interp&) { return nullptr; }

}  // namespace corv::app::platform

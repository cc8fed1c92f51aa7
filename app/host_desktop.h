// The desktop the program sees. On macOS and Windows that is the system's;
// on any other host neither exists, so the program runs over the simulated
// desktop with the simulated game's window in it, and the person reaches
// that desktop through a window of its own beside the program's.
#pragma once

#include <memory>

#include "tk/interp.h"

namespace corv::app {

// Installs the simulated desktop where the host has no desktop interfaces of
// its own; does nothing elsewhere.
void prepare_host_desktop();

// Where the desktop is simulated and `root` has Tk: opens the window that
// shows it and takes the person's pointer and keys into it, and answers what
// keeps that window going (held until the main loop ends). Nothing
// elsewhere, or before prepare_host_desktop.
std::shared_ptr<void> show_host_desktop(const tk::Interp& root);

}  // namespace corv::app

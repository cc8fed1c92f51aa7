// The desktop the program sees. On macOS and Windows that is the system's;
// on any other host neither exists, so the program runs over the simulated
// desktop with the simulated game's window in it.
#pragma once

namespace corv::app {

// Installs the simulated desktop where the host has no desktop interfaces of
// its own; does nothing elsewhere.
void prepare_host_desktop();

}  // namespace corv::app

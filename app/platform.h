// What the program needs of the system it runs on, beyond the desktop
// adapter's own interfaces: which desktop it drives, how that desktop is
// prepared and shown, and how the system hands the program its start.
// Each platform defines these once, in its folder of app/ (windows/,
// macos/, linux/, and posix/ for what Linux and macOS share); the build
// takes the folder of its platform, which cmake/platform.cmake picks.
//
// On Linux there is neither the Mac nor the Windows desktop, so the
// program drives the Mac desktop adapter over the simulated desktop, with
// the practice game in it, and shows that desktop in the practice screen.
#pragma once

#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "app/startup.h"
#include "desktop/adapter.h"
#include "tk/interp.h"

namespace corv::app::platform {

// The desktop adapter the program drives when it is given none.
std::shared_ptr<desktop::DesktopAdapter> make_desktop();

// Loads the system interfaces that adapter uses (the self-test's proof
// that they are there); throws OsError when one is missing.
void load_desktop();

// Makes ready what the desktop needs before its first use: on Linux, the
// simulated desktop with the practice game. Nothing elsewhere.
void prepare_desktop();

// Where the desktop is simulated and `root` has Tk: opens the window that
// shows it and takes the person's pointer and keys into it, and answers what
// keeps that window going (held until the main loop ends). Nothing
// elsewhere, or before prepare_desktop.
std::shared_ptr<void> show_desktop(const tk::Interp& root);

// The program's start as `main` hands it over.
struct ProgramStart {
  Startup startup;
  // Where a failure that ends the start is told, as "Corvelle: <reason>":
  // this stream, unless `show_failure` is set (a program without a console,
  // whose standard error leads nowhere).
  std::ostream* errors = &std::cerr;
  std::function<void(const std::string& reason)> show_failure;
  // What `startup.out` and `errors` point into, held for the whole start.
  std::shared_ptr<void> keep;
};

// Fills `start` from the command line and makes ready what the system needs
// before the first window. Throws when that fails; `start` then says where
// to tell it.
void begin(ProgramStart& start, int argc, char** argv);

}  // namespace corv::app::platform

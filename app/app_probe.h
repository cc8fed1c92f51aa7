// The tests' door into the application's private state: it puts a group
// into a state no short script reaches and reads what only a test asks
// about. Header-only; whoever includes it links the application's library.
#pragma once

#include "app/corv_app.h"
#include "app/run_control.h"

namespace corv::app {

struct AppProbe {
  // --- the shortcut edges (RunControl)

  static bool& hotkeys_ready(CorvApp& app) { return app.run.shortcut_edges().ready_; }
  static bool& previous_toggle(CorvApp& app) { return app.run.shortcut_edges().toggle_; }
  static bool& previous_reopen(CorvApp& app) { return app.run.shortcut_edges().reopen_; }
  static bool& previous_pickup(CorvApp& app) { return app.run.shortcut_edges().pickup_; }
  static bool& previous_loop(CorvApp& app) { return app.run.shortcut_edges().loop_; }
};

}  // namespace corv::app

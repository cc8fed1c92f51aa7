// The tests' door into the application's private state: it puts a group
// into a state no short script reaches and reads what only a test asks
// about. Header-only; whoever includes it links the application's library.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/corv_app.h"
#include "app/poll.h"
#include "app/run_control.h"
#include "app/update_control.h"

namespace corv::app {

struct AppProbe {
  // --- the shortcut edges (RunControl)

  static bool& hotkeys_ready(CorvApp& app) { return app.run().shortcut_edges().ready_; }
  static bool& previous_toggle(CorvApp& app) { return app.run().shortcut_edges().toggle_; }
  static bool& previous_reopen(CorvApp& app) { return app.run().shortcut_edges().reopen_; }
  static bool& previous_pickup(CorvApp& app) { return app.run().shortcut_edges().pickup_; }
  static bool& previous_loop(CorvApp& app) { return app.run().shortcut_edges().loop_; }

  // --- the application's own

  static std::shared_ptr<desktop::DesktopAdapter>& desktop(CorvApp& app) { return app.desktop_; }
  static tk::BoolVar& close_escape(CorvApp& app) { return app.close_escape_; }

  // --- the countdown and the captured window (RunControl)

  static std::optional<std::uint64_t>& countdown(CorvApp& app) { return app.run_.countdown_; }
  static bool& capture_window_valid(CorvApp& app) { return app.run_.capture_window_valid_; }

  // --- the poll loop's schedule (PollLoop)

  static double& capture_check_time(CorvApp& app) { return app.poll_loop_.capture_check_time_; }
  static std::optional<DiagnosticState>& diagnostic_state(CorvApp& app) { return app.poll_loop_.diagnostic_state_; }

  // --- the shortcut recorder (ShortcutEditing)

  static bool& recording_shortcut(CorvApp& app) { return app.shortcut_editing_.recording_; }

  // --- the files of the groups

  static std::filesystem::path& dialog_file(CorvApp& app) { return app.calibration_.dialog_file_; }
  static std::filesystem::path& loop_file(CorvApp& app) { return app.calibration_.loop_file_; }

  // --- the relisting record (Calibration)

  static settings::LoopSettings& loop_config(CorvApp& app) { return app.calibration_.loop_config_; }

  // --- the update flow (UpdateControl)

  static bool& update_busy(CorvApp& app) { return app.update_control().flow_.busy; }
  static bool& restart_required(CorvApp& app) { return app.update_control().flow_.restart_required; }
  static bool& checking_update(CorvApp& app) { return app.update_control().flow_.checking; }
  static bool& update_required(CorvApp& app) { return app.update_control().flow_.required; }
  static double& update_next(CorvApp& app) { return app.update_control().flow_.next; }
  static std::optional<updates::ReleaseManifest>& update_manifest(CorvApp& app) {
    return app.update_control().flow_.manifest;
  }
  static UpdateEventQueue& update_events(CorvApp& app) { return app.update_control().events_; }
  static std::optional<std::uint64_t>& update_timer(CorvApp& app) { return app.update_control().timer_; }
};

}  // namespace corv::app

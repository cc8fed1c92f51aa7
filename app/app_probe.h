// The tests' door into the application's private state: it puts a group
// into a state no short script reaches, writes what the user would write
// through the window's controls, and reads what only a test asks about.
// Header-only; whoever includes it links the application's library.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/calibration.h"
#include "app/corv_app.h"
#include "app/poll.h"
#include "app/run_control.h"
#include "app/shortcut_editing.h"
#include "app/shortcut_polling.h"
#include "app/update_control.h"
#include "settings/break_config.h"

namespace corv::app {

struct AppProbe {
  // --- the shortcut edges (ShortcutPolling)

  static bool& hotkeys_ready(CorvApp& app) { return app.shortcut_polling_.edges_.ready_; }
  static bool& previous_toggle(CorvApp& app) { return app.shortcut_polling_.edges_.toggle_; }
  static bool& previous_reopen(CorvApp& app) { return app.shortcut_polling_.edges_.reopen_; }
  static bool& previous_pickup(CorvApp& app) { return app.shortcut_polling_.edges_.pickup_; }
  static bool& previous_loop(CorvApp& app) { return app.shortcut_polling_.edges_.loop_; }

  // --- the application's own

  static std::shared_ptr<desktop::DesktopAdapter>& desktop(CorvApp& app) { return app.desktop_; }
  static tk::BoolVar& close_escape(CorvApp& app) { return app.close_escape_; }
  // The pages' variables, as the user edits them.
  static ClickerPage& clicker_page(CorvApp& app) { return app.clicker_page_; }
  static StoreNamePage& store_name_page(CorvApp& app) { return app.store_name_page_; }
  static RetryPopupPage& retry_popup_page(CorvApp& app) { return app.retry_popup_page_; }

  // --- the countdown (RunControl)

  static std::optional<std::uint64_t>& countdown(CorvApp& app) { return app.run_.countdown_; }

  // --- the captured window and the captures (Calibration)

  static std::optional<sessions::Target>& target(CorvApp& app) { return app.calibration_.target_; }
  static bool& capture_window_valid(CorvApp& app) { return app.calibration_.window_valid_; }
  static DialogSlot& name_dialog(CorvApp& app) { return app.calibration_.name_dialog_; }
  static DialogSlot& failure_popup(CorvApp& app) { return app.calibration_.failure_popup_; }
  static settings::LoopSettings& loop_config(CorvApp& app) { return app.calibration_.loop_config_; }
  static tk::StringVar& loop_quantity(CorvApp& app) { return app.calibration_.loop_quantity_; }
  static tk::StringVar& loop_price(CorvApp& app) { return app.calibration_.loop_price_; }
  static tk::BoolVar& loop_confirm(CorvApp& app) { return app.calibration_.loop_confirm_; }
  static std::filesystem::path& dialog_file(CorvApp& app) { return app.calibration_.dialog_file_; }
  static std::filesystem::path& loop_file(CorvApp& app) { return app.calibration_.loop_file_; }

  // --- the Pacing page's variables (SettingsControl)

  static tk::BoolVar& pacing_switch(CorvApp& app, settings::PacingSwitch which) {
    return app.settings_control_.pacing_.switches.at(static_cast<std::size_t>(which));
  }
  static tk::StringVar& pacing_entry(CorvApp& app, settings::PacingEntry which) {
    return app.settings_control_.pacing_.entries.at(static_cast<std::size_t>(which));
  }

  // --- the shortcuts in force and the Shortcuts page (ShortcutEditing)

  static ShortcutsPage& shortcuts_page(CorvApp& app) { return app.shortcut_editing_.page_; }
  static std::optional<settings::Hotkey>& pickup_hotkey(CorvApp& app) { return app.shortcut_editing_.pickup_hotkey_; }
  static bool& recording_shortcut(CorvApp& app) { return app.shortcut_editing_.recording_; }

  // --- the poll loop's schedule (PollLoop) and the run records (RunRecords)

  static double& capture_check_time(CorvApp& app) { return app.poll_loop_.capture_check_time_; }
  static std::optional<DiagnosticState>& diagnostic_state(CorvApp& app) { return app.poll_loop_.diagnostic_state_; }
  static double& heartbeat_due(CorvApp& app) { return app.records_.heartbeat_next_; }
  static journal::RunJournal& run_journal(CorvApp& app) { return app.records_.journal_; }

  // --- the update flow (UpdateControl)

  static bool& update_busy(CorvApp& app) { return app.update_control_.flow_.busy; }
  static bool& restart_required(CorvApp& app) { return app.update_control_.flow_.restart_required; }
  static bool& checking_update(CorvApp& app) { return app.update_control_.flow_.checking; }
  static bool& update_required(CorvApp& app) { return app.update_control_.flow_.required; }
  static double& update_next(CorvApp& app) { return app.update_control_.flow_.next; }
  static std::optional<updates::ReleaseManifest>& update_manifest(CorvApp& app) {
    return app.update_control_.flow_.manifest;
  }
  static UpdateEventQueue& update_events(CorvApp& app) { return app.update_control_.events_; }
  static std::optional<std::uint64_t>& update_timer(CorvApp& app) { return app.update_control_.timer_; }
  static tk::StringVar& update_hint(CorvApp& app) { return app.update_control_.hint_; }
};

}  // namespace corv::app

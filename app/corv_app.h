// The application object: the one owner of the run state, the settings read
// at start, the desktop adapter, the click session, the run journal, the
// diagnostics reporter, every Tk variable and widget of the main window and
// every timer. Its operations live in groups, each in its own file with
// the state only it uses:
//
//   poll.*              the poll loop and the run gate (PollLoop), run
//                       records and diagnostics events (RunRecords)
//   run_control.*       arming, countdown, stop, pickup, window tracking,
//                       capture indicators, starting runs; the shortcut
//                       edges (ShortcutEdges)
//   calibration.*       dialog and relisting-loop captures, their files,
//                       the relisting record and its section's variables
//   shortcut_editing.*  the shortcut recorder, applying shortcuts and pickup
//   update_control.*    update checks, required updates, install, restart,
//                       the update flow's state and worker queue, and the
//                       "App updates" section's text and buttons
//   settings_control.*  the debounced settings save, the pacing form and
//                       its variables, and the settings hint
//   commands.*          the handlers the window's controls and traces call
//   pages/              one builder per page, and the dependent inputs
//
// The groups, the desktop adapter and the run journal are private and
// reached through accessors; the fields still public are the window's
// variables and widgets and the state several groups read and write. Tests
// reach private state through app_probe.h only. Everything runs on the Tk
// main thread except what the update workers and the reporter hand across.
//
// Without Tk (a bare Tcl interpreter as root) the object is built without
// its window: every variable, timer and operation exists, widget fields stay
// empty and `window` is null. Tests of everything but the window use that.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/calibration.h"
#include "app/commands.h"
#include "app/poll.h"
#include "app/run_control.h"
#include "app/settings_control.h"
#include "app/shell.h"
#include "app/shortcut_editing.h"
#include "app/threads.h"
#include "app/update_control.h"
#include "desktop/adapter.h"
#include "journal/reporter.h"
#include "journal/run_journal.h"
#include "journal/transport.h"
#include "sessions/click_session.h"
#include "sessions/target.h"
#include "settings/break_config.h"
#include "settings/dialogs.h"
#include "settings/loop_settings.h"
#include "settings/pickup.h"
#include "settings/preferences.h"
#include "settings/shortcuts.h"
#include "tk/interp.h"
#include "tk/scheduler.h"
#include "tk/var.h"

namespace corv::app {

using TimerId = std::uint64_t;

// Which adapter to build when none is given.
enum class DesktopPick { mac, windows };

// Everything the application takes from outside. Every member has a
// default that the program uses; tests replace what they must drive.
struct AppDeps {
  // The shortcut settings file; its folder holds every settings file and
  // the run log. Nothing: the build's own settings location.
  std::optional<std::filesystem::path> settings_path;
  // Nothing: the adapter named by `pick`, built by the constructor.
  std::shared_ptr<desktop::DesktopAdapter> desktop;
  DesktopPick pick = DesktopPick::mac;
  // Nothing: Tcl's timers on the root.
  std::shared_ptr<tk::Scheduler> scheduler;
  // Monotonic seconds. Nothing: the system's monotonic clock.
  std::function<double()> clock;
  // Nothing: real threads.
  std::shared_ptr<ThreadStarter> threads;
  // How diagnostics leave the machine. Nothing: this build's transport, or,
  // without a configured service, one that delivers nothing.
  journal::Transport transport;
  // The installation identity written into every diagnostics batch.
  std::string installation;
  // The diagnostics identity; empty means none, and then nothing is sent.
  // Nothing: no identity.
  std::function<std::string()> diagnostic_token;
  // Wall-clock time of run records. Nothing: the system clock.
  journal::WallClock wall_clock;
  // The build target; "" is a build without a release identity (no data
  // folder, settings beside the program). Nothing: this build's.
  std::optional<std::string> native_target;
  // The command line after the program name ("--migrate-from=").
  std::vector<std::string> arguments;
  // The data folder's settings path after migration. Nothing: the
  // updater's own, from `arguments`.
  std::function<std::filesystem::path()> compiled_settings;
  // Where a build without a release identity keeps its settings. Empty: the
  // folder of the running program.
  std::filesystem::path program_folder;
  // The HTTPS folder of the release feeds. Empty: this build's.
  std::string update_base;
  // The data folder that updates install into and restarts start from.
  // Empty: the user's.
  std::filesystem::path update_root;
  // Starts a program from its argument vector without waiting; throws
  // OsError when it cannot. Nothing: a new process of the system's.
  std::function<void(const std::vector<std::string>& argv)> launch;
};

// The default location of the shortcut settings file, first match wins: a
// given path; with a build target, the data folder after migration; else
// beside the program.
std::filesystem::path resolve_settings_path(const AppDeps& deps);

// A settings file in the same folder as `settings_path`.
std::filesystem::path sibling(const std::filesystem::path& settings_path, std::string_view name);

// The diagnostics reporter with its sender running on the application's
// threads. Going away closes the reporter, which ends the sender, and joins
// it, so the sender never outlives what it reads.
class ReporterSlot {
 public:
  ReporterSlot(std::unique_ptr<journal::DiagnosticReporter> reporter, std::shared_ptr<ThreadStarter> threads);
  ReporterSlot(const ReporterSlot&) = delete;
  ReporterSlot& operator=(const ReporterSlot&) = delete;
  ~ReporterSlot();
  journal::DiagnosticReporter* get() const { return reporter_.get(); }
  journal::DiagnosticReporter* operator->() const { return reporter_.get(); }
  explicit operator bool() const { return reporter_ != nullptr; }

 private:
  std::unique_ptr<journal::DiagnosticReporter> reporter_;
  std::shared_ptr<ThreadStarter> threads_;
};

inline constexpr std::string_view kDialogHintInitial = "Not configured. Capture or auto-detect the store-name message.";
inline constexpr std::string_view kRetryHintInitial = "Not configured. Capture or auto-detect the failure message.";
inline constexpr std::string_view kBreakProgressInitial = "Not running.";
inline constexpr std::string_view kAppClosed = "App closed by user.";
inline constexpr std::string_view kUpdateInProgress = "Update in progress. Wait before closing.";
// The start-up notice of settings files that exist but could not be read:
// prefix, the names, one of the two middles, the names with ".invalid", ".".
inline constexpr std::string_view kUnreadablePrefix = "Could not read ";
inline constexpr std::string_view kUnreadableOne = "; defaults are in use. At the first save it is kept as ";
inline constexpr std::string_view kUnreadableMany = "; defaults are in use. At the first save they are kept as ";
inline constexpr std::string_view kUnreadableEnd = ".";

// The command Tk on macOS runs for the application's Quit.
inline constexpr std::string_view kMacQuitCommand = "::tk::mac::Quit";

inline constexpr int kFirstPollMs = 15;
inline constexpr int kFirstUpdatePumpMs = 200;
inline constexpr int kFirstUpdateCheckMs = 1500;
inline constexpr double kFirstUpdateCheckSeconds = 1.5;

class CorvApp {
 public:
  // Builds the application and, when the root has Tk, its window; returns
  // with the Updates page shown and the three timers pending. Raises what
  // its steps raise: OsError from the settings migration or from loading the
  // platform's desktop interfaces, TkError from the window.
  CorvApp(tk::Interp root, AppDeps deps = {});
  CorvApp(const CorvApp&) = delete;
  CorvApp& operator=(const CorvApp&) = delete;
  ~CorvApp();

  // The window-close handler: saves, stops, shuts the reporter, cancels the
  // timers and destroys the window. Refused while an update installs.
  void close();
  bool closed() const { return closed_; }

  // The "Mac permissions" button.
  void request_mac_permissions();

  // The pickup settings as the pickup file gave them at construction.
  const settings::PickupSettings& saved_pickup() const { return pickup_; }

  // View operations that exist only with a window; without one they change
  // nothing (navigate still answers "break").
  tk::Flow navigate(std::string_view title);
  void reveal_details(const std::string& body);

  // A one-shot timer on the application's scheduler. Once the application
  // is closed its timers do nothing, and those still pending when it goes
  // are cancelled.
  TimerId after(int ms, std::function<void()> fn);
  // Cancels the timer held in `id`, if any, and clears it.
  void cancel(std::optional<TimerId>& id);

  // A handler the application's controls call; forgotten with the
  // application.
  tk::Callback handler(tk::Handler fn);
  tk::Callback command(std::function<void()> fn);
  // Runs a Tk command on a widget of the window; nothing without a window
  // or for a widget that was never made.
  void widget_call(const std::string& widget, std::initializer_list<tk::Obj> words);
  // Sets a widget's state to "normal" or "disabled" (as widget_call).
  void set_state(const std::string& widget, bool enabled);

  // --- the groups of operations ----------------------------------------------
  PollLoop& poll_loop() { return poll_loop_; }
  RunRecords& records() { return records_; }
  RunControl& run() { return run_; }
  Calibration& calibration() { return calibration_; }
  ShortcutEditing& shortcut_editing() { return shortcut_editing_; }
  UpdateControl& update_control() { return update_control_; }
  SettingsControl& settings_control() { return settings_control_; }
  const UpdateControl& update_control() const { return update_control_; }

  // The desktop the application acts on, and the run log.
  desktop::DesktopAdapter& adapter() const { return *desktop_; }
  journal::RunJournal& run_journal() { return journal_; }

  // --- wiring ---------------------------------------------------------------
  tk::Interp root;
  std::shared_ptr<tk::Scheduler> scheduler;
  std::function<double()> clock;
  std::shared_ptr<ThreadStarter> threads;
  std::string native_target;
  std::function<std::string()> token_source;
  std::string update_base;
  std::filesystem::path update_root;
  std::function<void(const std::vector<std::string>& argv)> launch;

  // What the controls and traces call; tests replace entries to watch them.
  ControlOps ops;

  // --- state, in construction order -------------------------------------------
 private:
  std::shared_ptr<desktop::DesktopAdapter> desktop_;

 public:
  std::unique_ptr<sessions::ClickSession> session;
  std::optional<sessions::Target> target;
  // The countdown's next tick; a countdown runs exactly while it is set.
  std::optional<TimerId> pending;
  std::filesystem::path settings_path;

  // --- the groups of operations ----------------------------------------------
  // Each holds a reference to this object and the state only it uses; they
  // come once the settings folder is known, which names their files.
 private:
  friend struct AppProbe;
  PollLoop poll_loop_{*this};
  RunRecords records_{*this};
  RunControl run_{*this};
  Calibration calibration_{*this, root, settings_path};
  ShortcutEditing shortcut_editing_{*this, settings_path};
  UpdateControl update_control_{*this, root};
  SettingsControl settings_control_{*this, root, settings_path};

 public:
 private:
  // Locals of construction, kept only for the first values they give.
  settings::Preferences preferences_;

 public:
 private:
  journal::RunJournal journal_;

 public:
  double heartbeat_next = 0;
  ReporterSlot diagnostics;
  std::string diagnostic_identity;
  settings::ActionHotkeys hotkeys;

 private:
  settings::PickupSettings pickup_;

 public:
  std::optional<settings::Hotkey> pickup_hotkey;
  settings::Hotkey loop_hotkey;
  tk::StringVar pickup_shortcut;
  tk::StringVar pickup_rate;
  // Key to label, in the order the labels were made.
  std::vector<NamedWidget> capture_badges;
  std::vector<NamedWidget> capture_details;
  bool capture_window_valid = true;
  tk::BoolVar confirm_enter;
  tk::BoolVar close_escape;
  std::vector<std::string> mouse_capture_buttons;

  // --- the window --------------------------------------------------------------
  // Every variable of the window exists with its first value whether or not
  // the window is built; the page builders bind their controls to them.
  // The status card's texts: hint, target_hint, metric, last_stop_hint.
  StatusTexts status;
  tk::StringVar& hint;
  tk::StringVar& target_hint;
  tk::StringVar& metric;
  tk::StringVar& last_stop_hint;
  // Frame, styles, header, status card, sidebar and the six empty pages;
  // null without Tk. Its accessors are the fields tabs, page_frames,
  // nav_buttons, page_canvases, nav_icons, sidebar_shell, sidebar_canvas
  // and sidebar_content.
  std::unique_ptr<Shell> window;

  // Clicker page, relisting-loop section and run bar.
  std::string capture_button;
  tk::StringVar rate;
  tk::StringVar seconds;
  std::string fixed_rate_input;
  std::string time_limit_input;
  tk::BoolVar until_success;
  std::string test_button;
  std::string loop_start_button;
  std::string start_button;
  std::string reopen_button;
  // Store name and Retry popup pages.
  tk::BoolVar auto_enabled;
  tk::StringVar store_name;
  std::string store_name_input;
  DialogSlot name_dialog;
  tk::BoolVar retry_enabled;
  DialogSlot failure_popup;
  // Shortcuts page: start/stop, emergency stop, close & reopen.
  std::vector<tk::StringVar> shortcut_vars;
  tk::StringVar loop_shortcut;
  tk::StringVar active_hotkeys;
  tk::StringVar pickup_warning;
  // Pacing page (its form is the settings group's).
  tk::StringVar break_progress;
  // Updates page.
  tk::StringVar permission_hint;

  // --- made by the wiring after the window --------------------------------------
  std::optional<TimerId> timer;
  std::optional<TimerId> check_timer;

 private:
  static std::shared_ptr<desktop::DesktopAdapter> choose_desktop(const AppDeps& deps);
  void report_unreadable_settings();
  void build_window();
  void wire();

  std::vector<std::uint64_t> handlers_;
  std::vector<TimerId> timers_;  // made by `after`, maybe still pending
  bool closed_ = false;
};

}  // namespace corv::app

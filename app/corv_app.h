// The application object: the owner of the groups of operations, the desktop
// adapter, the click session, the status card, the window and the pages'
// variables, and every timer. Its operations live in groups, each in its own
// file with the state only it changes; each group's header says what it
// uses. Calls between groups go one way, from the later to the earlier in
// this list (a group may read the state of any other through its const
// views):
//
//   calibration.*       the captured game window (the target of every run),
//                       the dialog and relisting-loop captures, their files,
//                       the relisting record and the capture indicators
//   poll.*              run records and diagnostics events, the run log, the
//                       reporter and the heartbeat's schedule (RunRecords);
//                       the poll loop and its timer (PollLoop, last below)
//   settings_control.*  the debounced settings save, the pacing form and
//                       its variables, and the settings hint
//   run_control.*       arming and the countdown, stop, pickup, starting
//                       runs and their dialog handlers
//   update_control.*    update checks, required updates and the run gate,
//                       install, restart, the update flow's state, sources
//                       and worker queue, and the "App updates" section
//   shortcut_polling.*  the shortcut presses between polls, turned into
//                       actions
//   shortcut_editing.*  the shortcuts in force, the Shortcuts page's
//                       variables, the recorder, applying shortcuts and
//                       pickup
//   PollLoop (poll.*)   the poll tick that drives all of the above
//   commands.*          the handlers the window's controls and traces call
//   pages/              one builder per page, the dependent inputs, and
//                       the variables and widgets of the pages that several
//                       groups read (page_vars.h)
//
// All state is private. What several groups share stays here: the click
// session, which every run goes through; the status card, where every group
// shows its outcome; the pages' variables, which the user edits and the
// groups only read. Tests reach the rest through app_probe.h only.
// Everything runs on the Tk main thread except what the update workers and
// the reporter hand across.
//
// Without Tk (a bare Tcl interpreter as root) the object is built without
// its window: every variable, timer and operation exists, widget paths stay
// empty and `window()` is null. Tests of everything but the window use that.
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
#include "app/pages/page_vars.h"
#include "app/poll.h"
#include "app/run_control.h"
#include "app/settings_control.h"
#include "app/shell.h"
#include "app/shortcut_editing.h"
#include "app/shortcut_polling.h"
#include "app/threads.h"
#include "app/update_control.h"
#include "core/instance_lock.h"
#include "desktop/adapter.h"
#include "journal/reporter.h"
#include "journal/run_journal.h"
#include "journal/transport.h"
#include "sessions/click_session.h"
#include "settings/autosave.h"
#include "settings/preferences.h"
#include "tk/interp.h"
#include "tk/scheduler.h"
#include "tk/var.h"

namespace corv::app {

using TimerId = std::uint64_t;

// Everything the application takes from outside. Every member has a
// default that the program uses; tests replace what they must drive.
struct AppDeps {
  // The shortcut settings file; its folder holds every settings file and
  // the run log. Nothing: the build's own settings location.
  std::optional<std::filesystem::path> settings_path;
  // Nothing: this system's own (see platform.h), built by the constructor.
  std::shared_ptr<desktop::DesktopAdapter> desktop;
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
  // The settings folder's lock, let go as soon as the window has closed:
  // the build a restart starts waits for it. Nothing: no lock to hold.
  std::shared_ptr<InstanceLock> instance_lock;
};

// The default location of the shortcut settings file, first match wins: a
// given path; with a build target, the data folder after migration; else
// beside the program.
std::filesystem::path resolve_settings_path(const AppDeps& deps);

// A settings file in the same folder as `settings_path`.
std::filesystem::path sibling(const std::filesystem::path& settings_path, std::string_view name);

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

  // The window-close handler: stops every run and countdown, saves, shuts
  // the reporter, cancels the timers, destroys the window and lets go of the
  // settings folder. Refused while an update installs. A save that fails
  // keeps the window open once, showing why (see show_save_failure).
  void close();
  // The close of a restart, whose settings were saved just before the new
  // build was started: it saves nothing again and always ends the
  // application, so that the new build finds the folder free and is the
  // only window.
  void close_for_restart();
  bool closed() const { return closed_; }

  // A save that failed, on the status card, and the page that holds the
  // value it refused.
  void show_save_failure(const settings::SaveOutcome& failed);

  // The "Mac permissions" button.
  void request_mac_permissions();

  // View operations that exist only with a window; without one they change
  // nothing (navigate still answers "break").
  tk::Flow navigate(PageId page);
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
  Calibration& calibration() { return calibration_; }
  const Calibration& calibration() const { return calibration_; }
  RunRecords& records() { return records_; }
  const RunRecords& records() const { return records_; }
  SettingsControl& settings_control() { return settings_control_; }
  const SettingsControl& settings_control() const { return settings_control_; }
  RunControl& run() { return run_; }
  const RunControl& run() const { return run_; }
  UpdateControl& update_control() { return update_control_; }
  const UpdateControl& update_control() const { return update_control_; }
  ShortcutPolling& shortcut_polling() { return shortcut_polling_; }
  ShortcutEditing& shortcut_editing() { return shortcut_editing_; }
  const ShortcutEditing& shortcut_editing() const { return shortcut_editing_; }
  PollLoop& poll_loop() { return poll_loop_; }
  const PollLoop& poll_loop() const { return poll_loop_; }

  // --- what the groups share ---------------------------------------------------
  const tk::Interp& root() const { return root_; }
  // The application's monotonic clock, and the time it reads now.
  const std::function<double()>& clock() const { return clock_; }
  double now() const { return clock_(); }
  const std::shared_ptr<ThreadStarter>& threads() const { return threads_; }
  // What the controls and traces call; tests replace entries to watch them.
  ControlOps& ops() { return ops_; }
  // The folder of this file holds every settings file and the run log.
  const std::filesystem::path& settings_path() const { return settings_path_; }

  // The desktop the application acts on, and the click session on it,
  // through which every run starts, ticks and stops.
  desktop::DesktopAdapter& adapter() const { return *desktop_; }
  sessions::ClickSession& session() const { return *session_; }

  // The status card's texts, where the groups show their outcome; each
  // exists with its first value whether or not the window is built.
  tk::StringVar& hint() { return status_.hint; }
  tk::StringVar& target_hint() { return status_.target_hint; }
  tk::StringVar& metric() { return status_.metric; }
  tk::StringVar& last_stop_hint() { return status_.last_stop_hint; }
  // The Pacing page's progress line, which runs write.
  tk::StringVar& break_progress() { return break_progress_; }

  // Frame, styles, header, status card, sidebar and the six empty pages;
  // null without Tk.
  Shell* window() const { return window_.get(); }
  // The pages' variables, which the user edits; every one exists with its
  // first value whether or not the window is built. The page builders bind
  // their controls to them and fill in the widget paths.
  const ClickerPage& clicker_page() const { return clicker_page_; }
  const StoreNamePage& store_name_page() const { return store_name_page_; }
  const RetryPopupPage& retry_popup_page() const { return retry_popup_page_; }
  // The Updates page's answer to the "Mac permissions" button.
  const tk::StringVar& permission_hint() const { return permission_hint_; }

 private:
  friend struct AppProbe;

  enum class CloseKind { requested, restart };
  void end(CloseKind kind);

  static std::shared_ptr<desktop::DesktopAdapter> choose_desktop(const AppDeps& deps);
  static std::unique_ptr<journal::DiagnosticReporter> make_reporter(const AppDeps& deps);
  void report_unreadable_settings();
  void build_window();
  void wire();

  // --- state, in construction order ---------------------------------------------
  tk::Interp root_;
  std::shared_ptr<tk::Scheduler> scheduler_;
  std::function<double()> clock_;
  std::shared_ptr<ThreadStarter> threads_;
  ControlOps ops_;
  std::shared_ptr<desktop::DesktopAdapter> desktop_;
  std::unique_ptr<sessions::ClickSession> session_;
  std::filesystem::path settings_path_;

  // Each group holds a reference to this object and the state only it
  // changes; they come once the settings folder is known, which names their
  // files.
  Calibration calibration_{*this, root_, settings_path_};
  RunRecords records_;
  SettingsControl settings_control_{*this, root_, settings_path_};
  RunControl run_{*this};
  UpdateControl update_control_;
  ShortcutPolling shortcut_polling_{*this};
  ShortcutEditing shortcut_editing_{*this, root_, settings_path_};
  PollLoop poll_loop_{*this};

  // A local of construction, kept only for the first values it gives.
  settings::Preferences preferences_;
  // The one preference no control shows.
  tk::BoolVar close_escape_;

  StatusTexts status_;
  std::unique_ptr<Shell> window_;
  ClickerPage clicker_page_;
  StoreNamePage store_name_page_;
  RetryPopupPage retry_popup_page_;
  tk::StringVar break_progress_;
  tk::StringVar permission_hint_;

  std::vector<std::uint64_t> handlers_;
  std::vector<TimerId> timers_;  // made by `after`, maybe still pending
  std::shared_ptr<InstanceLock> instance_lock_;
  bool closed_ = false;
};

}  // namespace corv::app

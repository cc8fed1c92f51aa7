// The program's entry: one of three modes chosen from the command line.
//   "--check"         a self-test without a window; wins over everything
//   "--render-check"  the whole window built hidden, with a desktop that
//                     does nothing, no thread and a throw-away settings
//                     folder, then closed again
//   anything else     the normal start: the hand-off to a newer installed
//                     build, the certificate set-up, the window and the Tk
//                     main loop
// Every outside effect goes through `Startup`, so tests can drive each mode
// without launching processes or showing a message box.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/corv_app.h"
#include "tk/interp.h"

namespace corv::app {

inline constexpr std::string_view kCheckSwitch = "--check";
inline constexpr std::string_view kRenderCheckSwitch = "--render-check";
inline constexpr std::string_view kCheckPassed = "Corvelle import check passed. ";
inline constexpr std::string_view kRenderCheckPassed = "Corvelle hidden render check passed; no game input or network.";
inline constexpr std::string_view kSetupTitle = "Corvelle setup";
inline constexpr std::string_view kRenderFolderPrefix = "corv-render-";
inline constexpr std::string_view kRenderCheckActive = "Hidden render check left a run active.";
// The box of a copy started while another uses its settings folder: the
// first line, then the folder on a line of its own. With a release identity
// every copy of the program shares the data folder's settings, so "this
// folder" would not be the one the person started it from.
inline constexpr std::string_view kAlreadyRunning = "Corvelle is already running.";
inline constexpr std::string_view kSettingsFolderLine = "Settings folder: ";

// Exit status of a start whose construction failed and showed the box: not
// 0, so a launcher or script does not take it for a normal close.
inline constexpr int kSetupFailedStatus = 1;

struct Startup {
  std::vector<std::string> arguments;        // after the program's name
  std::ostream* out = nullptr;               // nothing: standard output
  std::optional<std::string> native_target;  // nothing: the build's
  // The executable of an installed build newer than this one.
  std::function<std::optional<std::filesystem::path>(const std::string& target)> installed_entry;
  // Starts a process without waiting.
  std::function<void(const std::vector<std::string>& argv)> launch;
  std::function<void()> setup_certificates;
  // Loads the platform interfaces the desktop adapter uses; throws when one
  // is missing.
  std::function<void()> load_platform;
  // Makes the desktop the normal start's adapter (and the self-test's
  // platform load) will see; on a host without the platform's own
  // interfaces, the simulated one with the game.
  std::function<void()> prepare_desktop;
  std::function<tk::Interp()> make_root;
  // Opens, beside the window, what the person needs to reach a simulated
  // desktop (see platform.h); what it answers is held until the main loop
  // ends.
  std::function<std::shared_ptr<void>(const tk::Interp& root)> show_desktop;
  // The start-up failure box: shows `text` under kSetupTitle and waits.
  std::function<void(const tk::Interp& root, const std::string& text)> show_setup_error;
  // What the normal start builds the application with.
  std::function<AppDeps()> app_deps;
  // Runs the Tk main loop until the window is gone.
  std::function<void(const tk::Interp& root)> main_loop;
  // How long a normal start waits for the settings folder's lock: the
  // restart after an update starts the new build before the old one has
  // closed.
  std::chrono::milliseconds instance_wait{5000};
  // Called with the application once built (tests look at it).
  std::function<void(CorvApp& app)> on_built;
};

// The box's text for a second copy over `folder`.
std::string already_running_text(const std::filesystem::path& folder);

// Fills every empty member of `startup` with the program's own.
void complete(Startup& startup);

// The whole program; returns the exit status. Errors that no mode handles
// propagate (the caller reports them and fails).
int run_program(Startup startup);

// The three modes.
int self_test(Startup& startup);
int render_check(Startup& startup);
int normal_start(Startup& startup);

}  // namespace corv::app

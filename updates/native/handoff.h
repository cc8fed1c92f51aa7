// Hand-off to a newer installed build: read "current.json", judge it, and
// start the build it names. Reading installed state never raises.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corv::updates {

inline constexpr std::uintmax_t MAX_POINTER = 4096;

// The executable of the build that "current.json" under `root` ("" for
// data_root()) names, when that pointer is valid for `target`, its version
// is newer than `current` (or equal, with `allow_same`), and the executable
// is a regular file that is neither a link nor the running program and can
// be started: executable on POSIX, beginning with "MZ" on Windows (which has
// no execute bits). Nothing otherwise.
std::optional<std::filesystem::path> installed_entry(const std::string& target, const std::string& current,
                                                     const std::filesystem::path& root = {}, bool allow_same = false);

// The argument vector that starts the build at `entry`: "/usr/bin/open -n
// <bundle>" on macOS, the executable itself on Windows.
std::vector<std::string> launch_command(const std::filesystem::path& entry, const std::string& target);

// The one command line that Windows hands a program for `argv` (UTF-8),
// quoted so that CommandLineToArgvW and the C runtime's argument parser
// give `argv` back: the program name is always quoted and taken literally,
// the other arguments follow the backslash and quote rules. std::invalid_argument
// when `argv` is empty or the program name holds a quote, which no Windows
// path can.
std::string windows_command_line(const std::vector<std::string>& argv);

// Starts `argv` (UTF-8) as a new process, without a shell and without
// waiting; it inherits the environment, standard streams and working
// folder. On Windows argv[0] is the program's path, started through
// CreateProcessW with windows_command_line(argv), and no handle but the
// standard streams is passed on. Throws OsError when the process cannot be
// started.
void start_process(const std::vector<std::string>& argv);

// Start-up's hand-off: starts the newer installed build, if there is one,
// and reports whether it did. When starting it fails, this build goes on.
bool hand_off(const std::string& target, const std::string& current, const std::filesystem::path& root = {});

}  // namespace corv::updates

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
// Why start_process fails on Windows, where it is not written yet.
inline constexpr const char* kCannotStartOnWindows = "Cannot start another Corvelle build on Windows yet";

// The executable of the build that "current.json" under `root` ("" for
// data_root()) names, when that pointer is valid for `target`, its version
// is newer than `current` (or equal, with `allow_same`), and the executable
// is a regular, executable file that is neither a link nor the running
// program. Nothing otherwise.
std::optional<std::filesystem::path> installed_entry(const std::string& target, const std::string& current,
                                                     const std::filesystem::path& root = {}, bool allow_same = false);

// The argument vector that starts the build at `entry`: "/usr/bin/open -n
// <bundle>" on macOS, the executable itself on Windows.
std::vector<std::string> launch_command(const std::filesystem::path& entry, const std::string& target);

// Starts `argv` as a new process, without a shell and without waiting; it
// inherits the environment, standard streams and working folder. Throws
// OsError when the process cannot be started.
void start_process(const std::vector<std::string>& argv);

// Start-up's hand-off: starts the newer installed build, if there is one,
// and reports whether it did. When starting it fails, this build goes on.
bool hand_off(const std::string& target, const std::string& current, const std::filesystem::path& root = {});

}  // namespace corv::updates

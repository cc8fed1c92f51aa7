// What the Windows program sets up before anything else runs: its display
// scale, its command line as UTF-8, and the Tcl script library it ships
// beside itself; and where it says that it cannot start, being a program
// without a console of its own.
#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace corv::app::windows {

inline constexpr std::string_view kCannotStartTitle = "Corvelle cannot start";
// kLibraryMissing + the missing folder + "'.", a blank line, and
// kExtractWholeFolder.
inline constexpr std::string_view kLibraryMissing = "Corvelle cannot find its script library in '";
inline constexpr std::string_view kExtractWholeFolder =
    "Extract the whole Corvelle folder from the download, then start Corvelle.exe from inside it.";

// Makes the process aware of each monitor's display scale, where its
// manifest has not (a Windows that does not read it): window bounds, the
// cursor, clicks and captured pixels are then all physical pixels, at any
// scale. Where Windows has no per-monitor awareness, the system-wide kind.
void declare_dpi_awareness();

// A program without a console of its own writes to nothing. Where its
// standard output leads nowhere and it was started from a console (cmd.exe,
// PowerShell), a stream to that console; nothing where standard output
// leads somewhere already (redirected to a file or a pipe) or there is no
// console to write to.
std::unique_ptr<std::ostream> parent_console();

// The system's message box titled kCannotStartTitle, showing `reason`,
// until the person dismisses it.
void show_start_failure(const std::string& reason);

// The command line after the program's name, each argument as UTF-8 (the
// narrow argv of a Windows program holds the ANSI code page's letters).
std::vector<std::string> utf8_arguments();

// Points Tcl at the script library under `folder`/lib, unless TCL_LIBRARY
// already names one. Tcl looks for it only in the folder above the
// program's; a release holds it beside the program.
void use_script_library(const std::filesystem::path& folder);

// Throws OsError (kLibraryMissing) when the script library use_script_library
// chose is not there, as when the program was taken out of its folder alone.
// A library the person named is theirs to get right.
void require_script_library();

// Starts another build (updates::start_process) with the environment this
// program was started with as far as the script library goes: the setting
// use_script_library made for this program is not passed on, so the new
// build finds its own library, and one the person set is.
void start_build(const std::vector<std::string>& argv);

}  // namespace corv::app::windows

// What the Windows program sets up before anything else runs: its command
// line as UTF-8, and the Tcl script library it ships beside itself.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corv::app::windows {

// The command line after the program's name, each argument as UTF-8 (the
// narrow argv of a Windows program holds the ANSI code page's letters).
std::vector<std::string> utf8_arguments();

// Points Tcl at the script library under `folder`/lib, unless TCL_LIBRARY
// already names one. Tcl looks for it only in the folder above the
// program's; a release holds it beside the program.
void use_script_library(const std::filesystem::path& folder);

// Starts another build (updates::start_process) with the environment this
// program was started with as far as the script library goes: the setting
// use_script_library made for this program is not passed on, so the new
// build finds its own library, and one the person set is.
void start_build(const std::vector<std::string>& argv);

}  // namespace corv::app::windows

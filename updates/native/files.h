// Small file-system helpers of the installer and the migration, each
// failing with corv::OsError in the form "<system text>: '<path>'". What
// differs between the systems is defined in posix/files.cpp and
// windows/files.cpp.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace corv::updates::files {

[[noreturn]] void raise_os(int err, const std::filesystem::path& path);

// Reads a whole file, not following a link at the last step; at most
// `limit` + 1 bytes are read.
std::string read_file(const std::filesystem::path& path, std::size_t limit);

// Whether `path` is itself a link: a symbolic link on POSIX, any reparse
// point (symbolic link, junction, mount point) on Windows. A missing path is
// none.
bool is_link(const std::filesystem::path& path);

// Whether two paths name one file (through links or hard links). False when
// either cannot be reached.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether the system can start `path` as a program: executable on POSIX, a
// file in the executable format (beginning with "MZ") on Windows, which has
// no execute bits.
bool can_start(const std::filesystem::path& path);

// Forces a folder's entries (new names, renames) to stable storage.
void sync_folder(const std::filesystem::path& folder);

// Gives the folder `from` the name `to`, which nothing holds, in one step.
// On Windows nothing there is ever replaced, and a move refused because
// another process (a virus scanner, most often) holds a file in the folder
// is tried again for up to windows::kScanWait.
void move_folder(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes `path` with everything in it as far as it can; false when
// something is left. On Windows it waits as move_folder does for what
// another process holds.
bool remove_tree(const std::filesystem::path& path);

}  // namespace corv::updates::files

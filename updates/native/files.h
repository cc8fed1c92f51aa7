// Small file-system helpers of the installer and the migration, each
// failing with corv::OsError in the form "<system text>: '<path>'".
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

// A path as UTF-8 and back. The narrow form of a path is UTF-8 on POSIX, but
// on Windows only these say so: a path made from a narrow string there reads
// it in the ANSI code page.
std::string utf8(const std::filesystem::path& path);
std::filesystem::path utf8_path(std::string_view text);

// Forces a folder's entries (new names, renames) to stable storage.
void sync_folder(const std::filesystem::path& folder);

}  // namespace corv::updates::files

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

// Forces a folder's entries (new names, renames) to stable storage.
void sync_folder(const std::filesystem::path& folder);

}  // namespace corv::updates::files

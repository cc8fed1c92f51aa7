// All-or-nothing file replacement shared by every settings writer, the
// relisting-loop settings and the release installer.
#pragma once

#include <filesystem>
#include <string_view>

namespace corv::settings {

// Writes `content` to an owner-only temporary file named `prefix` + random
// part + `suffix` in the target's folder, flushes it, renames it over
// `path` and flushes the folder. A reader finds the old file or the new
// one, never a partial one. Throws corv::OsError; the target is untouched
// and no temporary file remains on failure.
void atomic_write(const std::filesystem::path& path, std::string_view content,
                  std::string_view prefix, std::string_view suffix = {});

// atomic_write with the prefix ".corv-install-" and no suffix.
void atomic_bytes(const std::filesystem::path& path, std::string_view content);

}  // namespace corv::settings

// What every settings file shares: the names, the capped read and the
// keeping of files that could not be loaded.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace corv::settings {

inline constexpr const char* kShortcutsFileName = "Corvelle Settings.json";
inline constexpr const char* kPreferencesFileName = "Corvelle Preferences.json";
inline constexpr const char* kDialogsFileName = "Corvelle Dialogs.json";
inline constexpr const char* kBreaksFileName = "Corvelle Breaks.json";
inline constexpr const char* kPickupFileName = "Corvelle Pickup.json";
inline constexpr const char* kLoopFileName = "Corvelle Loop.json";

// The six names in the order in which migration and releases list them.
inline constexpr std::array<const char*, 6> SETTINGS_FILE_NAMES{
    kShortcutsFileName, kPreferencesFileName, kDialogsFileName, kBreaksFileName, kPickupFileName, kLoopFileName};

// Appended to a file that is set aside instead of being overwritten.
inline constexpr const char* kInvalidSuffix = ".invalid";

// Reads at most cap + 1 bytes; nothing when the file cannot be opened or
// read, is not a regular file, or holds more than `cap` bytes. Never waits
// on a FIFO or a device.
std::optional<std::string> read_capped(const std::filesystem::path& path, std::size_t cap);

// read_capped, then read_json.
std::optional<Json> read_json_file(const std::filesystem::path& path, std::size_t cap);

// Whether a file exists (as a file or a link) and `loads` refuses it: the
// files that replace_keeping_unloadable keeps aside.
bool unloadable(const std::filesystem::path& path, const std::function<bool(const std::filesystem::path&)>& loads);

// Replaces `path` with `content` through atomic_write with `prefix`. A
// file there that exists but that `loads` refuses would be silently
// replaced by defaults; it is kept as path + ".invalid" (replacing an older
// one). It moves there only once the new content is whole on disk, and
// moves back should the new file then fail to take its name, so a save that
// fails (a full disk) leaves it where it was. Throws OsError; when the file
// cannot be moved aside, nothing is written.
void replace_keeping_unloadable(const std::filesystem::path& path, std::string_view content, std::string_view prefix,
                                const std::function<bool(const std::filesystem::path&)>& loads);

}  // namespace corv::settings

// The per-user data folder, the settings migration into it, and the CA
// bundle set-up of a compiled build.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/atomic.h"

namespace corv::updates {

// The settings file names, in the order of migration; a release archive
// must contain none of them.
inline constexpr std::array<const char*, 6> SETTINGS = {"Corvelle Settings.json", "Corvelle Preferences.json",
                                                        "Corvelle Dialogs.json",  "Corvelle Breaks.json",
                                                        "Corvelle Pickup.json",   "Corvelle Loop.json"};

inline constexpr std::uintmax_t MAX_MIGRATED = 32768;

inline constexpr const char* kNoPreviousFolder = "Previous Corvelle folder was not found. No settings migrated.";
inline constexpr const char* kMigrationLimitPrefix = "Settings file exceeds migration limit: ";
inline constexpr const char* kInvalidSettingsPrefix = "Cannot migrate invalid settings file: ";
inline constexpr const char* kInvalidSettingsSuffix = ". The original file is unchanged.";
inline constexpr const char* kNoHomeFolder = "Cannot find the home folder for Corvelle data.";

// <home>/Library/Application Support/Corvelle, for every build target. The
// home folder is $HOME, else the account's home; OsError(kNoHomeFolder)
// when neither is known. Creates nothing.
std::filesystem::path data_root();

// Copies each settings file of `source` that the data folder's "settings"
// folder lacks (at most MAX_MIGRATED bytes, valid JSON, never through a
// link) and returns <root>/settings/Corvelle Settings.json. `root` empty
// means data_root(). Throws OsError.
std::filesystem::path migrate_settings(const std::filesystem::path& source, const std::filesystem::path& root = {});

// The same with replaceable write and close calls, so tests can fail a copy
// part way.
std::filesystem::path migrate_settings(const std::filesystem::path& source, const std::filesystem::path& root,
                                       const FileCalls& calls);

// The settings path of a compiled build: migrate_settings from the running
// program's folder, or from the last "--migrate-from=" among `arguments`
// (the command line after the program name).
std::filesystem::path compiled_settings(const std::vector<std::string>& arguments);

// Points SSL_CERT_FILE, which every HTTPS connection of the program trusts,
// at the shipped bundle, replacing any inherited value.
void setup_certificates();

}  // namespace corv::updates

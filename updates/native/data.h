// The per-user data folder, the settings migration into it, and the CA
// bundle set-up of a compiled build.
#pragma once

#include <array>
#include <chrono>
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

// <home>/Library/Application Support/Corvelle, for every build target.
// Creates nothing.
std::filesystem::path data_root();

// The account's home folder: $HOME, else the account's home in the user
// database (USERPROFILE on Windows); OsError(kNoHomeFolder) when none is
// known.
std::filesystem::path home_folder();

// Copies each settings file of `source` that the data folder's "settings"
// folder lacks (at most MAX_MIGRATED bytes, valid JSON, never through a
// link) and returns <root>/settings/Corvelle Settings.json. `root` empty
// means data_root(). Throws OsError.
std::filesystem::path migrate_settings(const std::filesystem::path& source, const std::filesystem::path& root = {});

// The steps that give a finished copy its name, replaceable so that tests
// can take away what a disk or a system lacks. Each returns 0, or -1 with
// errno, as the system call of its name does.
struct NamingCalls {
  // A hard link, which never replaces (EEXIST); EPERM, ENOTSUP or EMLINK
  // where the disk makes none, as FAT and exFAT disks do.
  int (*link)(const std::filesystem::path& from, const std::filesystem::path& to);
  // A rename that never replaces (EEXIST); EINVAL, ENOTSUP or ENOSYS where
  // the system or the disk has none.
  int (*rename_exclusive)(const std::filesystem::path& from, const std::filesystem::path& to);
  // How long the last step waits for the settings folder's instance lock.
  std::chrono::milliseconds lock_wait;
};

// The system's own steps.
const NamingCalls& system_naming_calls();
// The system's own rename that never replaces: renameat2 with
// RENAME_NOREPLACE on Linux, renamex_np with RENAME_EXCL on macOS, a move
// without the replace flag on Windows.
int system_rename_exclusive(const std::filesystem::path& from, const std::filesystem::path& to);

// The same with replaceable write and close calls, so tests can fail a copy
// part way, and replaceable naming steps. A copy takes its name by a hard
// link, else by a rename that refuses to replace, else (a system or disk
// with neither) by a check that the name is free and a plain rename, both
// under the settings folder's instance lock; while another copy of the
// program holds that lock past `naming.lock_wait`, the name is left for a
// later start.
std::filesystem::path migrate_settings(const std::filesystem::path& source, const std::filesystem::path& root,
                                       const FileCalls& calls, const NamingCalls& naming = system_naming_calls());

// The settings path of a compiled build: migrate_settings from the running
// program's folder, or from the last "--migrate-from=" among `arguments`
// (the command line after the program name).
std::filesystem::path compiled_settings(const std::vector<std::string>& arguments);

// Points SSL_CERT_FILE, which every HTTPS connection of the program trusts,
// at the shipped bundle, replacing any inherited value.
void setup_certificates();

}  // namespace corv::updates

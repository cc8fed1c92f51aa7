// Side-by-side installation: a verified release is written into a staging
// folder under "versions", moved to its own folder named by its install key
// with one rename, flushed to disk, and only then named in "current.json".
// Nothing installed, and nothing of the running build, is ever overwritten
// or removed.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "updates/fetch/fetch.h"
#include "updates/native/release.h"

namespace corv::updates {

inline constexpr const char* kNotNewer = "Compiled release is not newer.";
inline constexpr const char* kReleasePathIsLink = "Installed release path is a link.";
inline constexpr const char* kInstalledDiffers = "Installed version differs; nothing switched.";

// The staging parent folders begin with this name.
inline constexpr const char* kStagingPrefix = ".incoming-";

// Archive downloads may take long, but not forever: a stalled or trickling
// server ends the install instead of holding it (and the window, which may
// not close during an install) for hours.
// Connect within 15 s, keep above 1 KiB/s over any minute, finish within an
// hour.
inline constexpr TransferLimits ARCHIVE_LIMITS = {15000, 1024, 60, 3600000};

// target-version-<first 16 hex digits of the archive digest>.
std::string install_key(const ReleaseManifest& manifest);

// Called with the staging folder once the release is written whole into it,
// just before it is moved into place: where a test stands in for a virus
// scanner that opens a new program as soon as it appears.
using StagedHook = std::function<void(const std::filesystem::path& staging)>;

// Verifies `payload` against `manifest`, installs it under `root`
// ("" for data_root()) and returns the installed executable. Verification
// errors come before anything is written. Throws ValueError and OsError.
std::filesystem::path install_native(std::string_view payload, const ReleaseManifest& manifest,
                                     const std::filesystem::path& root = {}, const std::string& base = BASE,
                                     const StagedHook& staged = {});

// Validates `manifest` for `target` against the running `current` (a
// release that is not newer fails with kNotNewer before any download),
// downloads its archive (at most MAX_ARCHIVE bytes) and installs it.
std::filesystem::path download_native(const ReleaseManifest& manifest, const std::string& target,
                                      const std::string& current, const std::filesystem::path& root = {},
                                      const std::string& base = BASE, const TransferLimits& limits = ARCHIVE_LIMITS);

}  // namespace corv::updates

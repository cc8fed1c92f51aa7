// What the rest of the program calls of the updater: the build identity,
// the update check and the install of the window's worker threads, and the
// diagnostics transport. Nothing here touches the window.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "journal/transport.h"
#include "updates/fetch/fetch.h"
#include "updates/fetch/identity.h"
#include "updates/fetch/version.h"
#include "updates/native/data.h"
#include "updates/native/handoff.h"
#include "updates/native/install.h"
#include "updates/native/release.h"

namespace corv::updates {

// The feed of the running build: a newer release's manifest, or nothing.
// Every failure is raised.
std::optional<ReleaseManifest> check_update();

// Downloads, verifies and installs `manifest` for the running build and
// returns the installed executable. `directory` (the program's own folder)
// is not used.
std::filesystem::path download_and_install(const ReleaseManifest& manifest, const std::filesystem::path& directory);

inline constexpr const char* kDiagnosticsRefused = "Diagnostics service refused the identity.";
inline constexpr const char* kDiagnosticsRejected = "Diagnostics service rejected the batch.";
inline constexpr const char* kDiagnosticsUnavailable = "Diagnostics service unavailable.";
inline constexpr const char* kDiagnosticsBadToken = "Diagnostics identity is not a valid token.";

// The diagnostics endpoint the build was configured with ("" for none).
extern const char DIAGNOSTICS_ENDPOINT[];

// How long one diagnostics delivery may take in all.
inline constexpr TransferLimits DIAGNOSTICS_LIMITS = {10000, 1, 10, 20000};

// A transport that POSTs each batch as JSON to `endpoint` + action, with
// the token only in an "Authorization: Bearer" header. HTTPS only, no
// redirects. 401/403 raise PermissionError, other refusals ValueError,
// anything passing (network, 5xx) OsError.
journal::Transport https_transport(const std::string& endpoint, const TransferLimits& limits = DIAGNOSTICS_LIMITS);

// The transport of this build, or nothing when it sets no endpoint.
std::optional<journal::Transport> diagnostics_transport();

}  // namespace corv::updates

// The release feed: where the feed of each build target lies, the size
// limits of compiled releases, and the validation of a feed document
// (`ReleaseManifest`).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "updates/fetch/fetch.h"

namespace corv::updates {

// The build targets, in this order.
inline constexpr std::array<const char*, 3> TARGETS = {"windows-x64", "macos-arm64", "macos-x64"};

// The HTTPS folder of the feeds on the update server, ending in
// "/downloads/corvelle-native/"; set when the build is configured.
extern const char BASE[];

inline constexpr std::int64_t MAX_ARCHIVE = 268435456;    // 256 MiB
inline constexpr std::int64_t MAX_EXPANDED = 1073741824;  // 1 GiB
inline constexpr std::size_t MAX_FEED = 16384;

inline constexpr const char* kUnsupportedPlatform = "Unsupported compiled platform.";
inline constexpr const char* kInvalidManifest = "Invalid compiled release manifest.";
inline constexpr const char* kWrongPlatformOrFormat = "Wrong compiled platform or format.";
inline constexpr const char* kUnexpectedUrl = "Unexpected compiled download URL.";
inline constexpr const char* kInvalidChecksum = "Invalid compiled checksum.";
inline constexpr const char* kInvalidSize = "Invalid compiled size.";
// The reader's text for update data that is not a JSON document.
inline constexpr const char* kNotJson = "Update data is not valid JSON.";

// A feed document that passed every rule. Its "app" and "format" admit one
// value each, so only the members that vary are kept.
struct ReleaseManifest {
  std::string target;
  std::string version;  // as the feed writes it: "01.20.0" stays so
  std::string url;
  std::string sha256;     // 64 lower-case hex digits
  std::int64_t size = 0;  // 1 to MAX_ARCHIVE
  friend bool operator==(const ReleaseManifest&, const ReleaseManifest&) = default;
};

// The build target of this build (the build identity's TARGET).
std::string profile();

// BASE + target + "/latest.json"; ValueError(kUnsupportedPlatform) for a
// target outside TARGETS. `base` replaces BASE (tests serve their own).
std::string feed(const std::string& target, const std::string& base = BASE);

// The rules alone: the manifest `value` holds for `target`, whatever its
// version. Throws the ValueError of the first broken rule.
ReleaseManifest read_native_manifest(const Json& value, const std::string& target, const std::string& base = BASE);

// The manifest `value` holds when it is valid for `target` and names a
// release newer than `current`; nothing when valid but not newer. Throws the
// ValueError of the first broken rule.
std::optional<ReleaseManifest> validate_native_manifest(const Json& value, const std::string& target,
                                                        const std::string& current = "0.0.0",
                                                        const std::string& base = BASE);

// A manifest kept since it was read, put to the same rules again: it may
// have been read for another target or server, or have been built by hand.
std::optional<ReleaseManifest> validate_native_manifest(const ReleaseManifest& manifest, const std::string& target,
                                                        const std::string& current = "0.0.0",
                                                        const std::string& base = BASE);

// The feed document of `manifest`: its seven members in the feed's order.
Json manifest_json(const ReleaseManifest& manifest);

// Fetches the feed of `target` (at most MAX_FEED bytes) and validates it.
// Every error of feed, fetch, the JSON reader and validation passes through.
// `cancelled` is fetch's: true abandons the request with an OsError.
std::optional<ReleaseManifest> check_native_update(const std::string& target, const std::string& current,
                                                   const std::string& base = BASE,
                                                   const TransferLimits& limits = TransferLimits{},
                                                   const std::function<bool()>& cancelled = {});

// The JSON reader of update data: ValueError(kNotJson) when `bytes` do not
// hold one JSON document.
Json read_update_json(std::string_view bytes);

}  // namespace corv::updates

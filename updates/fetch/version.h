// Release versions: "x.y.z", three groups of one to four decimal digits.
// Releases are ordered by their number triples, never as texts, and
// "newer" always means strictly greater.
#pragma once

#include <compare>
#include <string>
#include <string_view>

#include "core/json.h"

namespace corv::updates {

inline constexpr const char* kInvalidReleaseVersion = "Invalid release version.";

struct ReleaseVersion {
  int major = 0;
  int minor = 0;
  int patch = 0;
  auto operator<=>(const ReleaseVersion&) const = default;
};

// Throws ValueError(kInvalidReleaseVersion) unless the whole text is a
// release version; leading zeros carry no weight.
ReleaseVersion version(std::string_view value);
inline ReleaseVersion version(const char* value) { return version(std::string_view(value)); }
inline ReleaseVersion version(const std::string& value) { return version(std::string_view(value)); }

// The same for a stored value: anything but a text is refused alike.
ReleaseVersion version(const Json& value);

}  // namespace corv::updates

// The one JSON codec of the program: every settings file, the run log and the
// clipboard copy are written in exactly this form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace corv::settings {

using Json = nlohmann::ordered_json;

// One line, ", " and ": " separators, pure ASCII with lower-case \uXXXX
// escapes (surrogate pairs above U+FFFF), integers apart from floats, floats
// in shortest round-trip form ("3.0", "0.5", "1e-05", "1e+16").
std::string write_json(const Json& value);

// The lenient reader of settings files: a leading UTF-8 byte-order mark is
// skipped, UTF-16 and UTF-32 are recognised from their first bytes, NaN and
// +/-Infinity are numbers, the last of two equal keys counts, nesting depth
// is bounded. Nothing on any fault.
std::optional<Json> read_json(std::string_view bytes);

}  // namespace corv::settings

// The one JSON codec of the program: every settings file, the run log and the
// clipboard copy are written in exactly this form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace corv {

using Json = nlohmann::ordered_json;

// One line, ", " and ": " separators, pure ASCII with lower-case \uXXXX
// escapes (surrogate pairs above U+FFFF), integers apart from floats, floats
// in shortest round-trip form ("3.0", "0.5", "1e-05", "1e+16").
// Throws ValueError(kJsonBadText) for a text that is not valid UTF-8 and
// TypeError for a binary value.
std::string write_json(const Json& value);

inline constexpr const char* kJsonBadText = "Text is not valid UTF-8.";
inline constexpr const char* kJsonBadValue = "Value cannot be stored as JSON.";

// Deeper documents are refused; no settings file nests beyond a few levels.
inline constexpr int kJsonMaxDepth = 512;

// The lenient reader of settings files: a leading UTF-8 byte-order mark is
// skipped, UTF-16 and UTF-32 are recognised from their first bytes, NaN and
// +/-Infinity are numbers, the last of two equal keys counts, nesting depth
// is bounded. Nothing on any fault.
std::optional<Json> read_json(std::string_view bytes);

// The strict reader: the bytes must be UTF-8 text, with no byte-order mark
// and no other encoding; otherwise as read_json.
std::optional<Json> read_json_utf8(std::string_view bytes);

// A decimal number in the JSON grammar (sign, digits, fraction, exponent) as
// a double; values beyond the range read as +/-infinity or zero.
double parse_decimal(std::string_view text);

}  // namespace corv

// The text and number readers that every validator shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/json.h"

namespace corv::settings {

inline constexpr const char* kNotANumber = "Enter a number, such as 3 or 12.5.";
inline constexpr const char* kNotTextOrNumber = "Expected a number or a text.";

// Unicode white space: 9-13, 28-32, U+0085, U+00A0, U+1680, U+2000-U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_space(char32_t cp);

// `text` without white space at either end. Invalid UTF-8 is left as it is.
std::string_view strip_space(std::string_view text);

// Code points in UTF-8 text (each invalid byte counts as one).
std::size_t code_points(std::string_view text);

// A decimal floating-point number with white space around it: sign, digits
// with an optional point and fraction, optional exponent, or inf, infinity
// and nan in any case with an optional sign. Beyond the range it reads as
// infinity. Throws ValueError(kNotANumber) for anything else.
double parse_float_text(std::string_view text);

// A decimal whole number with white space around it and an optional sign;
// digits only. Values beyond 64 bits saturate, so a long run of digits
// fails a later range check rather than this reader. Throws
// ValueError(kNotANumber).
std::int64_t parse_int_text(std::string_view text);

// A value that arrives as a text (entry fields) or as a number (files).
using LimitValue = Json;

// A number as its floating-point value, a text through parse_float_text;
// any other kind (null, boolean, list, object) throws
// TypeError(kNotTextOrNumber).
double to_float(const LimitValue& value);

// The text form of a stored value: a string as it stands, a whole number in
// decimal, a float as written in files, true/false as True/False and null
// as None; lists and objects in their written JSON form.
std::string text_form(const Json& value);

}  // namespace corv::settings

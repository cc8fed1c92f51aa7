// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
// Every module that takes text apart (typing, the JSON writer, the settings
// readers, archive names) decodes it here, so they all agree on what is valid.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corv {

// Decodes the sequence at `i`: on success stores it in `cp`, moves `i` past
// it and returns true; on a malformed sequence returns false and leaves `i`.
bool next_code_point(std::string_view text, std::size_t& i, char32_t& cp);

bool valid_utf8(std::string_view text);

// Nothing when the text is not valid UTF-8.
std::optional<std::u32string> utf8_code_points(std::string_view text);

void append_utf8(std::string& out, char32_t cp);

// The text with every malformed sequence replaced by U+FFFD, one for each
// maximal ill-formed subpart (the practice Unicode recommends), so that
// what was valid around a damaged byte survives unchanged.
std::string utf8_replacing_invalid(std::string_view text);

// One unit below U+10000, else the surrogate pair.
std::u16string utf16_units(char32_t cp);

}  // namespace corv

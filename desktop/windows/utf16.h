// UTF-8 <-> UTF-16 for the wide-character calls of the Windows adapter.
#pragma once

#include <string>
#include <string_view>

#include "core/utf8.h"

namespace corv::desktop::windows {

// Throws std::invalid_argument for bytes that are not UTF-8: these take only
// text already known to be valid (typed text is refused before, as a
// ValueError of the adapter's contract).
std::u32string utf8_to_code_points(std::string_view text);

std::u16string utf8_to_utf16(std::string_view text);

// Units that do not form a character (a lone surrogate, as a title cut short
// between the halves of a pair leaves) become U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);

}  // namespace corv::desktop::windows

// Unicode full case folding (the C and F mappings of the Unicode case
// folding data, as utf8proc carries them), as a case-insensitive file system
// compares names: "Readme" and "README" fold alike, and so do "ß" and "ss".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/utf8.h"

namespace corv::updates {

// The folded form of UTF-8 text, or nothing when the text is not UTF-8.
std::optional<std::string> casefold(std::string_view utf8);

// Whether names are well-formed UTF-8 is the shared strict test.
using corv::valid_utf8;

}  // namespace corv::updates

#include "journal/codes.h"

#include <algorithm>

namespace corv::journal {

namespace {

// The fragments are lower-case ASCII, so folding ASCII letters of the text is
// all a match can depend on; other bytes are compared as they are.
char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool contains_folded(std::string_view text, std::string_view fragment) {
  auto it = std::search(text.begin(), text.end(), fragment.begin(), fragment.end(),
                        [](char a, char b) { return fold(a) == b; });
  return it != text.end() || fragment.empty();
}

}  // namespace

std::string_view diagnostic_code(std::string_view message) noexcept {
  if (message.empty()) return CODE_NONE;
  for (const auto& [fragment, code] : DIAGNOSTIC_CODES) {
    if (contains_folded(message, fragment)) return code;
  }
  return CODE_OTHER;
}

}  // namespace corv::journal

#include "desktop/windows/utf16.h"

#include <stdexcept>

namespace corv::desktop::windows {

std::u32string utf8_to_code_points(std::string_view text) {
  std::optional<std::u32string> points = utf8_code_points(text);
  if (!points) throw std::invalid_argument("text is not UTF-8");
  return std::move(*points);
}

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  for (char32_t c : utf8_to_code_points(text)) out += utf16_units(c);
  return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      append_utf8(out, 0xFFFD);
    } else {
      append_utf8(out, u);
    }
  }
  return out;
}

}  // namespace corv::desktop::windows

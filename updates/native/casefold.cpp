#include "updates/native/casefold.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace corv::updates {

namespace {

struct Fold {
  std::uint32_t from;
  std::uint32_t to[3];
};

constexpr Fold kFolds[] = {
#include "updates/native/casefold_data.inc"
};

// Decodes one code point at `pos`; false for malformed input.
bool next_code_point(std::string_view s, std::size_t& pos, std::uint32_t& cp) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b = byte(pos);
  int extra;
  std::uint32_t min;
  if (b < 0x80) {
    cp = b;
    ++pos;
    return true;
  } else if ((b & 0xE0) == 0xC0) {
    cp = b & 0x1F, extra = 1, min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    cp = b & 0x0F, extra = 2, min = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    cp = b & 0x07, extra = 3, min = 0x10000;
  } else {
    return false;
  }
  if (pos + static_cast<std::size_t>(extra) >= s.size()) return false;
  for (int i = 1; i <= extra; ++i) {
    unsigned char c = byte(pos + static_cast<std::size_t>(i));
    if ((c & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (c & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return false;
  pos += static_cast<std::size_t>(extra) + 1;
  return true;
}

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

bool valid_utf8(std::string_view text) {
  std::uint32_t cp;
  for (std::size_t pos = 0; pos < text.size();) {
    if (!next_code_point(text, pos, cp)) return false;
  }
  return true;
}

std::optional<std::string> casefold(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::uint32_t cp;
  for (std::size_t pos = 0; pos < utf8.size();) {
    if (!next_code_point(utf8, pos, cp)) return std::nullopt;
    auto it = std::lower_bound(std::begin(kFolds), std::end(kFolds), cp,
                               [](const Fold& f, std::uint32_t v) { return f.from < v; });
    if (it != std::end(kFolds) && it->from == cp) {
      for (std::uint32_t t : it->to) {
        if (t != 0) append_utf8(out, t);
      }
    } else {
      append_utf8(out, cp);
    }
  }
  return out;
}

}  // namespace corv::updates

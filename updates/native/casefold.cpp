#include "updates/native/casefold.h"

#include "core/utf8.h"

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

}  // namespace

std::optional<std::string> casefold(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  char32_t cp;
  for (std::size_t pos = 0; pos < utf8.size();) {
    if (!next_code_point(utf8, pos, cp)) return std::nullopt;
    auto it = std::lower_bound(std::begin(kFolds), std::end(kFolds), cp,
                               [](const Fold& f, char32_t v) { return f.from < v; });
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

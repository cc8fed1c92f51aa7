#include "updates/native/casefold.h"

#include <utf8proc.h>

#include <array>
#include <stdexcept>

#include "core/utf8.h"

namespace corv::updates {

std::optional<std::string> casefold(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  // Full folding maps one code point to at most three.
  std::array<utf8proc_int32_t, 4> folded{};
  char32_t cp;
  for (std::size_t pos = 0; pos < utf8.size();) {
    // The strict decoder decides what is UTF-8, as it does for every other
    // reader of names; the library only folds the code points it yields.
    if (!next_code_point(utf8, pos, cp)) return std::nullopt;
    int boundclass = 0;
    // Only the folding option: no normalisation, so a name folds exactly as
    // the case folding table says and nothing else is merged.
    const utf8proc_ssize_t n =
        utf8proc_decompose_char(static_cast<utf8proc_int32_t>(cp), folded.data(),
                                static_cast<utf8proc_ssize_t>(folded.size()), UTF8PROC_CASEFOLD, &boundclass);
    if (n < 1 || n > static_cast<utf8proc_ssize_t>(folded.size())) {
      throw std::logic_error("case folding failed for a decoded code point");
    }
    for (utf8proc_ssize_t i = 0; i < n; ++i) {
      append_utf8(out, static_cast<char32_t>(folded[static_cast<std::size_t>(i)]));
    }
  }
  return out;
}

}  // namespace corv::updates

// The redirect rule, asked for every Location the update server answers
// with: the first line is the URL asked for, the second the server's
// target. A followed redirect is HTTPS on exactly the origin asked for.
#include <cstring>

#include "core/errors.h"
#include "fuzz/fuzz_support.h"
#include "updates/fetch/fetch.h"

namespace {

bool ascii_https(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  if (url.size() < scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != scheme[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corv::updates;
  const std::string_view text = corv::fuzz::input(data, size);
  const std::size_t line = text.find('\n');
  if (line == std::string_view::npos) return 0;
  const std::string asked(text.substr(0, line));
  const std::string location(text.substr(line + 1));
  std::string followed;
  try {
    followed = SameOrigin::redirect_request(asked, location);
  } catch (const corv::ValueError& error) {
    CORV_FUZZ_CHECK(
        std::strcmp(error.what(), kNeedHttpsUrl) == 0 || std::strcmp(error.what(), kCrossOriginRedirect) == 0,
        error.what());
    return 0;
  }
  CORV_FUZZ_CHECK(origin(followed) == origin(asked), followed);
  CORV_FUZZ_CHECK(ascii_https(followed), followed);
  return 0;
}

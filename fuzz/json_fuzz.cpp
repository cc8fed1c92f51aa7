// The JSON reader of every settings file and the run log. Whatever it
// accepts, the writer must write, and what the writer writes must read back
// to the same document: a file that loads is a file that saves.
#include <nlohmann/json.hpp>

#include "core/json.h"
#include "fuzz/fuzz_support.h"

namespace {

void round_trip(const corv::Json& value) {
  // Every value the reader makes holds valid text and no binary member.
  const std::string written = corv::write_json(value);
  const auto again = corv::read_json_utf8(written);
  CORV_FUZZ_CHECK(again.has_value(), written);
  // Compared as written text: NaN is never equal to itself as a value.
  CORV_FUZZ_CHECK(corv::write_json(*again) == written, written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = corv::fuzz::input(data, size);
  const auto lenient = corv::read_json(bytes);
  if (lenient) round_trip(*lenient);
  const auto strict = corv::read_json_utf8(bytes);
  if (strict) {
    round_trip(*strict);
    // Plain UTF-8 reads alike whichever reader takes it.
    CORV_FUZZ_CHECK(lenient.has_value() && corv::write_json(*lenient) == corv::write_json(*strict), "");
  }
  return 0;
}

#include "updates/fetch/version.h"

#include <nlohmann/json.hpp>

#include "core/errors.h"

namespace corv::updates {

namespace {

// Reads one group of 1 to 4 digits starting at `pos`, leaving `pos` after it.
bool read_group(std::string_view text, std::size_t& pos, int& out) {
  std::size_t start = pos;
  int value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 4) {
    value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  out = value;
  return pos > start;
}

}  // namespace

ReleaseVersion version(std::string_view value) {
  ReleaseVersion v;
  std::size_t pos = 0;
  bool ok = read_group(value, pos, v.major) && pos < value.size() && value[pos++] == '.' &&
            read_group(value, pos, v.minor) && pos < value.size() && value[pos++] == '.' &&
            read_group(value, pos, v.patch) && pos == value.size();
  if (!ok) throw ValueError(kInvalidReleaseVersion);
  return v;
}

ReleaseVersion version(const Json& value) {
  if (!value.is_string()) throw ValueError(kInvalidReleaseVersion);
  return version(std::string_view(value.get_ref<const std::string&>()));
}

}  // namespace corv::updates

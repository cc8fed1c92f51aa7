// Settings-file helpers for the settings tests; the scratch folder and the
// plain file helpers are testkit/temp_folder.h.
#pragma once

#include <cstddef>
#include <string>

namespace corv::settings::testing {

// A JSON document padded with blanks to exactly `size` bytes.
inline std::string padded(const std::string& json, std::size_t size) {
  return json + std::string(size - json.size(), ' ');
}

}  // namespace corv::settings::testing

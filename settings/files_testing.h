// Settings-file helpers for the settings tests; the scratch folder and the
// plain file helpers are testkit/temp_folder.h.
#pragma once

#include <cstddef>
#include <string>

namespace corv::settings::testing {

// The preferences file as the defaults write it.
inline const std::string kDefaultPreferencesFile =
    R"({"version": 1, "settings": {"rate": "3", "seconds": "20", "confirm_enter": true, "until_success": false, )"
    R"("auto_enabled": false, "retry_enabled": false, "store_name": "S", "close_escape": false}})";

// A JSON document padded with blanks to exactly `size` bytes.
inline std::string padded(const std::string& json, std::size_t size) {
  return json + std::string(size - json.size(), ' ');
}

}  // namespace corv::settings::testing

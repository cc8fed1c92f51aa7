// The clicker options: "Corvelle Preferences.json".
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/json.h"
#include "settings/text.h"

namespace corv::settings {

inline constexpr const char* kInvalidPreferenceFields = "Invalid preference fields.";
inline constexpr const char* kInvalidPreferenceSwitch = "Invalid preference switch.";
inline constexpr const char* kInvalidStoreName = "Invalid store name.";
inline constexpr const char* kPreferencesTooLarge = "Preferences too large.";
inline constexpr std::size_t kPreferencesCap = 4096;

// One row of the defaults table: a text default ("rate", "seconds",
// "store_name") or a switch default.
struct PreferenceDefault {
  std::string_view key;
  bool is_text;
  std::string_view text;
  bool flag;
  Json value() const { return is_text ? Json(std::string(text)) : Json(flag); }
};

// Its order is the order of the window's variables and of the file.
inline constexpr std::array<PreferenceDefault, 8> PREFERENCE_DEFAULTS{{
    {"rate", true, "3", false},
    {"seconds", true, "20", false},
    {"confirm_enter", false, {}, true},
    {"until_success", false, {}, false},
    {"auto_enabled", false, {}, false},
    {"retry_enabled", false, {}, false},
    {"store_name", true, "S", false},
    {"close_escape", false, {}, false},
}};

// The defaults as an ordered mapping.
Json preference_defaults();

struct Preferences {
  LimitValue rate = "3";  // a text or a number, kept in the form given
  LimitValue seconds = "20";
  bool confirm_enter = true;
  bool until_success = false;
  bool auto_enabled = false;
  bool retry_enabled = false;
  std::string store_name = "S";  // as typed, white space included
  bool close_escape = false;
  // The eight keys, in the order validate_preferences was given them.
  std::array<std::string, 8> order{"rate",         "seconds",       "confirm_enter", "until_success",
                                   "auto_enabled", "retry_enabled", "store_name",    "close_escape"};

  Json to_json() const;
  friend bool operator==(const Preferences&, const Preferences&) = default;
};

// Throws ValueError (the texts above, or those of limits and name_text) or
// TypeError (a rate or time limit that is neither text nor number).
Preferences validate_preferences(const Json& values);

// Never fails: any fault gives the defaults.
Preferences read_preferences(const std::filesystem::path& path);
// Nothing when the file is missing or faulty.
std::optional<Preferences> load_preferences(const std::filesystem::path& path);

// Throws ValueError, TypeError or OsError; the file is then untouched.
void write_preferences(const std::filesystem::path& path, const Json& values);

}  // namespace corv::settings

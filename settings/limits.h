// The shared validators of the double-click rate, the time limit and the
// store name.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "settings/text.h"

namespace corv::settings {

inline constexpr const char* kRateRange = "Use a rate of 1–20 double-click attempts per second.";
inline constexpr const char* kTimeLimitRange = "Use a time limit of 1–120 seconds.";
inline constexpr const char* kStoreNameInvalid = "Enter a store name with 1–40 visible characters.";

// (rate, seconds) as numbers, both converted before either range test.
// Throws ValueError (conversion or range) or TypeError (neither text nor
// number).
std::pair<double, double> limits(const LimitValue& rate, const LimitValue& seconds);

// The store name trimmed of white space; 1 to 40 code points, none below 32
// or equal to 127. Throws ValueError(kStoreNameInvalid).
std::string name_text(std::string_view value);
inline std::string name_text(const char* value) { return name_text(std::string_view(value)); }
inline std::string name_text(const std::string& value) { return name_text(std::string_view(value)); }
// Any other value is taken in its text form (123 gives "123").
std::string name_text(const Json& value);

}  // namespace corv::settings

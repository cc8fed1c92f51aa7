// Which inputs the chosen options use. A speed range replaces the fixed
// speed, keeping on trying replaces the time limit, the store name matters
// only while it is typed, and the break inputs only while breaks are on.
// The rule is pure; `refresh_dependent_controls` applies it to the window.
#pragma once

#include <array>
#include <string_view>

namespace corv::app::pages {

// The five switches the rule reads.
struct Switches {
  bool vary_speed = false;     // "Vary normal speed within a range"
  bool until_success = false;  // "Keep trying until store setup opens"
  bool type_name = false;      // "Type my store name and confirm"
  bool breaks = false;         // "Enable scheduled breaks"
  bool slow_breaks = false;    // "Keep trying slowly during breaks"
};

// The inputs, in the order a refresh sets them: the fixed speed and the time
// limit of the Clicker page, the store name, then the Pacing page's entries
// by their field names.
inline constexpr std::string_view kFixedRateInput = "fixed_rate";
inline constexpr std::string_view kTimeLimitInput = "time_limit";
inline constexpr std::string_view kStoreNameInput = "store_name";
inline constexpr std::array<std::string_view, 11> kDependentInputs{
    kFixedRateInput, kTimeLimitInput, kStoreNameInput, "rate_min",    "rate_max", "rate_interval",
    "click_min",     "click_max",     "seconds_min",   "seconds_max", "slow_rate"};

// Whether `input` may be edited under the switches. The break speed needs
// breaks and slow attempts both; a name the rule does not know is one of
// the break inputs.
bool input_enabled(std::string_view input, const Switches& switches);

}  // namespace corv::app::pages

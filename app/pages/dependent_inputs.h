// Which inputs the chosen options use. A speed range replaces the fixed
// speed, keeping on trying replaces the time limit, the store name matters
// only while it is typed, and the break inputs only while breaks are on.
// The rule is pure; `refresh_dependent_controls` applies it to the window.
#pragma once

#include <array>

#include "settings/break_config.h"

namespace corv::app::pages {

// The five switches the rule reads.
struct Switches {
  bool vary_speed = false;     // "Vary normal speed within a range"
  bool until_success = false;  // "Keep trying until store setup opens"
  bool type_name = false;      // "Type my store name and confirm"
  bool breaks = false;         // "Enable scheduled breaks"
  bool slow_breaks = false;    // "Keep trying slowly during breaks"
};

// The inputs outside the Pacing page, in the order a refresh sets them
// before the Pacing page's entries: the fixed speed and the time limit of
// the Clicker page, and the store name.
enum class PageInput { fixed_rate, time_limit, store_name };
inline constexpr std::array<PageInput, 3> kPageInputs{PageInput::fixed_rate, PageInput::time_limit,
                                                      PageInput::store_name};

// Whether an input may be edited under the switches. The break speed needs
// breaks and slow attempts both.
bool input_enabled(PageInput input, const Switches& switches);
bool input_enabled(settings::PacingEntry input, const Switches& switches);

}  // namespace corv::app::pages

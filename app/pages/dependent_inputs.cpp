#include "app/pages/dependent_inputs.h"

#include "app/corv_app.h"
#include "app/pages/page_builders.h"
#include "core/errors.h"

namespace corv::app::pages {

bool input_enabled(std::string_view input, const Switches& switches) {
  if (input == kFixedRateInput) return !switches.vary_speed;
  if (input == kTimeLimitInput) return !switches.until_success;
  if (input == kStoreNameInput) return switches.type_name;
  if (input == "rate_min" || input == "rate_max" || input == "rate_interval") return switches.vary_speed;
  if (input == "slow_rate") return switches.breaks && switches.slow_breaks;
  return switches.breaks;
}

void refresh_dependent_controls(CorvApp& app) {
  const Switches switches{app.settings_control().vary_enabled().get(), app.clicker_page().until_success.get(),
                          app.store_name_page().auto_enabled.get(), app.settings_control().break_enabled().get(),
                          app.settings_control().slow_enabled().get()};
  // Every control is set on every pass, changed or not.
  app.set_state(app.clicker_page().fixed_rate_input, input_enabled(kFixedRateInput, switches));
  app.set_state(app.clicker_page().time_limit_input, input_enabled(kTimeLimitInput, switches));
  app.set_state(app.store_name_page().store_name_input, input_enabled(kStoreNameInput, switches));
  for (const NamedWidget& input : app.settings_control().pacing_inputs())
    app.set_state(input.path, input_enabled(input.name, switches));
}

void refresh_setup_summary(CorvApp& app) {
  // The traces and the capture refresh may run before the last of the pages
  // (the run bar) exists; there is nothing to set then.
  if (!app.window() || app.clicker_page().start_button.empty()) return;
  try {
    refresh_dependent_controls(app);
  } catch (const TkError&) {
    // A control already destroyed while the window closes, or a switch that
    // Tcl code set to a non-boolean: the next pass sets the states again.
  }
}

}  // namespace corv::app::pages

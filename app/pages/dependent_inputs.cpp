#include "app/pages/dependent_inputs.h"

#include "app/corv_app.h"
#include "app/pages/page_builders.h"
#include "core/errors.h"

namespace corv::app::pages {

bool input_enabled(PageInput input, const Switches& switches) {
  switch (input) {
    case PageInput::fixed_rate: return !switches.vary_speed;
    case PageInput::time_limit: return !switches.until_success;
    case PageInput::store_name: return switches.type_name;
  }
  return true;
}

bool input_enabled(settings::PacingEntry input, const Switches& switches) {
  using settings::PacingEntry;
  switch (input) {
    case PacingEntry::rate_min:
    case PacingEntry::rate_max:
    case PacingEntry::rate_interval: return switches.vary_speed;
    case PacingEntry::slow_rate: return switches.breaks && switches.slow_breaks;
    case PacingEntry::click_min:
    case PacingEntry::click_max:
    case PacingEntry::seconds_min:
    case PacingEntry::seconds_max: return switches.breaks;
  }
  return switches.breaks;
}

void refresh_dependent_controls(CorvApp& app) {
  using settings::PacingSwitch;
  SettingsControl& pacing = app.settings_control();
  const Switches switches{pacing.switch_var(PacingSwitch::vary).get(), app.clicker_page().until_success.get(),
                          app.store_name_page().auto_enabled.get(), pacing.switch_var(PacingSwitch::breaks).get(),
                          pacing.switch_var(PacingSwitch::slow).get()};
  // Every control is set on every pass, changed or not.
  app.set_state(app.clicker_page().fixed_rate_input, input_enabled(PageInput::fixed_rate, switches));
  app.set_state(app.clicker_page().time_limit_input, input_enabled(PageInput::time_limit, switches));
  app.set_state(app.store_name_page().store_name_input, input_enabled(PageInput::store_name, switches));
  for (const KeyedWidget<settings::PacingEntry>& input : pacing.pacing_inputs())
    app.set_state(input.path, input_enabled(input.key, switches));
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

#include "settings/autosave.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "settings/preferences.h"
#include "settings/text.h"

namespace corv::settings {

BreakConfig read_break_settings(SettingsForm& form) {
  BreakConfig c;
  try {
    c.enabled = form.pacing_switch(PacingSwitch::breaks);
    c.slow_enabled = form.pacing_switch(PacingSwitch::slow);
    c.vary_enabled = form.pacing_switch(PacingSwitch::vary);
    c.click_min = parse_int_text(form.pacing_text(PacingEntry::click_min));
    c.click_max = parse_int_text(form.pacing_text(PacingEntry::click_max));
    c.seconds_min = parse_int_text(form.pacing_text(PacingEntry::seconds_min));
    c.seconds_max = parse_int_text(form.pacing_text(PacingEntry::seconds_max));
    c.slow_rate = Number(parse_float_text(form.pacing_text(PacingEntry::slow_rate)));
    c.rate_min = Number(parse_float_text(form.pacing_text(PacingEntry::rate_min)));
    c.rate_max = Number(parse_float_text(form.pacing_text(PacingEntry::rate_max)));
    c.rate_interval = Number(parse_float_text(form.pacing_text(PacingEntry::rate_interval)));
  } catch (const ValueError&) {
    throw ValueError(kPacingNotNumbers);
  }
  c.validate();
  return c;
}

SettingsSaver::SettingsSaver(SettingsForm& form, Scheduler& scheduler, std::filesystem::path preferences_path,
                             std::filesystem::path break_settings_path)
    : form_(form),
      scheduler_(scheduler),
      preferences_path_(std::move(preferences_path)),
      break_settings_path_(std::move(break_settings_path)) {}

void SettingsSaver::save_break_settings() {
  try {
    write_break_config(break_settings_path_, read_break_settings(form_));
    break_hint_failed_ = false;
    form_.set_break_hint(kBreakHintSaved);
  } catch (const ValueError& e) {
    break_hint_failed_ = true;
    form_.set_break_hint(std::string(kNotSaved) + e.what());
  } catch (const OsError& e) {
    break_hint_failed_ = true;
    form_.set_break_hint(std::string(kNotSaved) + e.what());
  }
}

namespace {

// Runs one step; a failure of the four reported kinds becomes prefix + text.
template <class Step>
void run_step(SaveOutcome& outcome, std::vector<std::string>& failures, SettingsStep which, const char* prefix,
              Step step) {
  std::optional<std::string> failure;
  try {
    step();
  } catch (const ValueError& e) {
    failure = e.what();
  } catch (const OsError& e) {
    failure = e.what();
  } catch (const TypeError& e) {
    failure = e.what();
  } catch (const TkError& e) {
    failure = e.what();
  }
  if (!failure) return;
  outcome.failed.push_back(which);
  failures.push_back(prefix + *failure);
}

}  // namespace

SaveOutcome SettingsSaver::save_settings() {
  if (save_timer_) {
    scheduler_.cancel(*save_timer_);
    save_timer_.reset();
  }
  SaveOutcome outcome;
  std::vector<std::string> failures;
  run_step(outcome, failures, SettingsStep::clicker, kClickerPrefix,
           [&] { write_preferences(preferences_path_, form_.preference_values()); });
  run_step(outcome, failures, SettingsStep::pacing, kPacingPrefix,
           [&] { write_break_config(break_settings_path_, read_break_settings(form_)); });
  // Once the pacing is written after all, an older failure of the button
  // would say the opposite of the line below it.
  if (break_hint_failed_ &&
      std::find(outcome.failed.begin(), outcome.failed.end(), SettingsStep::pacing) == outcome.failed.end()) {
    break_hint_failed_ = false;
    form_.set_break_hint(kBreakHintSaved);
  }
  if (form_.has_loop_settings()) {
    run_step(outcome, failures, SettingsStep::relisting, kRelistingPrefix, [&] { form_.save_loop_settings(); });
  }
  if (failures.empty()) {
    outcome.text = kSettingsHintSaved;
  } else {
    outcome.text = kNotSaved;
    for (std::size_t i = 0; i < failures.size(); ++i) {
      if (i) outcome.text += "; ";
      outcome.text += failures[i];
    }
  }
  form_.set_settings_hint(outcome.text);
  return outcome;
}

void SettingsSaver::schedule_settings_save() {
  if (save_timer_) scheduler_.cancel(*save_timer_);
  form_.set_settings_hint(kSettingsHintChanged);
  save_timer_ = scheduler_.after(kSettingsSaveDelayMs, [this] { save_settings(); });
}

}  // namespace corv::settings

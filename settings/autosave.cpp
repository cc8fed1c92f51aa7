#include "settings/autosave.h"

#include <utility>
#include <vector>

#include "core/errors.h"
#include "settings/preferences.h"
#include "settings/text.h"

namespace corv::settings {

BreakConfig read_break_settings(SettingsForm& form) {
  BreakConfig c;
  try {
    c.enabled = form.pacing_switch("break_enabled");
    c.slow_enabled = form.pacing_switch("slow_enabled");
    c.vary_enabled = form.pacing_switch("vary_enabled");
    c.click_min = parse_int_text(form.pacing_text("click_min"));
    c.click_max = parse_int_text(form.pacing_text("click_max"));
    c.seconds_min = parse_int_text(form.pacing_text("seconds_min"));
    c.seconds_max = parse_int_text(form.pacing_text("seconds_max"));
    c.slow_rate = parse_float_text(form.pacing_text("slow_rate"));
    c.rate_min = parse_float_text(form.pacing_text("rate_min"));
    c.rate_max = parse_float_text(form.pacing_text("rate_max"));
    c.rate_interval = parse_float_text(form.pacing_text("rate_interval"));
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
    form_.set_break_hint(kBreakHintSaved);
  } catch (const ValueError& e) {
    form_.set_break_hint(std::string(kNotSaved) + e.what());
  } catch (const OsError& e) {
    form_.set_break_hint(std::string(kNotSaved) + e.what());
  }
}

namespace {

// Runs one step; a failure of the four reported kinds becomes prefix + text.
template <class Step>
void run_step(std::vector<std::string>& failures, const char* prefix, Step step) {
  try {
    step();
  } catch (const ValueError& e) {
    failures.push_back(prefix + std::string(e.what()));
  } catch (const OsError& e) {
    failures.push_back(prefix + std::string(e.what()));
  } catch (const TypeError& e) {
    failures.push_back(prefix + std::string(e.what()));
  } catch (const TkError& e) {
    failures.push_back(prefix + std::string(e.what()));
  }
}

}  // namespace

void SettingsSaver::save_settings() {
  if (save_timer_) {
    scheduler_.cancel(*save_timer_);
    save_timer_.reset();
  }
  std::vector<std::string> failures;
  run_step(failures, kClickerPrefix, [&] { write_preferences(preferences_path_, form_.preference_values()); });
  run_step(failures, kPacingPrefix, [&] { write_break_config(break_settings_path_, read_break_settings(form_)); });
  if (form_.has_loop_settings()) run_step(failures, kRelistingPrefix, [&] { form_.save_loop_settings(); });
  if (failures.empty()) {
    form_.set_settings_hint(kSettingsHintSaved);
    return;
  }
  std::string text = kNotSaved;
  for (std::size_t i = 0; i < failures.size(); ++i) {
    if (i) text += "; ";
    text += failures[i];
  }
  form_.set_settings_hint(text);
}

void SettingsSaver::schedule_settings_save() {
  if (save_timer_) scheduler_.cancel(*save_timer_);
  form_.set_settings_hint(kSettingsHintChanged);
  save_timer_ = scheduler_.after(kSettingsSaveDelayMs, [this] { save_settings(); });
}

}  // namespace corv::settings

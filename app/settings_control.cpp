#include "app/settings_control.h"

#include "app/corv_app.h"
#include "core/errors.h"
#include "settings/files.h"
#include "settings/preferences.h"

namespace corv::app {

// The settings store's one-shot timers, on the application's scheduler.
class SettingsControl::Timers final : public settings::Scheduler {
 public:
  explicit Timers(CorvApp& app) : app_(app) {}
  Id after(int ms, std::function<void()> fn) override { return app_.after(ms, std::move(fn)); }
  void cancel(Id id) override {
    std::optional<TimerId> pending = id;
    app_.cancel(pending);
  }

 private:
  CorvApp& app_;
};

SettingsControl::Pacing::Pacing(const tk::Interp& root, const settings::BreakConfig& config)
    : break_hint(root, settings::kBreakHintInitial) {
  switches.reserve(settings::kPacingSwitchFields.size());
  entries.reserve(settings::kPacingEntryFields.size());
  for (settings::PacingSwitch which : settings::kPacingSwitchFields) {
    switches.emplace_back(root, settings::pacing_switch(config, which));
  }
  for (settings::PacingEntry which : settings::kPacingEntryFields) {
    entries.emplace_back(root, settings::pacing_text(config, which));
  }
}

SettingsControl::SettingsControl(CorvApp& app, const tk::Interp& root, const std::filesystem::path& settings_path)
    : app_(app),
      preferences_file_(sibling(settings_path, settings::kPreferencesFileName)),
      break_file_(sibling(settings_path, settings::kBreaksFileName)),
      pacing_(root, settings::read_break_config(break_file_)),
      settings_hint_(root, settings::kSettingsHintInitial),
      timers_(std::make_unique<Timers>(app)) {}

SettingsControl::~SettingsControl() = default;

void SettingsControl::attach() {
  saver_ = std::make_unique<settings::SettingsSaver>(*this, *timers_, preferences_file_, break_file_);
}

std::vector<const tk::Var*> SettingsControl::watched() const {
  std::vector<const tk::Var*> vars;
  for (const auto& [name, var] : preference_vars_) vars.push_back(var);
  for (const tk::BoolVar& var : pacing_.switches) vars.push_back(&var);
  for (const tk::StringVar& var : pacing_.entries) vars.push_back(&var);
  return vars;
}

void SettingsControl::watch(const std::function<void()>& changed) {
  for (auto& [name, var] : preference_vars_) var->trace_write(changed);
  for (tk::BoolVar& var : pacing_.switches) var.trace_write(changed);
  for (tk::StringVar& var : pacing_.entries) var.trace_write(changed);
}

void SettingsControl::watch_hints(const std::function<void()>& written) {
  settings_hint_.trace_write(written);
  pacing_.break_hint.trace_write(written);
}

void SettingsControl::schedule_settings_save() {
  if (saver_) saver_->schedule_settings_save();
}

settings::SaveOutcome SettingsControl::save_settings() {
  if (!saver_) return {};
  return saver_->save_settings();
}

std::optional<settings::SaveOutcome> SettingsControl::save_before_close() {
  settings::SaveOutcome outcome = save_settings();
  if (outcome.saved() || close_kept_open_) return std::nullopt;
  close_kept_open_ = true;
  return outcome;
}

settings::BreakConfig SettingsControl::read_break_settings() { return settings::read_break_settings(*this); }

void SettingsControl::save_break_settings() {
  if (saver_) saver_->save_break_settings();
}

std::optional<std::uint64_t> SettingsControl::save_timer() const {
  return saver_ ? saver_->save_timer() : std::nullopt;
}

bool SettingsControl::pacing_switch(settings::PacingSwitch which) { return pacing_.switches.at(index(which)).get(); }

std::string SettingsControl::pacing_text(settings::PacingEntry which) { return pacing_.entries.at(index(which)).get(); }

Json SettingsControl::preference_values() {
  Json values = Json::object();
  for (auto& [name, var] : preference_vars_) {
    // The table says which preferences are texts and which are switches.
    bool is_text = true;
    for (const settings::PreferenceDefault& row : settings::PREFERENCE_DEFAULTS) {
      if (row.key == name) is_text = row.is_text;
    }
    if (is_text) {
      values[name] = static_cast<tk::StringVar*>(var)->get();
    } else {
      values[name] = static_cast<tk::BoolVar*>(var)->get();
    }
  }
  return values;
}

bool SettingsControl::has_loop_settings() { return true; }

void SettingsControl::save_loop_settings() { app_.calibration().save_loop_settings(); }

void SettingsControl::set_break_hint(const std::string& text) { pacing_.break_hint.set(text); }

void SettingsControl::set_settings_hint(const std::string& text) {
  if (text == settings::kSettingsHintSaved) close_kept_open_ = false;
  settings_hint_.set(text);
  // The settings hint has its line on the Pacing page only; a failure also
  // goes to the status card, unless a run's status has the line.
  if (app_.session().active() || app_.run().counting_down()) return;
  if (text.starts_with(settings::kNotSaved)) {
    app_.hint().set(text);
    failure_shown_ = text;
  } else if (text == settings::kSettingsHintSaved && !failure_shown_.empty()) {
    if (app_.hint().get() == failure_shown_) app_.hint().set(text);
    failure_shown_.clear();
  }
}

}  // namespace corv::app

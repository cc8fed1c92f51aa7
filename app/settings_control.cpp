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
    : break_enabled(root, config.enabled),
      slow_enabled(root, config.slow_enabled),
      vary_enabled(root, config.vary_enabled),
      break_hint(root, settings::kBreakHintInitial) {
  pace_vars.emplace_back("slow_rate", tk::StringVar(root, config.slow_rate.text()));
  pace_vars.emplace_back("rate_min", tk::StringVar(root, config.rate_min.text()));
  pace_vars.emplace_back("rate_max", tk::StringVar(root, config.rate_max.text()));
  pace_vars.emplace_back("rate_interval", tk::StringVar(root, config.rate_interval.text()));
  break_vars.emplace_back("click_min", tk::StringVar(root, std::to_string(config.click_min)));
  break_vars.emplace_back("click_max", tk::StringVar(root, std::to_string(config.click_max)));
  break_vars.emplace_back("seconds_min", tk::StringVar(root, std::to_string(config.seconds_min)));
  break_vars.emplace_back("seconds_max", tk::StringVar(root, std::to_string(config.seconds_max)));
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

std::vector<tk::Var*> SettingsControl::watched() {
  std::vector<tk::Var*> vars;
  for (auto& [name, var] : preference_vars_) vars.push_back(var);
  vars.push_back(&pacing_.break_enabled);
  vars.push_back(&pacing_.slow_enabled);
  vars.push_back(&pacing_.vary_enabled);
  for (auto& [name, var] : pacing_.break_vars) vars.push_back(&var);
  for (auto& [name, var] : pacing_.pace_vars) vars.push_back(&var);
  return vars;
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

bool SettingsControl::pacing_switch(std::string_view name) {
  if (name == "break_enabled") return pacing_.break_enabled.get();
  if (name == "slow_enabled") return pacing_.slow_enabled.get();
  if (name == "vary_enabled") return pacing_.vary_enabled.get();
  throw std::logic_error("No pacing switch " + std::string(name));
}

std::string SettingsControl::pacing_text(std::string_view name) {
  for (auto* table : {&pacing_.pace_vars, &pacing_.break_vars}) {
    for (auto& [key, var] : *table) {
      if (key == name) return var.get();
    }
  }
  throw std::logic_error("No pacing field " + std::string(name));
}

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

// The window's side of the settings save: the pacing form read from the
// Pacing page, the "Save pacing settings" button and the debounced save that
// every watched variable schedules. The saving itself is the settings
// store's; this group hands it the window's values and timers.
//
// Uses: calibration (the relisting record is saved with the rest) and the
// status card; reads whether a run or countdown has the status line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/shell.h"
#include "core/json.h"
#include "settings/autosave.h"
#include "settings/break_config.h"
#include "tk/interp.h"
#include "tk/var.h"

namespace corv::app {

class CorvApp;

// An ordered table of named Tk variables.
template <class V>
using VarTable = std::vector<std::pair<std::string, V>>;

class SettingsControl final : public settings::SettingsForm {
 public:
  // Its two files live beside the shortcut settings file; the Pacing
  // page's variables start with what the pacing file holds.
  SettingsControl(CorvApp& app, const tk::Interp& root, const std::filesystem::path& settings_path);
  ~SettingsControl() override;

  // The preferences file and the pacing file.
  const std::filesystem::path& preferences_file() const { return preferences_file_; }
  const std::filesystem::path& break_file() const { return break_file_; }

  // Made once the window's variables exist; until then nothing is saved.
  void attach();
  // The eight preference variables, in PREFERENCE_DEFAULTS order; they are
  // the window's, and saved with the rest.
  void bind_preferences(VarTable<tk::Var*> vars) { preference_vars_ = std::move(vars); }
  const VarTable<tk::Var*>& preference_vars() const { return preference_vars_; }

  // The Pacing page's variables, which its controls bind; they exist with
  // or without the window.
  const tk::BoolVar& switch_var(settings::PacingSwitch which) const { return pacing_.switches.at(index(which)); }
  const tk::StringVar& entry_var(settings::PacingEntry which) const { return pacing_.entries.at(index(which)); }
  // The page's entries, in the order it makes them.
  void add_pacing_input(settings::PacingEntry field, std::string path) {
    pacing_.inputs.push_back({field, std::move(path)});
  }
  const std::vector<KeyedWidget<settings::PacingEntry>>& pacing_inputs() const { return pacing_.inputs; }
  // The results of the last explicit and automatic saves, and a watch on
  // either being written.
  const tk::StringVar& break_hint() const { return pacing_.break_hint; }
  const tk::StringVar& settings_hint() const { return settings_hint_; }
  void watch_hints(const std::function<void()>& written);

  // The nineteen variables with write traces, in trace order: the eight
  // preferences, the three pacing switches, the eight entries.
  std::vector<const tk::Var*> watched() const;
  // Runs `changed` after each write of any of them, in trace order.
  void watch(const std::function<void()>& changed);

  // A watched variable changed: one save 500 ms after the last change.
  void schedule_settings_save();
  // Preferences, pacing and relisting at once; raises nothing for files.
  settings::SaveOutcome save_settings();
  // The save inside a window close or a restart. A failure keeps the window
  // open once, so edits that one bad value blocks are not lost without a
  // word: it is given back the first time a close or a restart meets it,
  // and nothing is given when the save succeeds or when one was already
  // kept open by a failure that no save has cleared since.
  std::optional<settings::SaveOutcome> save_before_close();
  // The Pacing page's values as a validated record.
  settings::BreakConfig read_break_settings();
  // "Save pacing settings".
  void save_break_settings();
  // The pending debounced save, if any.
  std::optional<std::uint64_t> save_timer() const;

  // settings::SettingsForm
  bool pacing_switch(settings::PacingSwitch which) override;
  std::string pacing_text(settings::PacingEntry which) override;
  Json preference_values() override;
  bool has_loop_settings() override;
  void save_loop_settings() override;
  void set_break_hint(const std::string& text) override;
  void set_settings_hint(const std::string& text) override;

 private:
  class Timers;
  friend struct AppProbe;
  CorvApp& app_;
  std::filesystem::path preferences_file_;
  std::filesystem::path break_file_;
  template <class E>
  static std::size_t index(E which) {
    return static_cast<std::size_t>(which);
  }
  struct Pacing {
    Pacing(const tk::Interp& root, const settings::BreakConfig& config);
    std::vector<tk::BoolVar> switches;   // by PacingSwitch
    std::vector<tk::StringVar> entries;  // by PacingEntry
    std::vector<KeyedWidget<settings::PacingEntry>> inputs;
    tk::StringVar break_hint;
  } pacing_;
  tk::StringVar settings_hint_;
  VarTable<tk::Var*> preference_vars_;
  std::unique_ptr<Timers> timers_;
  std::unique_ptr<settings::SettingsSaver> saver_;
  bool close_kept_open_ = false;
  // The failure last put on the status card, while it may still be there.
  std::string failure_shown_;
};

}  // namespace corv::app

// The Pacing form and the automatic settings save, in plain C++: the window
// supplies the form's values, the hint texts and a one-shot timer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "settings/break_config.h"

namespace corv::settings {

inline constexpr const char* kPacingNotNumbers = "Use whole numbers for break counts/durations and numbers for speeds.";
inline constexpr const char* kBreakHintInitial = "Changes save automatically and apply at the next Start.";
inline constexpr const char* kBreakHintSaved = "Pacing settings saved. They will be used next time you press Start.";
inline constexpr const char* kSettingsHintInitial = "Settings restore after updates. Changes save automatically.";
inline constexpr const char* kSettingsHintSaved = "Settings saved - restored after reopening or updating.";
inline constexpr const char* kSettingsHintChanged = "Settings changed; saving...";
inline constexpr const char* kNotSaved = "Not saved: ";
inline constexpr const char* kClickerPrefix = "Clicker: ";
inline constexpr const char* kPacingPrefix = "Pacing: ";
inline constexpr const char* kRelistingPrefix = "Relisting: ";
inline constexpr int kSettingsSaveDelayMs = 500;

// The steps of the automatic save, in the order they run.
enum class SettingsStep { clicker, pacing, relisting };

// What one automatic save did: the steps that failed, in order, and the
// text it gave the settings hint.
struct SaveOutcome {
  std::vector<SettingsStep> failed;
  std::string text;
  bool saved() const { return failed.empty(); }
};

// A one-shot timer on the window's thread. Cancelling an id that has run or
// was cancelled already does nothing.
class Scheduler {
 public:
  using Id = std::uint64_t;
  virtual ~Scheduler() = default;
  virtual Id after(int ms, std::function<void()> fn) = 0;
  virtual void cancel(Id id) = 0;
};

// What the window holds. Reading a variable may throw ValueError (a value
// that is not of the variable's kind) or TkError.
class SettingsForm {
 public:
  virtual ~SettingsForm() = default;
  virtual bool pacing_switch(PacingSwitch which) = 0;
  virtual std::string pacing_text(PacingEntry which) = 0;
  // The clicker preferences, keys in PREFERENCE_DEFAULTS order.
  virtual Json preference_values() = 0;
  // Whether relisting settings are held, and run control's writer of them.
  virtual bool has_loop_settings() = 0;
  virtual void save_loop_settings() = 0;
  virtual void set_break_hint(const std::string& text) = 0;
  virtual void set_settings_hint(const std::string& text) = 0;
};

// The page's values as a validated record. Throws ValueError
// (kPacingNotNumbers or the record's own check) and lets TkError pass.
BreakConfig read_break_settings(SettingsForm& form);

class SettingsSaver {
 public:
  SettingsSaver(SettingsForm& form, Scheduler& scheduler, std::filesystem::path preferences_path,
                std::filesystem::path break_settings_path);
  SettingsSaver(const SettingsSaver&) = delete;
  SettingsSaver& operator=(const SettingsSaver&) = delete;

  // The "Save pacing settings" button: the pacing file only.
  void save_break_settings();
  // Preferences, pacing and relisting, each on its own; never fails because
  // a file was not saved.
  SaveOutcome save_settings();
  // A traced variable changed: one save 500 ms after the last change.
  void schedule_settings_save();

  const std::optional<Scheduler::Id>& save_timer() const { return save_timer_; }

 private:
  SettingsForm& form_;
  Scheduler& scheduler_;
  std::filesystem::path preferences_path_;
  std::filesystem::path break_settings_path_;
  std::optional<Scheduler::Id> save_timer_;
  // The button's last outcome was a failure that no save has outdated.
  bool break_hint_failed_ = false;
};

}  // namespace corv::settings

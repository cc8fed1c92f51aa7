// Pacing: the speed range and scheduled breaks, "Corvelle Breaks.json".
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace corv::settings {

inline constexpr const char* kPacingSwitches = "Pacing switches must be true or false.";
inline constexpr const char* kPacingFinite = "Use finite numbers for pacing speeds and interval.";
inline constexpr const char* kPacingRateRange = "Normal speed range must be 1-20 attempts/second, minimum first.";
inline constexpr const char* kPacingSlowRate = "Break speed must be 0.1-20 attempts/second.";
inline constexpr const char* kPacingInterval = "Speed change interval must be 1-60 seconds.";
inline constexpr const char* kPacingWhole = "Use whole numbers for break settings.";
inline constexpr const char* kPacingClicks =
    "Clicks before break must be 2–1,000,000, with minimum no greater than maximum.";
inline constexpr const char* kPacingSeconds =
    "Break length must be 1–3,600 seconds, with minimum no greater than maximum.";
inline constexpr std::size_t kBreaksCap = 4096;

// A speed that remembers whether it was given as a whole number, so that a
// record read from a file is written back ("1") as it came, and one made
// from the Pacing page as a float ("1.0").
class Number {
 public:
  constexpr Number() = default;
  template <std::integral I>
  requires(!std::same_as<I, bool>) constexpr Number(I v)
      : value_(static_cast<double>(v)), integer_(static_cast<long long>(v)), is_integer_(true) {}
  // Explicit, so that `flag ? number : some_double` is a plain double.
  template <std::floating_point F>
  explicit constexpr Number(F v) : value_(v) {}

  constexpr operator double() const { return value_; }
  constexpr double value() const { return value_; }
  constexpr bool is_integer() const { return is_integer_; }

  Json to_json() const;
  // "1" for a whole number, "1.0" / "2.5" for a float.
  std::string text() const;

  friend constexpr bool operator==(const Number& a, const Number& b) {
    return a.is_integer_ == b.is_integer_ && (a.is_integer_ ? a.integer_ == b.integer_ : a.value_ == b.value_);
  }

 private:
  double value_ = 0;
  long long integer_ = 0;
  bool is_integer_ = false;
};

// The Pacing page's three switches and eight entries, by the names their
// fields have in the pacing file.
enum class PacingSwitch { breaks, slow, vary };
inline constexpr std::array<PacingSwitch, 3> kPacingSwitchFields{PacingSwitch::breaks, PacingSwitch::slow,
                                                                 PacingSwitch::vary};
inline constexpr std::array<std::string_view, 3> kPacingSwitchNames{"enabled", "slow_enabled", "vary_enabled"};

// The break counts and lengths first, then the speeds.
enum class PacingEntry { click_min, click_max, seconds_min, seconds_max, slow_rate, rate_min, rate_max, rate_interval };
inline constexpr std::array<PacingEntry, 8> kPacingEntryFields{
    PacingEntry::click_min, PacingEntry::click_max, PacingEntry::seconds_min, PacingEntry::seconds_max,
    PacingEntry::slow_rate, PacingEntry::rate_min,  PacingEntry::rate_max,    PacingEntry::rate_interval};
inline constexpr std::array<std::string_view, 8> kPacingEntryNames{
    "click_min", "click_max", "seconds_min", "seconds_max", "slow_rate", "rate_min", "rate_max", "rate_interval"};

constexpr std::string_view pacing_name(PacingSwitch s) { return kPacingSwitchNames[static_cast<std::size_t>(s)]; }
constexpr std::string_view pacing_name(PacingEntry e) { return kPacingEntryNames[static_cast<std::size_t>(e)]; }
// Speeds and the interval are numbers; counts and lengths whole numbers.
constexpr bool is_speed(PacingEntry e) { return e >= PacingEntry::slow_rate; }

struct BreakConfig {
  bool enabled = false;
  long long click_min = 3000;  // a double-click counts as two permit clicks
  long long click_max = 5000;
  long long seconds_min = 60;
  long long seconds_max = 180;
  bool slow_enabled = false;
  Number slow_rate = 1;
  bool vary_enabled = false;
  Number rate_min = 3;
  Number rate_max = 10;
  Number rate_interval = 3;

  // Throws ValueError with the text of the first failing check.
  void validate() const;

  // The eleven fields in record order.
  Json to_json() const;

  // A record from named values, unnamed fields at their defaults, checked as
  // validate checks it (switch and number kinds included). Throws
  // ValueError; a name that is not a field throws TypeError.
  static BreakConfig from_json(const Json& settings);

  friend bool operator==(const BreakConfig&, const BreakConfig&) = default;
};

// A record's switch, and an entry's value as the Pacing page shows it.
bool pacing_switch(const BreakConfig& config, PacingSwitch which);
std::string pacing_text(const BreakConfig& config, PacingEntry which);

// Never fails: any fault gives the defaults.
BreakConfig read_break_config(const std::filesystem::path& path);
std::optional<BreakConfig> load_break_config(const std::filesystem::path& path);

// Throws the ValueError of validate (nothing written) or OsError.
void write_break_config(const std::filesystem::path& path, const BreakConfig& config);

}  // namespace corv::settings

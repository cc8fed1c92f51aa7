#include "settings/break_config.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/atomic.h"
#include "core/errors.h"
#include "settings/files.h"

namespace corv::settings {

namespace {

inline constexpr const char* kUnknownPacingField = "Unknown pacing setting.";

// Checks 2 to 5: the speeds, finite and in range.
void check_speeds(const BreakConfig& c) {
  for (const Number* n : {&c.slow_rate, &c.rate_min, &c.rate_max, &c.rate_interval}) {
    if (!std::isfinite(n->value())) throw ValueError(kPacingFinite);
  }
  if (!(1 <= c.rate_min.value() && c.rate_min.value() <= c.rate_max.value() && c.rate_max.value() <= 20)) {
    throw ValueError(kPacingRateRange);
  }
  if (!(0.1 <= c.slow_rate.value() && c.slow_rate.value() <= 20)) throw ValueError(kPacingSlowRate);
  if (!(1 <= c.rate_interval.value() && c.rate_interval.value() <= 60)) throw ValueError(kPacingInterval);
}

// Checks 7 and 8: the counts in range.
void check_counts(const BreakConfig& c) {
  if (!(2 <= c.click_min && c.click_min <= c.click_max && c.click_max <= 1000000)) throw ValueError(kPacingClicks);
  if (!(1 <= c.seconds_min && c.seconds_min <= c.seconds_max && c.seconds_max <= 3600)) {
    throw ValueError(kPacingSeconds);
  }
}

bool is_plain_number(const Json& v) { return v.is_number(); }  // never a boolean in this JSON model

Number number_of(const Json& v) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<long long>::max())) return Number(static_cast<double>(u));
    return Number(static_cast<long long>(u));
  }
  if (v.is_number_integer()) return Number(static_cast<long long>(v.get<std::int64_t>()));
  return Number(v.get<double>());
}

long long count_of(const Json& v) {
  if (v.is_number_unsigned() &&
      v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<long long>::max())) {
    return std::numeric_limits<long long>::max();
  }
  return v.get<std::int64_t>();
}

}  // namespace

Json Number::to_json() const { return is_integer_ ? Json(static_cast<std::int64_t>(integer_)) : Json(value_); }

std::string Number::text() const {
  if (is_integer_) return std::to_string(integer_);
  if (std::isnan(value_)) return "nan";
  if (std::isinf(value_)) return value_ > 0 ? "inf" : "-inf";
  return write_json(Json(value_));
}

void BreakConfig::validate() const {
  check_speeds(*this);
  check_counts(*this);
}

Json BreakConfig::to_json() const {
  Json out = Json::object();
  out[pacing_name(PacingSwitch::breaks)] = enabled;
  out[pacing_name(PacingEntry::click_min)] = click_min;
  out[pacing_name(PacingEntry::click_max)] = click_max;
  out[pacing_name(PacingEntry::seconds_min)] = seconds_min;
  out[pacing_name(PacingEntry::seconds_max)] = seconds_max;
  out[pacing_name(PacingSwitch::slow)] = slow_enabled;
  out[pacing_name(PacingEntry::slow_rate)] = slow_rate.to_json();
  out[pacing_name(PacingSwitch::vary)] = vary_enabled;
  out[pacing_name(PacingEntry::rate_min)] = rate_min.to_json();
  out[pacing_name(PacingEntry::rate_max)] = rate_max.to_json();
  out[pacing_name(PacingEntry::rate_interval)] = rate_interval.to_json();
  return out;
}

BreakConfig BreakConfig::from_json(const Json& settings) {
  if (!settings.is_object()) throw TypeError(kUnknownPacingField);
  for (const auto& item : settings.items()) {
    // A reference, not a structured binding: clang before 16 refuses to
    // capture a binding in a lambda.
    const std::string& key = item.key();
    auto named = [&](std::string_view name) { return key == name; };
    if (std::none_of(kPacingSwitchNames.begin(), kPacingSwitchNames.end(), named) &&
        std::none_of(kPacingEntryNames.begin(), kPacingEntryNames.end(), named)) {
      throw TypeError(kUnknownPacingField);
    }
  }
  BreakConfig c;
  const auto given = [&](auto field) -> const Json* {
    auto it = settings.find(pacing_name(field));
    return it == settings.end() ? nullptr : &*it;
  };
  // The checks run in the order validate gives them, kinds included.
  for (auto [key, field] : {std::pair{PacingSwitch::breaks, &c.enabled}, std::pair{PacingSwitch::slow, &c.slow_enabled},
                            std::pair{PacingSwitch::vary, &c.vary_enabled}}) {
    if (const Json* v = given(key)) {
      if (!v->is_boolean()) throw ValueError(kPacingSwitches);
      *field = v->get<bool>();
    }
  }
  for (auto [key, field] :
       {std::pair{PacingEntry::slow_rate, &c.slow_rate}, std::pair{PacingEntry::rate_min, &c.rate_min},
        std::pair{PacingEntry::rate_max, &c.rate_max}, std::pair{PacingEntry::rate_interval, &c.rate_interval}}) {
    if (const Json* v = given(key)) {
      if (!is_plain_number(*v)) throw ValueError(kPacingFinite);
      *field = number_of(*v);
    }
  }
  check_speeds(c);
  for (auto [key, field] :
       {std::pair{PacingEntry::click_min, &c.click_min}, std::pair{PacingEntry::click_max, &c.click_max},
        std::pair{PacingEntry::seconds_min, &c.seconds_min}, std::pair{PacingEntry::seconds_max, &c.seconds_max}}) {
    if (const Json* v = given(key)) {
      if (!v->is_number_integer()) throw ValueError(kPacingWhole);
      *field = count_of(*v);
    }
  }
  check_counts(c);
  return c;
}

bool pacing_switch(const BreakConfig& c, PacingSwitch which) {
  switch (which) {
    case PacingSwitch::breaks: return c.enabled;
    case PacingSwitch::slow: return c.slow_enabled;
    case PacingSwitch::vary: return c.vary_enabled;
  }
  return false;
}

std::string pacing_text(const BreakConfig& c, PacingEntry which) {
  switch (which) {
    case PacingEntry::click_min: return std::to_string(c.click_min);
    case PacingEntry::click_max: return std::to_string(c.click_max);
    case PacingEntry::seconds_min: return std::to_string(c.seconds_min);
    case PacingEntry::seconds_max: return std::to_string(c.seconds_max);
    case PacingEntry::slow_rate: return c.slow_rate.text();
    case PacingEntry::rate_min: return c.rate_min.text();
    case PacingEntry::rate_max: return c.rate_max.text();
    case PacingEntry::rate_interval: return c.rate_interval.text();
  }
  return {};
}

std::optional<BreakConfig> load_break_config(const std::filesystem::path& path) {
  auto doc = read_json_file(path, kBreaksCap);
  if (!doc || !doc->is_object() || !doc->contains("version") || !doc->contains("settings")) return std::nullopt;
  const Json& version = doc->at("version");
  const bool one = (version.is_number_integer() && version.get<std::int64_t>() == 1) ||
                   (version.is_number_float() && version.get<double>() == 1.0);
  if (!one) return std::nullopt;
  try {
    return BreakConfig::from_json(doc->at("settings"));
  } catch (const ValueError&) {
  } catch (const TypeError&) {
  }
  return std::nullopt;
}

BreakConfig read_break_config(const std::filesystem::path& path) {
  return load_break_config(path).value_or(BreakConfig{});
}

void write_break_config(const std::filesystem::path& path, const BreakConfig& config) {
  config.validate();
  Json doc = Json::object();
  doc["version"] = 1;
  doc["settings"] = config.to_json();
  const std::string bytes = write_json(doc);
  replace_keeping_unloadable(path, bytes, ".corv-breaks-",
                             [](const std::filesystem::path& p) { return load_break_config(p).has_value(); });
}

}  // namespace corv::settings

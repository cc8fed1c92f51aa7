#include "settings/preferences.h"

#include <algorithm>

#include "core/atomic.h"
#include "core/errors.h"
#include "settings/files.h"
#include "settings/limits.h"

namespace corv::settings {

namespace {

bool is_version_one(const Json& doc) {
  if (!doc.contains("version")) return false;
  const Json& v = doc.at("version");
  return (v.is_number_integer() && v.get<std::int64_t>() == 1) || (v.is_number_float() && v.get<double>() == 1.0);
}

}  // namespace

Json preference_defaults() {
  Json out = Json::object();
  for (const auto& row : PREFERENCE_DEFAULTS) out[std::string(row.key)] = row.value();
  return out;
}

Json Preferences::to_json() const {
  Json out = Json::object();
  for (const auto& key : order) {
    if (key == "rate") out[key] = rate;
    else if (key == "seconds") out[key] = seconds;
    else if (key == "confirm_enter") out[key] = confirm_enter;
    else if (key == "until_success") out[key] = until_success;
    else if (key == "auto_enabled") out[key] = auto_enabled;
    else if (key == "retry_enabled") out[key] = retry_enabled;
    else if (key == "store_name") out[key] = store_name;
    else if (key == "close_escape") out[key] = close_escape;
  }
  return out;
}

Preferences validate_preferences(const Json& values) {
  if (!values.is_object() || values.size() != PREFERENCE_DEFAULTS.size()) throw ValueError(kInvalidPreferenceFields);
  for (const auto& row : PREFERENCE_DEFAULTS) {
    if (!values.contains(row.key)) throw ValueError(kInvalidPreferenceFields);
  }
  limits(values.at("rate"), values.at("seconds"));
  static constexpr const char* kSwitches[] = {"confirm_enter", "until_success", "auto_enabled", "retry_enabled",
                                              "close_escape"};
  for (const char* key : kSwitches) {
    if (!values.at(key).is_boolean()) throw ValueError(kInvalidPreferenceSwitch);
  }
  const Json& name = values.at("store_name");
  if (!name.is_string()) throw ValueError(kInvalidStoreName);
  name_text(name.get_ref<const std::string&>());

  Preferences p;
  p.rate = values.at("rate");
  p.seconds = values.at("seconds");
  p.confirm_enter = values.at("confirm_enter").get<bool>();
  p.until_success = values.at("until_success").get<bool>();
  p.auto_enabled = values.at("auto_enabled").get<bool>();
  p.retry_enabled = values.at("retry_enabled").get<bool>();
  p.store_name = name.get<std::string>();
  p.close_escape = false;
  std::size_t i = 0;
  for (const auto& [key, value] : values.items()) p.order[i++] = key;
  return p;
}

std::optional<Preferences> load_preferences(const std::filesystem::path& path) {
  auto doc = read_json_file(path, kPreferencesCap);
  if (!doc || !doc->is_object() || !is_version_one(*doc)) return std::nullopt;
  if (!doc->contains("settings") || !doc->at("settings").is_object()) return std::nullopt;
  Json settings = doc->at("settings");
  // A key of older versions, dropped without a word.
  settings.erase("permit_keyboard");
  Json values = preference_defaults();
  for (const auto& [key, value] : settings.items()) {
    if (!values.contains(key)) return std::nullopt;
    values[key] = value;
  }
  try {
    return validate_preferences(values);
  } catch (const ValueError&) {
  } catch (const TypeError&) {
  }
  return std::nullopt;
}

Preferences read_preferences(const std::filesystem::path& path) {
  return load_preferences(path).value_or(Preferences{});
}

void write_preferences(const std::filesystem::path& path, const Json& values) {
  const Preferences p = validate_preferences(values);
  Json doc = Json::object();
  doc["version"] = 1;
  doc["settings"] = p.to_json();
  const std::string bytes = write_json(doc);
  if (bytes.size() > kPreferencesCap) throw ValueError(kPreferencesTooLarge);
  replace_keeping_unloadable(path, bytes, ".corv-preferences-",
                             [](const std::filesystem::path& file) { return load_preferences(file).has_value(); });
}

}  // namespace corv::settings

#include "settings/preferences.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "settings/files_testing.h"
#include "settings/limits.h"
#include "testkit/temp_folder.h"

namespace corv::settings {
namespace {

using testing::padded;
using testkit::put;
using testkit::slurp;
using testkit::TempFolder;

const std::string& kDefaultFile = testing::kDefaultPreferencesFile;

std::string with_settings(const std::string& members) { return R"({"version": 1, "settings": {)" + members + "}}"; }

TEST(PreferencesFile, DefaultsAreWrittenIn194Bytes) {
  TempFolder dir{"corv-settings"};
  write_preferences(dir.file("p.json"), preference_defaults());
  EXPECT_EQ(slurp(dir.file("p.json")), kDefaultFile);
  EXPECT_EQ(kDefaultFile.size(), 194u);
}

TEST(PreferencesFile, ReadsRecordOrDefaults) {
  TempFolder dir{"corv-settings"};
  const auto path = dir.file("Corvelle Preferences.json");
  const Preferences defaults;
  const struct {
    std::string bytes;
    std::optional<Json> rate;  // the expected rate when the file loads
  } cases[] = {
      {with_settings(""), Json("3")},
      {with_settings(R"("rate": "7")"), Json("7")},
      {with_settings(R"("rate": 7)"), Json(7)},
      {with_settings(R"("permit_keyboard": [1], "rate": "8")"), Json("8")},
      {R"({"version": 1.0, "settings": {"rate": "9"}, "other": 0})", Json("9")},
      {"\xEF\xBB\xBF" + with_settings(R"("rate": "4")"), Json("4")},
      {padded(with_settings(R"("rate": "5")"), 4096), Json("5")},
      {padded(with_settings(R"("rate": "5")"), 4097), std::nullopt},
      {with_settings(R"("rate": "5", "turbo": true)"), std::nullopt},
      {R"({"version": 2, "settings": {}})", std::nullopt},
      {R"({"version": "1", "settings": {}})", std::nullopt},
      {R"({"version": true, "settings": {}})", std::nullopt},
      {R"({"settings": {}})", std::nullopt},
      {R"({"version": 1, "settings": []})", std::nullopt},
      {R"({"version": 1})", std::nullopt},
      {with_settings(R"("confirm_enter": 1)"), std::nullopt},
      {with_settings(R"("confirm_enter": "true")"), std::nullopt},
      {with_settings(R"("rate": "abc")"), std::nullopt},
      {with_settings(R"("rate": null)"), std::nullopt},
      {with_settings(R"("rate": "25")"), std::nullopt},
      {with_settings(R"("store_name": "   ")"), std::nullopt},
      {with_settings(R"("store_name": 12)"), std::nullopt},
      {with_settings(R"("store_name": ")" + std::string(41, 'x') + "\""), std::nullopt},
      {with_settings(R"("close_escape": 1)"), std::nullopt},
      {"[]", std::nullopt},
      {"", std::nullopt},
      {"{", std::nullopt},
  };
  for (const auto& c : cases) {
    put(path, c.bytes);
    const Preferences p = read_preferences(path);
    if (c.rate) {
      EXPECT_EQ(p.rate, *c.rate) << c.bytes;
      EXPECT_EQ(p.seconds, Json("20"));
    } else {
      EXPECT_EQ(p, defaults) << c.bytes;
    }
    EXPECT_EQ(slurp(path), c.bytes);  // reading never rewrites
  }
  EXPECT_EQ(read_preferences(dir.file("missing.json")), defaults);
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing.json")));
}

TEST(PreferencesFile, KeepsFormAndDropsCloseEscape) {
  TempFolder dir{"corv-settings"};
  const auto path = dir.file("p.json");
  put(path, with_settings(R"("close_escape": true, "store_name": "  My Shop ", "seconds": 60)"));
  const Preferences p = read_preferences(path);
  EXPECT_FALSE(p.close_escape);
  EXPECT_EQ(p.store_name, "  My Shop ");
  write_preferences(path, p.to_json());
  EXPECT_EQ(slurp(path),
            R"({"version": 1, "settings": {"rate": "3", "seconds": 60, "confirm_enter": true, "until_success": false, )"
            R"("auto_enabled": false, "retry_enabled": false, "store_name": "  My Shop ", "close_escape": false}})");
}

TEST(ValidatePreferences, OrderAndRefusals) {
  Json values = Json::object();
  for (auto it = PREFERENCE_DEFAULTS.rbegin(); it != PREFERENCE_DEFAULTS.rend(); ++it) {
    values[std::string(it->key)] = it->value();
  }
  values["close_escape"] = true;
  const Preferences p = validate_preferences(values);
  Json expected = values;
  expected["close_escape"] = false;
  EXPECT_EQ(p.to_json().dump(), expected.dump());  // given order kept

  auto refused = [](Json v, const std::string& text) {
    try {
      validate_preferences(v);
      ADD_FAILURE() << v;
    } catch (const ValueError& e) {
      EXPECT_EQ(e.what(), text) << v;
    }
  };
  Json extra = preference_defaults();
  extra["ninth"] = 1;
  refused(extra, kInvalidPreferenceFields);
  Json missing = preference_defaults();
  missing.erase("close_escape");
  refused(missing, kInvalidPreferenceFields);
  refused(Json::array(), kInvalidPreferenceFields);
  Json bad_rate = preference_defaults();
  bad_rate["rate"] = "25";
  bad_rate["until_success"] = 0;  // the rate is checked first
  refused(bad_rate, kRateRange);
  Json bad_switch = preference_defaults();
  bad_switch["until_success"] = 0;
  bad_switch["store_name"] = nullptr;
  refused(bad_switch, kInvalidPreferenceSwitch);
  Json bad_name = preference_defaults();
  bad_name["store_name"] = nullptr;
  refused(bad_name, kInvalidStoreName);
  bad_name["store_name"] = "";
  refused(bad_name, kStoreNameInvalid);
  Json null_rate = preference_defaults();
  null_rate["rate"] = nullptr;
  EXPECT_THROW(validate_preferences(null_rate), TypeError);
}

TEST(PreferencesFile, SizeLimitOnWriting) {
  TempFolder dir{"corv-settings"};
  const auto path = dir.file("p.json");
  Json values = preference_defaults();
  const std::size_t base = kDefaultFile.size() - 1;  // "S" is one byte of the name
  values["store_name"] = "S" + std::string(4096 - base - 1, ' ');
  write_preferences(path, values);
  EXPECT_EQ(slurp(path).size(), 4096u);
  values["store_name"] = "S" + std::string(4096 - base, ' ');
  try {
    write_preferences(path, values);
    ADD_FAILURE();
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "Preferences too large.");
  }
  EXPECT_EQ(slurp(path).size(), 4096u);
}

TEST(PreferencesFile, UnloadableFileIsSetAsideBeforeFirstSave) {
  TempFolder dir{"corv-settings"};
  const auto path = dir.file("Corvelle Preferences.json");
  const auto aside = dir.file("Corvelle Preferences.json.invalid");
  const std::string newer = R"({"version": 2, "settings": {"rate": "9"}})";
  put(path, newer);
  put(aside, "older leftover");
  write_preferences(path, preference_defaults());
  EXPECT_EQ(slurp(aside), newer);
  EXPECT_EQ(slurp(path), kDefaultFile);
  // A loadable file is simply replaced.
  Json values = preference_defaults();
  values["rate"] = "4";
  write_preferences(path, values);
  EXPECT_EQ(slurp(aside), newer);
  EXPECT_EQ(read_preferences(path).rate, Json("4"));
}

}  // namespace
}  // namespace corv::settings

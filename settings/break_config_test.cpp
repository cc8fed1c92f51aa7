#include "settings/break_config.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/errors.h"
#include "settings/files_testing.h"
#include "testkit/errors.h"
#include "testkit/temp_folder.h"

namespace corv::settings {
namespace {

using testing::padded;
using testkit::put;
using testkit::slurp;
using testkit::TempFolder;

const std::string kPageDefaults =
    R"({"version": 1, "settings": {"enabled": false, "click_min": 3000, "click_max": 5000, "seconds_min": 60, )"
    R"("seconds_max": 180, "slow_enabled": false, "slow_rate": 1.0, "vary_enabled": false, "rate_min": 3.0, )"
    R"("rate_max": 10.0, "rate_interval": 3.0}})";

BreakConfig page_defaults() {
  BreakConfig c;
  c.slow_rate = Number(1.0);
  c.rate_min = Number(3.0);
  c.rate_max = Number(10.0);
  c.rate_interval = Number(3.0);
  return c;
}

std::string error_of(const BreakConfig& c) {
  return testkit::error_text<ValueError>([&] { c.validate(); }, "(valid)");
}

TEST(BreakConfig, ValidationOrderAndBounds) {
  auto with = [](auto change) {
    BreakConfig c;
    change(c);
    return c;
  };
  EXPECT_EQ(error_of(BreakConfig{}), "(valid)");
  EXPECT_EQ(error_of(with([](BreakConfig& c) {
              c.click_min = c.click_max = 2;
              c.seconds_min = c.seconds_max = 3600;
              c.rate_min = c.rate_max = 20;
              c.slow_rate = Number(0.1);
              c.rate_interval = 60;
            })),
            "(valid)");
  const struct {
    void (*change)(BreakConfig&);
    const char* text;
  } cases[] = {
      {[](BreakConfig& c) { c.slow_rate = Number(std::nan("")); }, kPacingFinite},
      {[](BreakConfig& c) { c.rate_interval = Number(INFINITY); }, kPacingFinite},
      {[](BreakConfig& c) { c.rate_min = 5, c.rate_max = 4; }, kPacingRateRange},
      {[](BreakConfig& c) { c.rate_min = Number(0.5); }, kPacingRateRange},
      {[](BreakConfig& c) { c.rate_max = Number(20.5); }, kPacingRateRange},
      {[](BreakConfig& c) { c.slow_rate = Number(0.09); }, kPacingSlowRate},
      {[](BreakConfig& c) { c.rate_interval = 61; }, kPacingInterval},
      {[](BreakConfig& c) { c.click_min = 1; }, kPacingClicks},
      {[](BreakConfig& c) { c.click_min = 6000; }, kPacingClicks},
      {[](BreakConfig& c) { c.click_max = 1000001; }, kPacingClicks},
      {[](BreakConfig& c) { c.seconds_min = 0; }, kPacingSeconds},
      {[](BreakConfig& c) { c.seconds_max = 3601; }, kPacingSeconds},
      // Only the first failure is reported: speeds before counts.
      {[](BreakConfig& c) { c.click_min = 1, c.rate_interval = 0; }, kPacingInterval},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(with(c.change)), c.text);
  EXPECT_EQ(std::string(kPacingClicks),
            "Clicks before break must be 2\u20131,000,000, with minimum no greater than maximum.");
}

TEST(BreakConfig, SpeedsReadAsPlainDoubles) {
  const BreakConfig c;
  const double rate = 2.5;
  const double minimum = c.vary_enabled ? c.rate_min : rate;
  EXPECT_EQ(minimum, 2.5);
  const double slow = c.slow_rate;
  EXPECT_EQ(slow, 1.0);
  EXPECT_TRUE(c.rate_min.is_integer());
  EXPECT_FALSE(Number(3.0).is_integer());
  EXPECT_NE(Number(3), Number(3.0));  // the written form differs
}

TEST(BreakConfigFile, PageDefaultsAre244Bytes) {
  TempFolder dir{"corv-settings"};
  const auto path = dir.file("Corvelle Breaks.json");
  write_break_config(path, page_defaults());
  EXPECT_EQ(slurp(path), kPageDefaults);
  EXPECT_EQ(kPageDefaults.size(), 244u);
  EXPECT_EQ(read_break_config(path), page_defaults());
  EXPECT_EQ(read_break_config(path).slow_rate.text(), "1.0");
  EXPECT_EQ(BreakConfig{}.slow_rate.text(), "1");
}

TEST(BreakConfigFile, ReadsRecordOrDefaults) {
  TempFolder dir{"corv-settings"};
  const auto path = dir.file("Corvelle Breaks.json");
  const BreakConfig defaults;
  BreakConfig enabled;
  enabled.enabled = true;
  auto doc = [](const std::string& settings, const std::string& version = "1") {
    return R"({"version": )" + version + R"(, "settings": {)" + settings + "}}";
  };
  const struct {
    std::string bytes;
    BreakConfig expected;
  } cases[] = {
      {doc(""), defaults},
      {doc(R"("enabled": true)"), enabled},
      {doc(R"("enabled": true)", "1.0"), enabled},
      {R"({"version": 1, "settings": {"enabled": true}, "note": "x"})", enabled},
      {padded(doc(R"("enabled": true)"), 4096), enabled},
      {padded(doc(R"("enabled": true)"), 4097), defaults},
      {doc(R"("enabled": true, "turbo": 1)"), defaults},
      {doc(R"("enabled": true, "click_min": 3000.0)"), defaults},
      {doc(R"("enabled": 1)"), defaults},
      {doc(R"("enabled": true, "slow_rate": NaN)"), defaults},
      {doc(R"("enabled": true, "slow_rate": 1e400)"), defaults},
      {doc(R"("enabled": true, "slow_rate": true)"), defaults},
      {doc(R"("enabled": true, "click_max": 18446744073709551615)"), defaults},
      {doc(R"("enabled": true)", "\"1\""), defaults},
      {doc(R"("enabled": true)", "2"), defaults},
      {R"({"version": 1, "settings": []})", defaults},
      {R"({"version": 1})", defaults},
      {"[1]", defaults},
  };
  for (const auto& c : cases) {
    put(path, c.bytes);
    EXPECT_EQ(read_break_config(path), c.expected) << c.bytes;
  }
  put(path, doc(R"("rate_min": 4, "rate_max": 12.5)"));
  const BreakConfig mixed = read_break_config(path);
  EXPECT_TRUE(mixed.rate_min.is_integer());
  EXPECT_FALSE(mixed.rate_max.is_integer());
  EXPECT_EQ(read_break_config(dir.file("missing")), defaults);
}

TEST(BreakConfigFile, FromJsonReportsFirstFailureInCheckOrder) {
  auto error = [](const char* json) {
    try {
      BreakConfig::from_json(Json::parse(json));
    } catch (const ValueError& e) {
      return std::string(e.what());
    }
    return std::string("(valid)");
  };
  EXPECT_EQ(error(R"({"click_min": 1.5, "rate_min": "3", "enabled": 0})"), kPacingSwitches);
  EXPECT_EQ(error(R"({"click_min": 1.5, "rate_min": "3"})"), kPacingFinite);
  EXPECT_EQ(error(R"({"click_min": 1.5, "rate_min": 30})"), kPacingRateRange);
  EXPECT_EQ(error(R"({"click_min": 1.5})"), kPacingWhole);
  EXPECT_THROW(BreakConfig::from_json(Json::parse(R"({"x": 1})")), TypeError);
}

TEST(BreakConfigFile, RefusedRecordWritesNothing) {
  TempFolder dir{"corv-settings"};
  const auto path = dir.file("b.json");
  write_break_config(path, page_defaults());
  BreakConfig bad;
  bad.click_min = 1;
  EXPECT_THROW(write_break_config(path, bad), ValueError);
  EXPECT_EQ(slurp(path), kPageDefaults);
}

TEST(BreakConfigFile, UnloadableFileIsSetAside) {
  TempFolder dir{"corv-settings"};
  const auto path = dir.file("Corvelle Breaks.json");
  put(path, R"({"version": 1, "settings": {"enabled": tru)");
  write_break_config(path, page_defaults());
  EXPECT_EQ(slurp(dir.file("Corvelle Breaks.json.invalid")), R"({"version": 1, "settings": {"enabled": tru)");
  EXPECT_EQ(slurp(path), kPageDefaults);
}

}  // namespace
}  // namespace corv::settings

#include "updates/native/release.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/errors.h"
#include "testkit/errors.h"
#include "testkit/temp_folder.h"
#include "updates/fetch/version.h"
#include "updates/native/release_testing.h"

namespace corv::updates {
namespace {

using testing::valid_manifest;

std::string error_of(const Json& value, const std::string& target = "macos-x64") {
  return testkit::error_text<ValueError>([&] { validate_native_manifest(value, target, "1.19.1"); }, "accepted");
}

TEST(Feed, NamesTheTargetsFeed) {
  EXPECT_EQ(feed("macos-x64"), std::string(BASE) + "macos-x64/latest.json");
  EXPECT_EQ(feed("windows-x64", "https://h/downloads/corvelle-native/"),
            "https://h/downloads/corvelle-native/windows-x64/latest.json");
  for (const char* bad : {"MACOS-X64", "linux-x64", ""}) {
    try {
      feed(bad);
      ADD_FAILURE() << bad;
    } catch (const ValueError& e) {
      EXPECT_STREQ(e.what(), kUnsupportedPlatform);
    }
  }
  EXPECT_EQ(profile(), CORV_CONFIGURED_TARGET);
  // The configured server can never be reached by accident.
  EXPECT_NE(origin(BASE).first.find(".invalid"), std::string::npos);
}

TEST(Manifest, EveryRuleInOrder) {
  auto with = [](const char* key, Json value) {
    Json m = valid_manifest();
    m[key] = std::move(value);
    return m;
  };
  auto without = [](const char* key) {
    Json m = valid_manifest();
    m.erase(key);
    return m;
  };
  std::string base = BASE;
  struct Case {
    const char* what;
    Json value;
    std::string text;
  } cases[] = {
      {"array", Json::array({1}), kInvalidManifest},
      {"string", Json("x"), kInvalidManifest},
      {"number", Json(1), kInvalidManifest},
      {"eighth member", with("extra", 1), kInvalidManifest},
      {"no size", without("size"), kInvalidManifest},
      {"wrong app beats bad size",
       [&] {
         Json m = with("app", "Other");
         m["size"] = 0;
         return m;
       }(),
       kWrongPlatformOrFormat},
      {"format", with("format", "kestle-standalone-v2"), kWrongPlatformOrFormat},
      {"other target", valid_manifest("1.20.0", "macos-arm64"), kWrongPlatformOrFormat},
      {"version 1.2", with("version", "1.2"), kInvalidReleaseVersion},
      {"version 1.2.3.4", with("version", "1.2.3.4"), kInvalidReleaseVersion},
      {"version 12345.0.0", with("version", "12345.0.0"), kInvalidReleaseVersion},
      {"version number", with("version", 1), kInvalidReleaseVersion},
      {"url host case",
       with("url",
            "https://UPDATES.corvelle.invalid/downloads/corvelle-native/macos-x64/Corvelle-macos-x64-1.20.0.zip"),
       kUnexpectedUrl},
      {"url scheme", with("url", "http" + valid_manifest()["url"].get<std::string>().substr(5)), kUnexpectedUrl},
      {"url query", with("url", valid_manifest()["url"].get<std::string>() + "?x=1"), kUnexpectedUrl},
      {"url version rebuilt",
       [&] {
         Json m = valid_manifest("01.20.0");
         m["url"] = base + "macos-x64/Corvelle-macos-x64-1.20.0.zip";
         return m;
       }(),
       kUnexpectedUrl},
      {"sha256 capitals", with("sha256", std::string(64, 'A')), kInvalidChecksum},
      {"sha256 63", with("sha256", std::string(63, 'a')), kInvalidChecksum},
      {"sha256 65", with("sha256", std::string(65, 'a')), kInvalidChecksum},
      {"sha256 line end", with("sha256", std::string(64, 'a') + "\n"), kInvalidChecksum},
      {"sha256 number", with("sha256", 5), kInvalidChecksum},
      {"size true", with("size", true), kInvalidSize},
      {"size 1.0", with("size", 1.0), kInvalidSize},
      {"size 1e3", with("size", *read_json("1e3")), kInvalidSize},
      {"size 0", with("size", 0), kInvalidSize},
      {"size negative", with("size", -5), kInvalidSize},
      {"size over", with("size", MAX_ARCHIVE + 1), kInvalidSize},
      {"size text", with("size", "1000"), kInvalidSize},
      {"size 1", with("size", 1), "accepted"},
      {"size max", with("size", MAX_ARCHIVE), "accepted"},
      {"padded version",
       [&] {
         Json m = valid_manifest("01.20.0");
         return m;
       }(),
       "accepted"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.value), c.text) << c.what;
  EXPECT_EQ(error_of(valid_manifest(), "Linux"), kWrongPlatformOrFormat);
}

TEST(Manifest, OnlyNewerReleasesCount) {
  EXPECT_FALSE(validate_native_manifest(valid_manifest("1.19.1"), "macos-x64", "1.19.1"));
  EXPECT_FALSE(validate_native_manifest(valid_manifest("1.9.10"), "macos-x64", "1.19.1"));
  EXPECT_FALSE(validate_native_manifest(valid_manifest("01.19.001"), "macos-x64", "1.19.1"));
  auto copy = validate_native_manifest(valid_manifest("1.19.1"), "macos-x64");
  ASSERT_TRUE(copy);
  EXPECT_EQ(manifest_json(*copy), valid_manifest("1.19.1"));
  EXPECT_TRUE(validate_native_manifest(valid_manifest("1.19.10"), "macos-x64", "1.19.9"));
  EXPECT_THROW(validate_native_manifest(valid_manifest(), "macos-x64", "bad"), ValueError);
}

TEST(Manifest, AKeptManifestMeetsTheSameRulesAgain) {
  const ReleaseManifest kept = *validate_native_manifest(valid_manifest(), "macos-x64", "1.19.1");
  EXPECT_EQ(kept.target, "macos-x64");
  EXPECT_EQ(kept.version, "1.20.0");
  EXPECT_EQ(kept.sha256, std::string(64, 'a'));
  EXPECT_EQ(kept.size, 1000);
  EXPECT_EQ(validate_native_manifest(kept, "macos-x64", "1.19.1"), kept);
  EXPECT_EQ(validate_native_manifest(kept, "macos-x64", "1.20.0"), std::nullopt);

  auto edited = [&](auto edit) {
    ReleaseManifest m = kept;
    edit(m);
    return m;
  };
  struct Case {
    const char* what;
    ReleaseManifest manifest;
    std::string target;
    std::string text;
  } cases[] = {
      {"other target", kept, "windows-x64", kWrongPlatformOrFormat},
      {"unknown target", edited([](ReleaseManifest& m) { m.target = "linux-x64"; }), "linux-x64", kUnsupportedPlatform},
      {"bad version", edited([](ReleaseManifest& m) { m.version = "1.2"; }), "macos-x64", kInvalidReleaseVersion},
      {"url of another release", edited([](ReleaseManifest& m) { m.version = "1.21.0"; }), "macos-x64", kUnexpectedUrl},
      {"checksum in capitals", edited([](ReleaseManifest& m) { m.sha256 = std::string(64, 'A'); }), "macos-x64",
       kInvalidChecksum},
      {"size 0", edited([](ReleaseManifest& m) { m.size = 0; }), "macos-x64", kInvalidSize},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        testkit::error_text<ValueError>([&] { validate_native_manifest(c.manifest, c.target, "1.19.1"); }, "accepted"),
        c.text)
        << c.what;
  }
}

}  // namespace
}  // namespace corv::updates

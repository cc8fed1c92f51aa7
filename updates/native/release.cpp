#include "updates/native/release.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/errors.h"
#include "native_config.h"
#include "updates/build/build.h"
#include "updates/fetch/version.h"

namespace corv::updates {

const char BASE[] = CORV_UPDATE_BASE_URL;

namespace {

const char* const kKeys[] = {"app", "format", "target", "version", "url", "sha256", "size"};

bool has_exactly_keys(const Json& value) {
  if (!value.is_object() || value.size() != std::size(kKeys)) return false;
  return std::all_of(std::begin(kKeys), std::end(kKeys), [&](const char* k) { return value.contains(k); });
}

bool is_lower_hex(const Json& value, std::size_t length) {
  if (!value.is_string()) return false;
  const auto& s = value.get_ref<const std::string&>();
  return s.size() == length &&
         std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

std::string profile() { return build::TARGET; }

std::string feed(const std::string& target, const std::string& base) {
  if (std::find_if(TARGETS.begin(), TARGETS.end(), [&](const char* t) { return target == t; }) == TARGETS.end()) {
    throw ValueError(kUnsupportedPlatform);
  }
  return base + target + "/latest.json";
}

ReleaseManifest read_native_manifest(const Json& value, const std::string& target, const std::string& base) {
  if (!has_exactly_keys(value)) throw ValueError(kInvalidManifest);
  if (value["app"] != "Corvelle" || value["format"] != "kestle-standalone-v1" || value["target"] != target) {
    throw ValueError(kWrongPlatformOrFormat);
  }
  version(value["version"]);
  ReleaseManifest manifest;
  manifest.target = target;
  manifest.version = value["version"].get<std::string>();
  // The URL takes the version exactly as written, not rebuilt from its
  // numbers, so "01.20.0" must name "...-01.20.0.zip".
  std::string expected = feed(target, base);
  expected = expected.substr(0, expected.rfind('/')) + "/Corvelle-" + target + "-" + manifest.version + ".zip";
  if (value["url"] != expected) throw ValueError(kUnexpectedUrl);
  manifest.url = std::move(expected);
  if (!is_lower_hex(value["sha256"], 64)) throw ValueError(kInvalidChecksum);
  manifest.sha256 = value["sha256"].get<std::string>();
  const auto& size = value["size"];
  if (!size.is_number_integer()) throw ValueError(kInvalidSize);
  if (size.is_number_unsigned()
          ? (size.get<std::uint64_t>() < 1 || size.get<std::uint64_t>() > static_cast<std::uint64_t>(MAX_ARCHIVE))
          : (size.get<std::int64_t>() < 1 || size.get<std::int64_t>() > MAX_ARCHIVE)) {
    throw ValueError(kInvalidSize);
  }
  manifest.size = size.get<std::int64_t>();
  return manifest;
}

std::optional<ReleaseManifest> validate_native_manifest(const Json& value, const std::string& target,
                                                        const std::string& current, const std::string& base) {
  ReleaseManifest manifest = read_native_manifest(value, target, base);
  if (version(manifest.version) > version(current)) return manifest;
  return std::nullopt;
}

std::optional<ReleaseManifest> validate_native_manifest(const ReleaseManifest& manifest, const std::string& target,
                                                        const std::string& current, const std::string& base) {
  return validate_native_manifest(manifest_json(manifest), target, current, base);
}

Json manifest_json(const ReleaseManifest& manifest) {
  Json value = Json::object();
  value["app"] = "Corvelle";
  value["format"] = "kestle-standalone-v1";
  value["target"] = manifest.target;
  value["version"] = manifest.version;
  value["url"] = manifest.url;
  value["sha256"] = manifest.sha256;
  value["size"] = manifest.size;
  return value;
}

Json read_update_json(std::string_view bytes) {
  auto parsed = read_json(bytes);
  if (!parsed) throw ValueError(kNotJson);
  return std::move(*parsed);
}

std::optional<ReleaseManifest> check_native_update(const std::string& target, const std::string& current,
                                                   const std::string& base, const TransferLimits& limits,
                                                   const std::function<bool()>& cancelled) {
  std::string url = feed(target, base);
  std::string body = fetch(url, MAX_FEED, limits, cancelled);
  return validate_native_manifest(read_update_json(body), target, current, base);
}

}  // namespace corv::updates

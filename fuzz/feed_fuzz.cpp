// The update feed, as the server's answer reaches the update check: the
// JSON reader of update data, then the manifest rules for every build
// target. An accepted manifest names an archive on the feed's own server
// with a well-formed digest and size, a release newer than the running
// one, and survives being kept and checked again.
#include <cstring>

#include <nlohmann/json.hpp>

#include "core/errors.h"
#include "fuzz/fuzz_support.h"
#include "updates/fetch/version.h"
#include "updates/native/release.h"

namespace {

bool lower_hex64(const std::string& s) {
  if (s.size() != 64) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corv::updates;
  // The fetch gives up on a longer feed before anything reads it.
  if (size > MAX_FEED) return 0;
  const std::string current = "1.19.1";
  corv::Json value;
  try {
    value = read_update_json(corv::fuzz::input(data, size));
  } catch (const corv::ValueError& error) {
    CORV_FUZZ_CHECK(std::strcmp(error.what(), kNotJson) == 0, error.what());
    return 0;
  }
  for (const char* target : TARGETS) {
    std::optional<ReleaseManifest> newer;
    try {
      newer = validate_native_manifest(value, target, current);
    } catch (const corv::ValueError&) {
      continue;
    }
    const ReleaseManifest m = read_native_manifest(value, target);
    if (!newer) {
      CORV_FUZZ_CHECK(version(m.version) <= version(current), m.version);
      continue;
    }
    CORV_FUZZ_CHECK(*newer == m, "");
    CORV_FUZZ_CHECK(m.target == target, m.target);
    CORV_FUZZ_CHECK(version(m.version) > version(current), m.version);
    const std::string folder = std::string(BASE) + target + "/";
    CORV_FUZZ_CHECK(m.url.compare(0, folder.size(), folder) == 0, m.url);
    CORV_FUZZ_CHECK(m.url.find('#') == std::string::npos && m.url.find('?') == std::string::npos, m.url);
    CORV_FUZZ_CHECK(lower_hex64(m.sha256), m.sha256);
    CORV_FUZZ_CHECK(m.size >= 1 && m.size <= MAX_ARCHIVE, "");
    // Kept, and checked again before the download.
    CORV_FUZZ_CHECK(read_native_manifest(manifest_json(m), target) == m, "");
    const std::optional<ReleaseManifest> kept = validate_native_manifest(m, target, current);
    CORV_FUZZ_CHECK(kept && *kept == m, "");
  }
  return 0;
}

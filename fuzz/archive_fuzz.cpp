// Release-archive verification. The first byte picks the build target and
// the rest is the archive; the manifest is made for exactly these bytes,
// so the digest check lets every input through to the ZIP reader and the
// rules behind it. An accepted archive begins with its first entry and
// yields only files inside the release folder, with a known mode, and the
// target's executable.
#include <cstring>
#include <set>

#include "core/errors.h"
#include "fuzz/fuzz_support.h"
#include "updates/native/archive.h"
#include "updates/native/release_testing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corv::updates;
  if (size == 0) return 0;
  const std::string target = TARGETS[data[0] % TARGETS.size()];
  const std::string_view payload = corv::fuzz::input(data + 1, size - 1);
  if (payload.empty()) return 0;
  const ReleaseManifest manifest =
      read_native_manifest(testing::manifest_for(std::string(payload), target, "1.20.0"), target);

  ReleaseFiles files;
  try {
    files = native_files(payload, manifest);
  } catch (const corv::ValueError& error) {
    CORV_FUZZ_CHECK(std::strcmp(error.what(), kChecksumMismatch) != 0, "the digest was made for these bytes");
    return 0;
  }
  CORV_FUZZ_CHECK(payload.substr(0, 4) == std::string_view("PK\x03\x04", 4), "nothing before the first entry");
  std::set<std::string> seen;
  bool executable = false;
  for (const auto& [path, file] : files) {
    CORV_FUZZ_CHECK(corv::fuzz::stays_inside_root(path), path);
    CORV_FUZZ_CHECK(seen.insert(path).second, path);
    CORV_FUZZ_CHECK(file.mode == 420 || file.mode == 493, path);
    CORV_FUZZ_CHECK(sha256_hex(file.contents).size() == 64, path);
    if (path == executable_relative(target) && file.mode == 493) executable = true;
  }
  CORV_FUZZ_CHECK(executable, "an accepted release holds its executable");
  return 0;
}

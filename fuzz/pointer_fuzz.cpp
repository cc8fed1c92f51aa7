// "current.json", the pointer that start-up follows to a newer installed
// build. Reading it never raises, and the build it leads to is one of the
// installed builds under "versions", never anything elsewhere, and only
// when the pointer names this build target and a release newer than the
// running one (or the same, when that is allowed).
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "core/json.h"
#include "fuzz/fuzz_support.h"
#include "updates/fetch/version.h"
#include "updates/native/archive.h"
#include "updates/native/handoff.h"

namespace {

namespace fs = std::filesystem;

// One installed build for each of two targets, which a valid pointer can
// name.
const fs::path& data_folder() {
  static const fs::path root = [] {
    const fs::path folder = corv::fuzz::scratch() / "data";
    for (const char* target : {"macos-x64", "windows-x64"}) {
      const fs::path exe = folder / "versions" / (std::string(target) + "-1.20.0-0123456789abcdef") /
                           corv::updates::executable_relative(target);
      fs::create_directories(exe.parent_path());
      corv::fuzz::put_file(exe, "program");
      ::chmod(exe.c_str(), 0755);
    }
    return folder;
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& root = data_folder();
  corv::fuzz::put_file(root / "current.json", corv::fuzz::input(data, size));
  const fs::path versions = fs::weakly_canonical(root / "versions");
  for (const char* target : {"macos-x64", "windows-x64"}) {
    for (bool allow_same : {false, true}) {
      const std::optional<fs::path> entry = corv::updates::installed_entry(target, "1.19.1", root, allow_same);
      if (!entry) continue;
      const fs::path real = fs::weakly_canonical(*entry);
      const auto [end, unused] = std::mismatch(versions.begin(), versions.end(), real.begin(), real.end());
      CORV_FUZZ_CHECK(end == versions.end(), entry->string());
      CORV_FUZZ_CHECK(fs::is_regular_file(real), entry->string());
      const std::optional<corv::Json> pointer = corv::read_json(corv::fuzz::input(data, size));
      CORV_FUZZ_CHECK(pointer && pointer->is_object() && pointer->value("target", corv::Json()) == target,
                      entry->string());
      const corv::updates::ReleaseVersion named = corv::updates::version(pointer->at("version"));
      const corv::updates::ReleaseVersion running = corv::updates::version("1.19.1");
      CORV_FUZZ_CHECK(named > running || (allow_same && named == running), entry->string());
    }
  }
  return 0;
}

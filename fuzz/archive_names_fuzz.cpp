// The path rules of release archives, reached through the whole
// verification: the first byte holds switches (bit 0: names flagged as
// UTF-8; bit 1: the Windows target), the rest is up to four entry names,
// one a line, each added as a file to an otherwise valid release and listed
// in its index. Whatever the rules let through stays inside the release
// folder on every target system and is no settings or private file, and no
// two accepted names differ only in letter case.
#include <cstring>
#include <set>

#include <nlohmann/json.hpp>

#include "core/errors.h"
#include "core/utf8.h"
#include "fuzz/fuzz_support.h"
#include "settings/files.h"
#include "updates/native/archive.h"
#include "updates/native/release_testing.h"

namespace {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corv::updates;
  if (size == 0) return 0;
  const bool utf8 = (data[0] & 1) != 0;
  testing::ReleasePlan plan;
  if ((data[0] & 2) != 0) {
    plan.target = "windows-x64";
    plan.files = {{"Corvelle.exe", "MZ rest of a Windows program", 493}};
  }
  std::vector<std::string> names;
  const std::string_view rest = corv::fuzz::input(data + 1, size - 1);
  for (std::size_t start = 0; start <= rest.size() && names.size() < 4;) {
    const std::size_t end = std::min(rest.find('\n', start), rest.size());
    names.emplace_back(rest.substr(start, end - start));
    start = end + 1;
  }
  const std::string prefix = "Corvelle/";
  plan.edit_entries = [&](std::vector<corv::testkit::ZipEntry>& entries) {
    for (const std::string& name : names) entries.push_back(testing::zip_entry(name, "x", utf8));
  };
  plan.edit_index = [&](corv::Json& index) {
    for (const std::string& name : names) {
      // A name the index cannot list exactly still goes in the archive; the
      // index then disagrees, which the rules must catch all the same.
      if (name.compare(0, prefix.size(), prefix) != 0 || !corv::valid_utf8(name)) continue;
      index["files"][name.substr(prefix.size())] = {{"sha256", sha256_hex("x")}, {"mode", 420}};
    }
  };
  const testing::BuiltRelease release = testing::build_release(plan);

  ReleaseFiles files;
  try {
    files = native_files(release.payload, release.manifest);
  } catch (const corv::ValueError&) {
    return 0;
  }
  std::set<std::string> folded;
  for (const auto& [path, file] : files) {
    CORV_FUZZ_CHECK(corv::fuzz::stays_inside_root(path), path);
    CORV_FUZZ_CHECK(folded.insert(ascii_lower(path)).second, path);
    const std::string_view leaf = std::string_view(path).substr(path.rfind('/') + 1);
    for (const char* setting : corv::settings::SETTINGS_FILE_NAMES) CORV_FUZZ_CHECK(leaf != setting, path);
    const std::string lower = ascii_lower(leaf);
    for (const char* tail : {".jsonl", ".py", ".pyc", ".pyo", ".ppk"}) CORV_FUZZ_CHECK(!ends_with(lower, tail), path);
    // Only the shipped CA bundle may be a PEM file; a bare ".pem" has no
    // suffix at all.
    if (ends_with(lower, ".pem") && lower != ".pem") CORV_FUZZ_CHECK(ends_with(path, "certifi/cacert.pem"), path);
  }
  return 0;
}

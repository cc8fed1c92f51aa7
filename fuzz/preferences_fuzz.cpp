// The clicker preferences file. Loading never fails, and a record that
// loads saves and loads back unchanged.
#include "core/errors.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/json_mutator.h"
#include "settings/files.h"
#include "settings/preferences.h"

CORV_FUZZ_JSON_MUTATOR

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corv::settings;
  const auto file = corv::fuzz::scratch() / kPreferencesFileName;
  const auto saved = corv::fuzz::scratch() / "saved" / kPreferencesFileName;
  corv::fuzz::put_file(file, corv::fuzz::input(data, size));

  const Preferences read = read_preferences(file);
  const std::optional<Preferences> loaded = load_preferences(file);
  if (!loaded) {
    CORV_FUZZ_CHECK(read == Preferences{}, "a file that does not load must give the defaults");
    return 0;
  }
  CORV_FUZZ_CHECK(read == *loaded, "");
  std::filesystem::create_directories(saved.parent_path());
  write_preferences(saved, loaded->to_json());
  const std::optional<Preferences> again = load_preferences(saved);
  CORV_FUZZ_CHECK(again.has_value(), "a loaded record must load again once saved");
  CORV_FUZZ_CHECK(*again == *loaded, "");
  return 0;
}

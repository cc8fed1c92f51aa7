// The pacing file. Loading never fails, and a record that loads saves and
// loads back unchanged.
#include "fuzz/fuzz_support.h"
#include "fuzz/json_mutator.h"
#include "settings/break_config.h"
#include "settings/files.h"

CORV_FUZZ_JSON_MUTATOR

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corv::settings;
  const auto file = corv::fuzz::scratch() / kBreaksFileName;
  const auto saved = corv::fuzz::scratch() / "saved" / kBreaksFileName;
  corv::fuzz::put_file(file, corv::fuzz::input(data, size));

  const BreakConfig read = read_break_config(file);
  const std::optional<BreakConfig> loaded = load_break_config(file);
  if (!loaded) {
    CORV_FUZZ_CHECK(read == BreakConfig{}, "a file that does not load must give the defaults");
    return 0;
  }
  CORV_FUZZ_CHECK(read == *loaded, "");
  loaded->validate();
  std::filesystem::create_directories(saved.parent_path());
  write_break_config(saved, *loaded);
  const std::optional<BreakConfig> again = load_break_config(saved);
  CORV_FUZZ_CHECK(again.has_value(), "a loaded record must load again once saved");
  CORV_FUZZ_CHECK(*again == *loaded, "");
  return 0;
}

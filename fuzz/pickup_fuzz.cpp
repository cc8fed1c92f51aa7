// The pickup file. Reading never fails, and whatever it gives saves and
// reads back unchanged.
#include "fuzz/fuzz_support.h"
#include "fuzz/json_mutator.h"
#include "settings/files.h"
#include "settings/pickup.h"
#include "settings/shortcuts.h"

CORV_FUZZ_JSON_MUTATOR

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corv::settings;
  const auto file = corv::fuzz::scratch() / kPickupFileName;
  const auto saved = corv::fuzz::scratch() / "saved" / kPickupFileName;
  corv::fuzz::put_file(file, corv::fuzz::input(data, size));

  const PickupSettings read = read_pickup_settings(file);
  // The window parses the loaded shortcut again as it starts.
  const Hotkey key = parse_hotkey(read.shortcut);
  CORV_FUZZ_CHECK(key.label == read.shortcut, read.shortcut);
  CORV_FUZZ_CHECK(read.rate >= 1.0 && read.rate <= 20.0, "");
  std::filesystem::create_directories(saved.parent_path());
  write_pickup_settings(saved, read);
  CORV_FUZZ_CHECK(read_pickup_settings(saved) == read, "a loaded record must read back once saved");
  return 0;
}

// The shortcut file, read as the window reads it at start: the three action
// shortcuts, then the relisting-loop shortcut beside the pickup shortcut in
// force. Loading never fails, and what loads saves and loads back
// unchanged.
#include "core/errors.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/json_mutator.h"
#include "settings/files.h"
#include "settings/pickup.h"
#include "settings/shortcuts.h"

CORV_FUZZ_JSON_MUTATOR

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corv::settings;
  const auto file = corv::fuzz::scratch() / kShortcutsFileName;
  const auto saved = corv::fuzz::scratch() / "saved" / kShortcutsFileName;
  corv::fuzz::put_file(file, corv::fuzz::input(data, size));

  const std::optional<Hotkey> pickup = parse_hotkey(PickupSettings{}.shortcut);
  const ActionHotkeys hotkeys = load_action_hotkeys(file);
  const Hotkey loop = load_loop_hotkey(file, hotkeys, pickup);
  for (const Hotkey* key : hotkeys.all()) CORV_FUZZ_CHECK(parse_hotkey(key->label) == *key, key->label);
  CORV_FUZZ_CHECK(parse_hotkey(loop.label) == loop, loop.label);

  std::filesystem::create_directories(saved.parent_path());
  const ActionHotkeys written =
      save_action_hotkeys(saved, hotkeys.toggle.label, hotkeys.stop.label, hotkeys.reopen.label, loop.label, pickup);
  CORV_FUZZ_CHECK(written == hotkeys, "");
  CORV_FUZZ_CHECK(load_action_hotkeys(saved) == hotkeys, "loaded shortcuts must load again once saved");
  CORV_FUZZ_CHECK(load_loop_hotkey(saved, hotkeys, pickup) == loop, loop.label);
  return 0;
}

// The relisting-loop file. Reading never fails; a record that loads is
// valid, saves and loads back byte for byte, and follows the game window
// when it moves.
#include <cstring>

#include <nlohmann/json.hpp>

#include "core/errors.h"
#include "core/json.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/json_mutator.h"
#include "settings/files.h"
#include "settings/loop_settings.h"

CORV_FUZZ_JSON_MUTATOR

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corv::settings;
  static const auto file = corv::fuzz::scratch() / kLoopFileName;
  corv::fuzz::put_file(file, corv::fuzz::input(data, size));

  const std::optional<LoopSettings> loaded = load_loop_settings(file);
  // A file that does not load has met one of the reader's refusals, each
  // reached again by one change to a record that loads. Kept, such files
  // filled nine tenths of the corpus and the records that load, the only
  // ones that reach the round trip and the move below, were rarely changed.
  if (!loaded) return corv::fuzz::reject();
  validate_loop_settings(*loaded);

  std::string bytes;
  try {
    bytes = loop_settings_bytes(*loaded);
  } catch (const corv::ValueError& error) {
    // A hand-written file may be tighter than the written form; past the
    // cap the save is refused and the file kept.
    CORV_FUZZ_CHECK(std::strcmp(error.what(), kLoopTooLarge) == 0, error.what());
    return 0;
  }
  // Read back from the written bytes themselves: the file steps of a load
  // are those of the first one above, and the atomic save and a second file
  // read cost more system calls than the record's whole round trip.
  const std::optional<corv::Json> doc = corv::read_json_utf8(bytes);
  CORV_FUZZ_CHECK(doc.has_value(), "a saved record must be JSON");
  std::optional<LoopSettings> again;
  try {
    again = LoopSettings::from_json(*doc);
  } catch (const corv::ValueError& error) {
    corv::fuzz::broken("a loaded record must load again once saved", error.what());
  }
  // Equal records write equal bytes: only records that differ are written
  // again to be compared.
  CORV_FUZZ_CHECK(*again == *loaded || loop_settings_bytes(*again) == bytes, bytes);

  // The window moved by a few pixels, its size kept; a record that loaded
  // holds a rectangle of four whole numbers or none.
  if (const auto& r = loaded->rect) {
    if (r->left > -99990 && r->right < 99990 && r->top > -99990 && r->bottom < 99990) {
      const corv::desktop::WindowRect moved{r->left + 7, r->top - 5, r->right + 7, r->bottom - 5};
      const LoopSettings after = move_loop_captures(*loaded, moved);
      validate_loop_settings(after);
      // Every capture follows the window by the same offset.
      for (const auto& [key, capture] : loaded->captures) {
        const corv::desktop::Point q = after.capture(key)->point;
        CORV_FUZZ_CHECK(q.x == capture.point.x + 7 && q.y == capture.point.y - 5, std::string(loop_key_name(key)));
      }
    }
  }
  return 0;
}

// The dialog calibrations file, read for a game window of the size the
// seeds were taken at. Reading never fails, and captures that load save and
// load back unchanged.
#include <cstring>

#include "core/errors.h"
#include "core/json.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/json_mutator.h"
#include "settings/dialogs.h"
#include "settings/files.h"

namespace {

// Compared as written: a kept member may be NaN, which never equals itself.
bool same(const corv::settings::DialogCalibration& a, const corv::settings::DialogCalibration& b) {
  return corv::write_json(a.to_json()) == corv::write_json(b.to_json());
}

std::optional<corv::desktop::Point> shifted_by(const std::optional<corv::desktop::Point>& p, int dx, int dy) {
  if (!p) return p;
  return corv::desktop::Point{p->x + dx, p->y + dy};
}

// `moved` is `cal` read for the window moved by (dx, dy): every point
// follows the window, and nothing else changes.
bool follows(const corv::settings::DialogCalibration& cal, const corv::settings::DialogCalibration& moved, int dx,
             int dy) {
  return moved.header == shifted_by(cal.header, dx, dy) && moved.field == shifted_by(cal.field, dx, dy) &&
         moved.ok == shifted_by(cal.ok, dx, dy) && moved.sample == cal.sample && moved.order == cal.order &&
         corv::write_json(moved.extra) == corv::write_json(cal.extra);
}

}  // namespace

CORV_FUZZ_JSON_MUTATOR

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corv::settings;
  const auto file = corv::fuzz::scratch() / kDialogsFileName;
  const auto saved = corv::fuzz::scratch() / "saved" / kDialogsFileName;
  corv::fuzz::put_file(file, corv::fuzz::input(data, size));

  // The same window, and the same window moved: both read the file.
  const corv::desktop::WindowRect rect{100, 50, 900, 650};
  const corv::desktop::WindowRect moved{160, 20, 960, 620};
  const std::optional<DialogCaptures> loaded = read_dialog_captures(file, rect);
  const std::optional<DialogCaptures> shifted = read_dialog_captures(file, moved);
  CORV_FUZZ_CHECK(loaded.has_value() == shifted.has_value(), "moving the window must not change what loads");
  if (!loaded) return 0;
  CORV_FUZZ_CHECK(follows(loaded->name, shifted->name, 60, -30), "");
  CORV_FUZZ_CHECK(follows(loaded->retry, shifted->retry, 60, -30), "");

  std::filesystem::create_directories(saved.parent_path());
  try {
    write_dialog_captures(saved, rect, loaded->name, loaded->retry);
  } catch (const corv::ValueError& error) {
    // Points carried far from where they were stored can make the record
    // outgrow the size cap; that is refused, and nothing is written.
    CORV_FUZZ_CHECK(std::strcmp(error.what(), kDialogCapturesTooLarge) == 0, error.what());
    return 0;
  }
  const std::optional<DialogCaptures> again = read_dialog_captures(saved, rect);
  CORV_FUZZ_CHECK(again.has_value(), "loaded captures must load again once saved");
  CORV_FUZZ_CHECK(same(again->name, loaded->name) && same(again->retry, loaded->retry), "");
  return 0;
}

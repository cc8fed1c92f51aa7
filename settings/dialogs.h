// Dialog calibrations, "Corvelle Dialogs.json", and carrying window-bound
// points along when the game window moves.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json.h"
#include "desktop/types.h"

namespace corv::settings {

inline constexpr const char* kGameSizeChanged = "Game size changed. Capture the permit and dialogs at this size again.";
inline constexpr const char* kDialogCapturesTooLarge = "Dialog captures exceed the settings size limit.";
inline constexpr const char* kDialogsFormat = "corvelle-dialogs";
inline constexpr std::size_t kDialogsCap = 16384;

// The parts of a shop dialog that are captured, by the names the
// dialog-capture file and the status texts give them.
enum class DialogPart { header, field, ok };
inline constexpr std::array<DialogPart, 3> kDialogParts{DialogPart::header, DialogPart::field, DialogPart::ok};
inline constexpr std::array<std::string_view, 3> kDialogPartNames{"header", "field", "ok"};
static_assert(kDialogPartNames.size() == static_cast<std::size_t>(DialogPart::ok) + 1);
constexpr std::string_view dialog_part_name(DialogPart part) {
  return kDialogPartNames[static_cast<std::size_t>(part)];
}
// The member that holds the colours around the header.
inline constexpr std::string_view kSampleKey = "sample";

// The two shop dialogs that are calibrated: the store-name dialog and the
// failure popup (which has no field).
enum class ShopDialog { name, failure };

// How a run confirms a dialog: by clicking its points, or with Enter.
enum class Confirm { mouse, enter };

// What a run needs of a dialog's calibration: the header, by which it sees
// the dialog, and with the mouse the points it clicks (the store-name
// dialog's field and OK button, the failure popup's OK button).
std::span<const DialogPart> needed_parts(ShopDialog dialog, Confirm confirm);

// One calibrated dialog. Empty means not captured. `extra` keeps members
// this version does not know, and `order` the order in which the members
// were added, so a file is written back as it was read.
struct DialogCalibration {
  std::optional<desktop::Point> header;
  std::vector<desktop::Rgb> sample;     // the PatchSample around header
  std::optional<desktop::Point> field;  // store-name dialog only
  std::optional<desktop::Point> ok;
  Json extra = Json::object();
  std::vector<std::string> order;

  bool empty() const { return order.empty(); }
  // Whether the part was captured; the header counts only with its sample.
  bool has(DialogPart part) const;
  void set_header(desktop::Point p, const desktop::PatchSample& s);
  void set_field(desktop::Point p);
  void set_ok(desktop::Point p);

  Json to_json() const;
  friend bool operator==(const DialogCalibration&, const DialogCalibration&) = default;
};

// Whether `cal` holds every part a run needs to confirm `dialog` so.
bool complete(const DialogCalibration& cal, ShopDialog dialog, Confirm confirm);

// The window a calibration was taken in.
using BoundWindow = std::pair<desktop::WindowIdentity, desktop::WindowRect>;

struct Offset {
  int dx = 0;
  int dy = 0;
  friend bool operator==(const Offset&, const Offset&) = default;
};

// Throws ValueError(kGameSizeChanged) unless both hold four values and the
// sizes agree.
Offset window_offset(std::span<const long long> before, std::span<const long long> after);
Offset window_offset(const desktop::WindowRect& before, const desktop::WindowRect& after);

DialogCalibration move_calibration(const DialogCalibration& cal, int dx, int dy);

struct DialogCaptures {
  DialogCalibration name;
  DialogCalibration retry;
};

// Throws ValueError(kDialogCapturesTooLarge) or OsError.
void write_dialog_captures(const std::filesystem::path& path, const desktop::WindowRect& rect,
                           const DialogCalibration& name, const DialogCalibration& retry);

// Both calibrations moved to `rect`, or nothing on any fault.
std::optional<DialogCaptures> read_dialog_captures(const std::filesystem::path& path, const desktop::WindowRect& rect);

// The six captures whose state the window shows, in the order it shows
// them, by the names its widgets carry.
enum class CaptureItem { permit, name_header, name_field, name_ok, retry_header, retry_ok };
inline constexpr std::array<CaptureItem, 6> kCaptureItems{CaptureItem::permit,       CaptureItem::name_header,
                                                          CaptureItem::name_field,   CaptureItem::name_ok,
                                                          CaptureItem::retry_header, CaptureItem::retry_ok};
inline constexpr std::array<std::string_view, 6> kCaptureItemNames{"permit",  "name_header",  "name_field",
                                                                   "name_ok", "retry_header", "retry_ok"};
constexpr std::string_view capture_item_name(CaptureItem item) {
  return kCaptureItemNames[static_cast<std::size_t>(item)];
}

// The dialog and part a capture item stands for; nothing for the permit.
struct DialogItem {
  ShopDialog dialog;
  DialogPart part;
};
std::optional<DialogItem> dialog_item(CaptureItem item);
// The item of a dialog's part; std::logic_error for the failure popup's
// field, which it does not have.
CaptureItem capture_item(ShopDialog dialog, DialogPart part);

// Which captures are usable for the captured window now.
struct CaptureIndicators {
  std::array<bool, kCaptureItems.size()> held{};

  bool operator[](CaptureItem item) const { return held[static_cast<std::size_t>(item)]; }
  void set(CaptureItem item, bool usable) { held[static_cast<std::size_t>(item)] = usable; }
  // How many of the parts a run needs to confirm `dialog` so are usable;
  // complete when all of them are.
  int usable(ShopDialog dialog, Confirm confirm) const;
  bool complete(ShopDialog dialog, Confirm confirm) const;
  friend bool operator==(const CaptureIndicators&, const CaptureIndicators&) = default;
};

// `target` is the captured window's (identity, rect), nothing when none.
CaptureIndicators capture_indicators(const std::optional<BoundWindow>& target, const DialogCalibration& name,
                                     const std::optional<BoundWindow>& name_target, const DialogCalibration& retry,
                                     const std::optional<BoundWindow>& retry_target, bool window_valid = true);

// The same for any target record with `identity` and `rect` members.
template <class T>
requires requires(const T& t) {
  t.identity;
  t.rect;
}
CaptureIndicators capture_indicators(const std::optional<T>& target, const DialogCalibration& name,
                                     const std::optional<BoundWindow>& name_target, const DialogCalibration& retry,
                                     const std::optional<BoundWindow>& retry_target, bool window_valid = true) {
  std::optional<BoundWindow> bound;
  if (target) bound = BoundWindow{target->identity, target->rect};
  return capture_indicators(bound, name, name_target, retry, retry_target, window_valid);
}

}  // namespace corv::settings

// Dialog calibrations, "Corvelle Dialogs.json", and carrying window-bound
// points along when the game window moves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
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
  void set_header(desktop::Point p, const desktop::PatchSample& s);
  void set_field(desktop::Point p);
  void set_ok(desktop::Point p);

  Json to_json() const;
  friend bool operator==(const DialogCalibration&, const DialogCalibration&) = default;
};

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

// Which captures are usable for the captured window now.
struct CaptureIndicators {
  bool permit = false;
  bool name_header = false;
  bool name_field = false;
  bool name_ok = false;
  bool retry_header = false;
  bool retry_ok = false;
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

// The relisting loop's settings, "Corvelle Loop.json". The record stays a
// JSON value: it is validated as stored data, and its captures keep the
// order in which they were taken.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/json.h"
#include "desktop/types.h"

namespace corv::settings {

using LoopSettings = Json;

inline constexpr std::array<std::string_view, 6> LOOP_KEYS{"etc",  "cash",           "item",
                                                           "open", "confirm_header", "confirm_ok"};

inline constexpr const char* kLoopInvalid = "Invalid relisting settings. Capture the loop controls again.";
inline constexpr const char* kLoopConfirm = "Invalid opening confirmation setting.";
inline constexpr const char* kLoopDigits = "Use whole quantity and meso price values without commas.";
inline constexpr const char* kLoopRange = "Enter a positive quantity and meso price within game limits.";
inline constexpr const char* kLoopLayout = "Invalid relisting layout.";
inline constexpr const char* kLoopCaptures = "Invalid relisting captures.";
inline constexpr const char* kLoopCapture = "Invalid relisting capture.";
inline constexpr const char* kLoopOutside = "Relisting target is outside the captured game.";
inline constexpr const char* kLoopSample = "Invalid relisting sample.";
inline constexpr const char* kLoopReference = "Invalid quantity/price reference.";
inline constexpr const char* kLoopReferenceMismatch =
    "Capture TO SELL with the same quantity and price before starting.";
inline constexpr const char* kLoopMissingCaptures =
    "Capture the item, both selected inventory tabs, Open Store and its confirmation controls first.";
inline constexpr const char* kLoopLayoutChanged = "Relisting layout changed. Capture the loop controls again.";
inline constexpr const char* kLoopTooLarge = "Relisting settings are too large.";
inline constexpr std::size_t kLoopCap = 32768;

// A fresh default record.
LoopSettings default_loop_settings();

// Returns `value` itself when valid; throws ValueError with the first
// failing rule's text. `rect` counts only when `complete`.
const LoopSettings& validate_loop_settings(const LoopSettings& value, bool complete = false,
                                           const std::optional<desktop::WindowRect>& rect = std::nullopt);

// Never fails: any fault gives a fresh default.
LoopSettings read_loop_settings(const std::filesystem::path& path);
std::optional<LoopSettings> load_loop_settings(const std::filesystem::path& path);

// A new record for the window now at `rect`; throws ValueError(
// kGameSizeChanged) when its size changed. Not validated.
LoopSettings move_loop_captures(const LoopSettings& config, const desktop::WindowRect& rect);

// The written bytes of a record; throws ValueError(kLoopTooLarge) above the
// cap. Run control writes them with write_loop_settings_bytes.
std::string loop_settings_bytes(const LoopSettings& config);

// Replaces the loop file with `bytes` as atomic_bytes does, keeping a file
// there that does not load as path + ".invalid" (replace_keeping_unloadable).
// Throws OsError.
void write_loop_settings_bytes(const std::filesystem::path& path, std::string_view bytes);

}  // namespace corv::settings

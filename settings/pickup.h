// The pickup shortcut and rate: "Corvelle Pickup.json".
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "settings/shortcuts.h"
#include "settings/text.h"

namespace corv::settings {

inline constexpr const char* kBareFunctionKey =
    "Bare function keys can toggle laptop controls. Use Alt+B for pickup instead.";
inline constexpr const char* kPickupSpeed = "Pickup speed must be 1–20 presses per second.";
inline constexpr const char* kPickupZ = "Z is the pickup key; choose action shortcuts without Z.";
inline constexpr const char* kPickupSeparate = "Choose a pickup shortcut separate from the other action shortcuts.";
inline constexpr std::size_t kPickupCap = 4096;

struct PickupSettings {
  std::string shortcut = "Alt+B";  // a normalised Hotkey label
  double rate = 6.0;               // presses of Z per second, 1 to 20
  Json to_json() const;
  friend bool operator==(const PickupSettings&, const PickupSettings&) = default;
};

// Throws ValueError (grammar, the four texts above, the number reader) or
// TypeError (a rate that is neither text nor number).
PickupSettings pickup_settings(const Json& shortcut, const LimitValue& rate, std::span<const Hotkey> hotkeys,
                               bool allow_legacy_function_key = false);
PickupSettings pickup_settings(const Json& shortcut, const LimitValue& rate, const ActionHotkeys& hotkeys,
                               bool allow_legacy_function_key = false);

// Never fails: any fault gives Alt+B at 6.0.
PickupSettings read_pickup_settings(const std::filesystem::path& path);
// Throws OsError.
void write_pickup_settings(const std::filesystem::path& path, const PickupSettings& value);

}  // namespace corv::settings

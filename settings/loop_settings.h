// The relisting loop's settings, "Corvelle Loop.json": the game-window
// rectangle the controls were captured in, the captured controls, the
// quantity and price to list, whether opening asks for a confirmation, and
// the TO SELL read-back reference. Every key of the file is spelled here
// only; the rest of the program reads and builds the typed record.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "desktop/types.h"
#include "settings/break_config.h"

namespace corv::settings {

// The captured controls, in the order the file format lists them.
enum class LoopKey { etc, cash, item, open, confirm_header, confirm_ok };

inline constexpr std::array<LoopKey, 6> kLoopKeys{LoopKey::etc,  LoopKey::cash,           LoopKey::item,
                                                  LoopKey::open, LoopKey::confirm_header, LoopKey::confirm_ok};

// The name of a capture in the file, in the run log and in the window's
// actions.
std::string_view loop_key_name(LoopKey key);
std::optional<LoopKey> parse_loop_key(std::string_view name);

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

// One captured control: a screen point and how it looked there (the patch
// around it, or the item's square row by row).
struct LoopCapture {
  desktop::Point point;
  std::vector<desktop::Rgb> sample;
  friend bool operator==(const LoopCapture&, const LoopCapture&) = default;
};

// The TO SELL fields as they read with the quantity and price typed.
struct SaleReference {
  std::string quantity;
  std::string price;
  std::string quantity_mask;
  std::string price_mask;
  friend bool operator==(const SaleReference&, const SaleReference&) = default;
};

struct LoopSettings {
  Number version = 1;
  std::optional<desktop::WindowRect> rect;  // none until the first capture
  // In the order first taken; taking a control again keeps its place.
  std::vector<std::pair<LoopKey, LoopCapture>> captures;
  std::string quantity = "1";
  std::string price;
  bool confirm = true;
  std::optional<SaleReference> sale_reference;
  // The members' order as a file had it, when not the written order, so a
  // file is written back as it was read.
  std::vector<std::string> order;

  const LoopCapture* capture(LoopKey key) const;
  void set_capture(LoopKey key, LoopCapture capture);

  Json to_json() const;
  // The record a stored value holds, checked by the partial rules in their
  // order; throws ValueError with the first failing rule's text.
  static LoopSettings from_json(const Json& value);

  friend bool operator==(const LoopSettings&, const LoopSettings&) = default;
};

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
// kGameSizeChanged) when its size changed or no rectangle is stored. Not
// validated.
LoopSettings move_loop_captures(const LoopSettings& config, const desktop::WindowRect& rect);

// The written bytes of a record; throws ValueError(kLoopTooLarge) above the
// cap.
std::string loop_settings_bytes(const LoopSettings& config);

// Validates partially, then replaces the file with write_loop_settings_bytes.
// Throws the ValueError of the rules or kLoopTooLarge (nothing written), or
// OsError.
void write_loop_settings(const std::filesystem::path& path, const LoopSettings& config);

// Replaces the loop file with `bytes` as atomic_bytes does, keeping a file
// there that does not load as path + ".invalid" (replace_keeping_unloadable).
// Throws OsError.
void write_loop_settings_bytes(const std::filesystem::path& path, std::string_view bytes);

}  // namespace corv::settings

// Global shortcuts: the grammar, the key-state tests, the conflict rules and
// the shortcut file. Shortcuts are polled from the key state, never received
// as events.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "desktop/adapter.h"

namespace corv::settings {

struct KeyName {
  std::string_view name;
  int code;
};

// Order is the order of modifiers in every label and key sequence.
inline constexpr std::array<KeyName, 3> MODIFIERS{{{"CTRL", 17}, {"ALT", 18}, {"SHIFT", 16}}};

inline constexpr std::array<KeyName, 14> SPECIAL_KEYS{{{"ESC", 27},
                                                       {"SPACE", 32},
                                                       {"F1", 112},
                                                       {"F2", 113},
                                                       {"F3", 114},
                                                       {"F4", 115},
                                                       {"F5", 116},
                                                       {"F6", 117},
                                                       {"F7", 118},
                                                       {"F8", 119},
                                                       {"F9", 120},
                                                       {"F10", 121},
                                                       {"F11", 122},
                                                       {"F12", 123}}};

inline constexpr std::array<std::string_view, 2> DEFAULT_SHORTCUTS{"Ctrl+Alt+S", "Ctrl+Alt+X"};
inline constexpr std::string_view DEFAULT_REOPEN_SHORTCUT = "Ctrl+Alt+R";
inline constexpr std::array<std::string_view, 3> REOPEN_CANDIDATES{DEFAULT_REOPEN_SHORTCUT, "Ctrl+Alt+O", "Alt+B"};
inline constexpr std::array<std::string_view, 6> LOOP_CANDIDATES{"Ctrl+Alt+L", "Ctrl+Alt+K", "Ctrl+Alt+J",
                                                                 "Ctrl+Alt+Y", "Ctrl+Alt+T", "Ctrl+Alt+G"};

inline constexpr const char* kHotkeyMalformed = "Use a key such as F6 or Ctrl+Alt+S, without duplicate keys.";
inline constexpr const char* kHotkeyModifierFirst =
    "Put Ctrl, Alt or Shift before one letter, digit, F1–F12, Space or Esc.";
inline constexpr const char* kHotkeyMainKey = "Choose a letter, digit, F1–F12, Space or Esc.";
inline constexpr const char* kHotkeysOverlap =
    "Choose shortcuts that do not overlap for start/stop and emergency stop.";
inline constexpr const char* kReopenMainKey =
    "Close & reopen must use a different main key from Start and Emergency stop.";
inline constexpr const char* kNoReopenShortcut = "Choose a separate shortcut for Close & reopen.";
inline constexpr const char* kLoopMainKey = "Relisting loop needs a different main key from the other shortcuts and Z.";
inline constexpr const char* kNoLoopShortcut = "Choose a separate relisting loop shortcut.";

// A parsed shortcut: the normalised label ("Ctrl+Alt+S") and its key codes,
// modifiers in MODIFIERS order, the main key last.
struct Hotkey {
  std::string label;
  std::vector<int> keys;
  int main_key() const { return keys.back(); }
  friend bool operator==(const Hotkey&, const Hotkey&) = default;
};

// Throws ValueError with one of the three grammar texts.
Hotkey parse_hotkey(std::string_view text);
inline Hotkey parse_hotkey(const char* text) { return parse_hotkey(std::string_view(text)); }
inline Hotkey parse_hotkey(const std::string& text) { return parse_hotkey(std::string_view(text)); }
// A stored value: a string as above, a whole number 0-9 as that digit key;
// anything else is refused like malformed text.
Hotkey parse_hotkey(const Json& value);

// Every code is down (asked in order, stopping at the first one up).
bool held(desktop::DesktopAdapter& desktop, std::span<const int> keys);
// held, and no Ctrl, Alt or Shift down that `keys` does not name.
bool held_exact(desktop::DesktopAdapter& desktop, std::span<const int> keys);

// Start/stop, emergency stop, close & reopen.
struct ActionHotkeys {
  Hotkey toggle;
  Hotkey stop;
  Hotkey reopen;
  std::array<const Hotkey*, 3> all() const { return {&toggle, &stop, &reopen}; }
  friend bool operator==(const ActionHotkeys&, const ActionHotkeys&) = default;
};

std::pair<Hotkey, Hotkey> hotkey_pair(const Json& toggle, const Json& stop);
ActionHotkeys action_hotkeys(const Json& toggle, const Json& stop, const Json& reopen);
std::string default_reopen_shortcut(const Json& toggle, const Json& stop);
Hotkey loop_hotkey(const Json& shortcut, std::span<const Hotkey> hotkeys, const std::optional<Hotkey>& pickup);
Hotkey loop_hotkey(const Json& shortcut, const ActionHotkeys& hotkeys, const std::optional<Hotkey>& pickup);
// The first loop candidate that fits; throws ValueError(kNoLoopShortcut).
Hotkey default_loop_hotkey(std::span<const Hotkey> hotkeys, const std::optional<Hotkey>& pickup);

// The shortcut file.
inline constexpr std::size_t kShortcutFileCap = 4096;
std::pair<std::string, std::string> load_hotkeys(const std::filesystem::path& path);
ActionHotkeys load_action_hotkeys(const std::filesystem::path& path);
Hotkey load_loop_hotkey(const std::filesystem::path& path, const ActionHotkeys& hotkeys,
                        const std::optional<Hotkey>& pickup);
// Throws ValueError (a refused shortcut; nothing written) or OsError.
ActionHotkeys save_action_hotkeys(const std::filesystem::path& path, const Json& toggle, const Json& stop,
                                  const Json& reopen, const Json& loop, const std::optional<Hotkey>& pickup);

}  // namespace corv::settings

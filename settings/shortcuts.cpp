#include "settings/shortcuts.h"

#include <algorithm>

#include "core/atomic.h"
#include "core/errors.h"
#include "settings/files.h"
#include "settings/text.h"

namespace corv::settings {

namespace {

std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

const KeyName* find_key(std::span<const KeyName> table, std::string_view name) {
  for (const auto& k : table) {
    if (k.name == name) return &k;
  }
  return nullptr;
}

bool contains(std::span<const int> keys, int code) { return std::find(keys.begin(), keys.end(), code) != keys.end(); }

// Every key of `a` is among those of `b`.
bool within(const Hotkey& a, const Hotkey& b) {
  return std::all_of(a.keys.begin(), a.keys.end(), [&](int code) { return contains(b.keys, code); });
}

// Either key set inside the other, equal sets included.
bool nested(const Hotkey& a, const Hotkey& b) { return within(a, b) || within(b, a); }

// Refuses a reopen shortcut whose main key is the toggle's or the stop's.
const Hotkey& check_reopen(const Hotkey& reopen, const Hotkey& toggle, const Hotkey& stop) {
  if (reopen.main_key() == toggle.main_key() || reopen.main_key() == stop.main_key()) {
    throw ValueError(kReopenMainKey);
  }
  return reopen;
}

// The first reopen candidate that fits beside toggle and stop.
Hotkey first_reopen(const Hotkey& toggle, const Hotkey& stop) {
  for (std::string_view candidate : REOPEN_CANDIDATES) {
    try {
      return check_reopen(parse_hotkey(candidate), toggle, stop);
    } catch (const ValueError&) {
    }
  }
  throw ValueError(kNoReopenShortcut);
}

const Hotkey& hotkey_of(const Hotkey& h) { return h; }
const Hotkey& hotkey_of(const Hotkey* h) { return *h; }

// Refuses a loop shortcut that holds Z or shares its main key with one of
// `others` or with the pickup shortcut.
template <class Others>
const Hotkey& check_loop(const Hotkey& loop, const Others& others, const std::optional<Hotkey>& pickup) {
  bool clash = contains(loop.keys, 90);
  for (const auto& other : others) clash = clash || hotkey_of(other).main_key() == loop.main_key();
  if (pickup) clash = clash || pickup->main_key() == loop.main_key();
  if (clash) throw ValueError(kLoopMainKey);
  return loop;
}

template <class Others>
Hotkey first_loop(const Others& others, const std::optional<Hotkey>& pickup) {
  for (std::string_view candidate : LOOP_CANDIDATES) {
    try {
      return check_loop(parse_hotkey(candidate), others, pickup);
    } catch (const ValueError&) {
    }
  }
  throw ValueError(kNoLoopShortcut);
}

}  // namespace

Hotkey parse_hotkey(std::string_view text) {
  std::vector<std::string> parts;
  parts.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '+')) + 1);
  std::size_t start = 0;
  for (;;) {
    const std::size_t plus = text.find('+', start);
    parts.push_back(upper_ascii(strip_space(text.substr(start, plus - start))));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].empty()) throw ValueError(kHotkeyMalformed);
    for (std::size_t j = 0; j < i; ++j) {
      if (parts[i] == parts[j]) throw ValueError(kHotkeyMalformed);
    }
  }
  const std::string& main = parts.back();
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (!find_key(MODIFIERS, parts[i])) throw ValueError(kHotkeyModifierFirst);
  }
  int code;
  std::string main_label;
  if (const KeyName* special = find_key(SPECIAL_KEYS, main)) {
    code = special->code;
    main_label = main == "ESC" ? "Esc" : main == "SPACE" ? "Space" : main;
  } else if (main.size() == 1 && ((main[0] >= 'A' && main[0] <= 'Z') || (main[0] >= '0' && main[0] <= '9'))) {
    code = main[0];
    main_label = main;
  } else {
    throw ValueError(kHotkeyMainKey);
  }
  Hotkey hotkey;
  hotkey.keys.reserve(parts.size());
  static constexpr std::string_view kWritten[] = {"Ctrl", "Alt", "Shift"};
  for (std::size_t m = 0; m < MODIFIERS.size(); ++m) {
    if (std::find(parts.begin(), parts.end() - 1, MODIFIERS[m].name) != parts.end() - 1) {
      hotkey.label += kWritten[m];
      hotkey.label += '+';
      hotkey.keys.push_back(MODIFIERS[m].code);
    }
  }
  hotkey.label += main_label;
  hotkey.keys.push_back(code);
  return hotkey;
}

Hotkey parse_hotkey(const Json& value) { return parse_hotkey(std::string_view(text_form(value))); }

bool held(desktop::DesktopAdapter& desktop, std::span<const int> keys) {
  for (int code : keys) {
    if (!desktop.pressed(code)) return false;
  }
  return true;
}

bool held_exact(desktop::DesktopAdapter& desktop, std::span<const int> keys) {
  if (!held(desktop, keys)) return false;
  for (const auto& m : MODIFIERS) {
    if (!contains(keys, m.code) && desktop.pressed(m.code)) return false;
  }
  return true;
}

std::pair<Hotkey, Hotkey> hotkey_pair(const Json& toggle, const Json& stop) {
  Hotkey t = parse_hotkey(toggle);
  Hotkey s = parse_hotkey(stop);
  if (nested(t, s)) throw ValueError(kHotkeysOverlap);
  return {std::move(t), std::move(s)};
}

ActionHotkeys action_hotkeys(const Json& toggle, const Json& stop, const Json& reopen) {
  auto [t, s] = hotkey_pair(toggle, stop);
  Hotkey r = parse_hotkey(reopen);
  check_reopen(r, t, s);
  return {std::move(t), std::move(s), std::move(r)};
}

std::string default_reopen_shortcut(const Json& toggle, const Json& stop) {
  std::pair<Hotkey, Hotkey> pair;
  try {
    pair = hotkey_pair(toggle, stop);
  } catch (const ValueError&) {
    // No candidate fits beside a refused pair.
    throw ValueError(kNoReopenShortcut);
  }
  return first_reopen(pair.first, pair.second).label;
}

Hotkey loop_hotkey(const Json& shortcut, std::span<const Hotkey> hotkeys, const std::optional<Hotkey>& pickup) {
  Hotkey loop = parse_hotkey(shortcut);
  check_loop(loop, hotkeys, pickup);
  return loop;
}

Hotkey loop_hotkey(const Json& shortcut, const ActionHotkeys& hotkeys, const std::optional<Hotkey>& pickup) {
  Hotkey loop = parse_hotkey(shortcut);
  check_loop(loop, hotkeys.all(), pickup);
  return loop;
}

Hotkey default_loop_hotkey(std::span<const Hotkey> hotkeys, const std::optional<Hotkey>& pickup) {
  return first_loop(hotkeys, pickup);
}

namespace {

// The shortcut file's object, or nothing on any fault.
std::optional<Json> read_shortcut_file(const std::filesystem::path& path) {
  auto doc = read_json_file(path, kShortcutFileCap);
  if (!doc || !doc->is_object()) return std::nullopt;
  return doc;
}

// The toggle and stop shortcuts of a read file, the defaults when either is
// missing or the pair is refused.
std::pair<Hotkey, Hotkey> pair_of(const std::optional<Json>& doc) {
  if (doc && doc->contains("toggle") && doc->contains("stop")) {
    try {
      return hotkey_pair(doc->at("toggle"), doc->at("stop"));
    } catch (const ValueError&) {
    }
  }
  return {parse_hotkey(DEFAULT_SHORTCUTS[0]), parse_hotkey(DEFAULT_SHORTCUTS[1])};
}

}  // namespace

std::pair<std::string, std::string> load_hotkeys(const std::filesystem::path& path) {
  auto [t, s] = pair_of(read_shortcut_file(path));
  return {std::move(t.label), std::move(s.label)};
}

// One read serves all three shortcuts, so they come from one version of the
// file even when a save lands in between. Each shortcut is read once: the
// label of a read shortcut reads back as the same shortcut.
ActionHotkeys load_action_hotkeys(const std::filesystem::path& path) {
  const std::optional<Json> doc = read_shortcut_file(path);
  auto [toggle, stop] = pair_of(doc);
  if (doc && doc->contains("reopen")) {
    try {
      Hotkey reopen = parse_hotkey(doc->at("reopen"));
      check_reopen(reopen, toggle, stop);
      return {std::move(toggle), std::move(stop), std::move(reopen)};
    } catch (const ValueError&) {
    }
  }
  Hotkey reopen = first_reopen(toggle, stop);
  return {std::move(toggle), std::move(stop), std::move(reopen)};
}

Hotkey load_loop_hotkey(const std::filesystem::path& path, const ActionHotkeys& hotkeys,
                        const std::optional<Hotkey>& pickup) {
  if (auto doc = read_shortcut_file(path); doc && doc->contains("loop")) {
    try {
      return loop_hotkey(doc->at("loop"), hotkeys, pickup);
    } catch (const ValueError&) {
    }
  }
  return first_loop(hotkeys.all(), pickup);
}

ActionHotkeys save_action_hotkeys(const std::filesystem::path& path, const Json& toggle, const Json& stop,
                                  const Json& reopen, const Json& loop, const std::optional<Hotkey>& pickup) {
  ActionHotkeys hotkeys = action_hotkeys(toggle, stop, reopen);
  Json record = Json::object();
  record["toggle"] = hotkeys.toggle.label;
  record["stop"] = hotkeys.stop.label;
  record["reopen"] = hotkeys.reopen.label;
  record["loop"] = loop_hotkey(loop, hotkeys, pickup).label;
  atomic_write(path, write_json(record), ".corv-", ".tmp");
  return hotkeys;
}

}  // namespace corv::settings

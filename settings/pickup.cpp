#include "settings/pickup.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/atomic.h"
#include "core/errors.h"
#include "settings/files.h"

namespace corv::settings {

Json PickupSettings::to_json() const {
  Json out = Json::object();
  out["shortcut"] = shortcut;
  out["rate"] = rate;
  return out;
}

PickupSettings pickup_settings(const Json& shortcut, const LimitValue& rate, std::span<const Hotkey> hotkeys,
                               bool allow_legacy_function_key) {
  const Hotkey pickup = parse_hotkey(shortcut);
  if (pickup.keys.size() == 1 && pickup.main_key() >= 112 && pickup.main_key() <= 123 && !allow_legacy_function_key) {
    throw ValueError(kBareFunctionKey);
  }
  const double r = to_float(rate);
  if (!std::isfinite(r) || r < 1 || r > 20) throw ValueError(kPickupSpeed);
  auto has_z = [](const Hotkey& h) { return std::find(h.keys.begin(), h.keys.end(), 90) != h.keys.end(); };
  if (has_z(pickup) || std::any_of(hotkeys.begin(), hotkeys.end(), has_z)) throw ValueError(kPickupZ);
  const std::set<int> mine(pickup.keys.begin(), pickup.keys.end());
  for (const auto& other : hotkeys) {
    const std::set<int> theirs(other.keys.begin(), other.keys.end());
    if (std::includes(theirs.begin(), theirs.end(), mine.begin(), mine.end()) ||
        std::includes(mine.begin(), mine.end(), theirs.begin(), theirs.end())) {
      throw ValueError(kPickupSeparate);
    }
  }
  return {pickup.label, r};
}

PickupSettings pickup_settings(const Json& shortcut, const LimitValue& rate, const ActionHotkeys& hotkeys,
                               bool allow_legacy_function_key) {
  const Hotkey three[] = {hotkeys.toggle, hotkeys.stop, hotkeys.reopen};
  return pickup_settings(shortcut, rate, three, allow_legacy_function_key);
}

PickupSettings read_pickup_settings(const std::filesystem::path& path) {
  auto doc = read_json_file(path, kPickupCap);
  if (doc && doc->is_object() && doc->size() == 2 && doc->contains("shortcut") && doc->contains("rate")) {
    try {
      return pickup_settings(doc->at("shortcut"), doc->at("rate"), std::span<const Hotkey>{}, true);
    } catch (const ValueError&) {
    } catch (const TypeError&) {
    }
  }
  return {};
}

void write_pickup_settings(const std::filesystem::path& path, const PickupSettings& value) {
  atomic_write(path, write_json(value.to_json()), ".corv-pickup-");
}

}  // namespace corv::settings

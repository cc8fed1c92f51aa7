#include "app/pages/page_vars.h"

#include "core/json.h"
#include "settings/text.h"

namespace corv::app {

namespace {

std::vector<tk::StringVar> shortcut_texts(const tk::Interp& root, const settings::ActionHotkeys& hotkeys) {
  std::vector<tk::StringVar> vars;
  for (const settings::Hotkey* hotkey : hotkeys.all()) vars.emplace_back(root, hotkey->label);
  return vars;
}

}  // namespace

ClickerPage::ClickerPage(const tk::Interp& root, const settings::Preferences& preferences)
    : rate(root, settings::text_form(preferences.rate)),
      seconds(root, settings::text_form(preferences.seconds)),
      until_success(root, preferences.until_success),
      confirm_enter(root, preferences.confirm_enter) {}

StoreNamePage::StoreNamePage(const tk::Interp& root, const settings::Preferences& preferences)
    : auto_enabled(root, preferences.auto_enabled), store_name(root, preferences.store_name) {}

RetryPopupPage::RetryPopupPage(const tk::Interp& root, const settings::Preferences& preferences)
    : retry_enabled(root, preferences.retry_enabled) {}

ShortcutsPage::ShortcutsPage(const tk::Interp& root, const settings::ActionHotkeys& hotkeys,
                             const settings::Hotkey& loop, const settings::PickupSettings& pickup)
    : shortcut_vars(shortcut_texts(root, hotkeys)),
      loop_shortcut(root, loop.label),
      active_hotkeys(root),
      pickup_warning(root),
      pickup_shortcut(root, pickup.shortcut),
      pickup_rate(root, settings::text_form(Json(pickup.rate))) {}

}  // namespace corv::app

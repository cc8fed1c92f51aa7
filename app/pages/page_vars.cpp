#include "app/pages/page_vars.h"

#include "core/json.h"
#include "settings/text.h"

namespace corv::app {

ClickerPage::ClickerPage(const tk::Interp& root, const settings::Preferences& preferences)
    : rate(root, settings::text_form(preferences.rate)),
      seconds(root, settings::text_form(preferences.seconds)),
      until_success(root, preferences.until_success),
      confirm_enter(root, preferences.confirm_enter) {}

StoreNamePage::StoreNamePage(const tk::Interp& root, const settings::Preferences& preferences)
    : auto_enabled(root, preferences.auto_enabled), store_name(root, preferences.store_name) {}

RetryPopupPage::RetryPopupPage(const tk::Interp& root, const settings::Preferences& preferences)
    : retry_enabled(root, preferences.retry_enabled) {}

}  // namespace corv::app

// The variables and widgets of the pages that several groups read: each
// variable exists with its first value whether or not the window is built,
// and the page's builder fills in the widget paths (empty without a window).
#pragma once

#include <string>

#include "settings/dialogs.h"
#include "settings/preferences.h"
#include "tk/interp.h"
#include "tk/var.h"

namespace corv::app {

// The Clicker page with its relisting-loop section, and the run bar.
struct ClickerPage {
  ClickerPage(const tk::Interp& root, const settings::Preferences& preferences);

  tk::StringVar rate;
  tk::StringVar seconds;
  tk::BoolVar until_success;
  tk::BoolVar confirm_enter;
  // How runs confirm dialogs, as "Use Enter to confirm dialogs" says.
  settings::Confirm confirm() const {
    return confirm_enter.get() ? settings::Confirm::enter : settings::Confirm::mouse;
  }
  std::string capture_button;
  std::string fixed_rate_input;
  std::string time_limit_input;
  std::string test_button;
  std::string loop_start_button;
  std::string start_button;
  std::string reopen_button;
};

struct StoreNamePage {
  StoreNamePage(const tk::Interp& root, const settings::Preferences& preferences);

  tk::BoolVar auto_enabled;
  tk::StringVar store_name;
  std::string store_name_input;
};

struct RetryPopupPage {
  RetryPopupPage(const tk::Interp& root, const settings::Preferences& preferences);

  tk::BoolVar retry_enabled;
};

}  // namespace corv::app

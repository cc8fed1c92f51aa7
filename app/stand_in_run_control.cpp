// Stand-in for run control until its own file is written: it does the least that
// keeps the program whole. Delete this file when the real one lands.
#include <memory>

#include "app/calibration.h"
#include "app/commands.h"
#include "app/corv_app.h"
#include "app/pages.h"
#include "app/pages/page_builders.h"
#include "app/poll.h"
#include "app/run_control.h"
#include "app/shortcut_editing.h"
#include "app/update_control.h"
#include "core/errors.h"
#include "sessions/auto_name.h"
#include "sessions/auto_retry.h"
#include "updates/fetch/identity.h"


namespace corv::app {

using tk::Obj;

// --- run control ----------------------------------------------------------------------

void RunControl::arm(ArmAction, int) {}
void RunControl::countdown(std::string, int) {}

void RunControl::stop() {
  sessions::ClickSession& session = *app_.session;
  session.stop();
  app_.cancel(app_.pending);
  const std::string count = std::to_string(session.count());
  app_.hint.set(session.reason() + " Clicks sent: " + count + ".");
  app_.metric.set(count + " clicks sent | STOPPED");
  app_.break_progress.set(kNotRunning);
}

void RunControl::start_pickup() {}
void RunControl::follow_idle_window() {}

void RunControl::check_capture_window() {
  if (!app_.target) {
    app_.capture_window_valid = true;
  } else {
    const sessions::Target& target = *app_.target;
    try {
      app_.capture_window_valid = app_.desktop->identity(target.identity.window) == target.identity &&
                                  app_.desktop->rect(target.identity.window) == target.rect;
    } catch (const ValueError&) {
      app_.capture_window_valid = false;
    } catch (const OsError&) {
      app_.capture_window_valid = false;
    }
  }
  refresh_capture_indicators();
}

void RunControl::refresh_capture_indicators() { pages::refresh_setup_summary(app_); }
void RunControl::change_confirmation_mode() {}
void RunControl::poll_hotkeys() {}
void RunControl::start(bool, bool) {}
void RunControl::start_reopen() {}
std::unique_ptr<sessions::AutoName> RunControl::auto_name_handler(bool) { return nullptr; }
std::unique_ptr<sessions::AutoRetry> RunControl::auto_retry_handler() { return nullptr; }

}  // namespace corv::app

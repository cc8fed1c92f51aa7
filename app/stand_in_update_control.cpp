// Stand-in for update control until its own file is written: it does the least that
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

// --- update control -----------------------------------------------------------------------

// Only what the run gate needs: the run buttons follow it every 200 ms.
void UpdateControl::poll_updates() {
  const bool open = app_.poll_loop.run_block_reason().empty() && !app_.update_busy && !app_.restart_required;
  for (const std::string* button : {&app_.start_button, &app_.test_button, &app_.reopen_button}) {
    app_.set_state(*button, open);
  }
  app_.update_timer = app_.after(kUpdatePumpMs, [this] { poll_updates(); });
}

void UpdateControl::check_for_updates() {}
void UpdateControl::require_update(const updates::ReleaseManifest&) {}
void UpdateControl::install_update() {}
void UpdateControl::restart() {}

}  // namespace corv::app

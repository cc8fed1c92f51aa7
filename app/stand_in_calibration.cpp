// Stand-in for calibration until its own file is written: it does the least that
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

// --- calibration ------------------------------------------------------------------------

void Calibration::detect_visible_dialog() {}
void Calibration::capture_dialog(std::string_view) {}
void Calibration::capture_retry(std::string_view) {}
void Calibration::persist_dialog_captures() {}
void Calibration::restore_dialog_captures() {}
void Calibration::capture_loop(std::string_view) {}
settings::LoopSettings Calibration::current_loop_settings(bool) { return app_.loop_config; }
void Calibration::save_loop_settings() {}

}  // namespace corv::app

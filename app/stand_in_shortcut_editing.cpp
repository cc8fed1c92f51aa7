// Stand-in for shortcut editing until its own file is written: it does the least that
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

// --- shortcut editing -------------------------------------------------------------------

void ShortcutEditing::record_hotkey(int) {}
void ShortcutEditing::apply_hotkeys() {}
void ShortcutEditing::save_pickup() {}
void ShortcutEditing::refresh_hotkey_label() {}

}  // namespace corv::app

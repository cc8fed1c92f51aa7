// The visibility test both dialog handlers share: the game in front, at its
// captured rectangle, and the calibrated sample matching again.
#pragma once

#include "desktop/adapter.h"
#include "sessions/target.h"
#include "settings/dialogs.h"

namespace corv::sessions {

bool calibrated_dialog_visible(desktop::DesktopAdapter& desktop, const Target& target,
                               const settings::DialogCalibration& calibration);

}  // namespace corv::sessions

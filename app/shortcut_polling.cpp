#include "app/shortcut_polling.h"

#include <optional>
#include <span>
#include <vector>

#include "app/corv_app.h"
#include "sessions/click_session.h"
#include "sessions/target.h"
#include "settings/shortcuts.h"

namespace corv::app {

namespace {

// Whether the keys are held as the shortcut asks: among others, or alone.
using KeyTest = bool (*)(desktop::DesktopAdapter&, std::span<const int>);

// A shortcut without keys (none set) is never held.
bool held_keys(desktop::DesktopAdapter& desktop, const std::vector<int>& keys, KeyTest test) {
  return !keys.empty() && test(desktop, keys);
}

}  // namespace

ShortcutEdges::Fired ShortcutEdges::update(const HeldShortcuts& held) {
  Fired fired;
  const bool was_loop = loop_;
  const bool was_pickup = pickup_;
  loop_ = held.loop;
  pickup_ = held.pickup;
  if (!ready_) {
    ready_ = !held.toggle && !held.emergency && !held.reopen && !held.pickup && !held.loop;
    toggle_ = held.toggle;
    reopen_ = held.reopen;
    return fired;
  }
  fired.armed = true;
  fired.toggle = held.toggle && !toggle_;
  fired.reopen = held.reopen && !reopen_;
  fired.loop = held.loop && !was_loop;
  fired.pickup = held.pickup && !was_pickup;
  toggle_ = held.toggle;
  reopen_ = held.reopen;
  return fired;
}

void ShortcutEdges::disarm() {
  ready_ = false;
  toggle_ = false;
  reopen_ = false;
}

void ShortcutPolling::poll() {
  desktop::DesktopAdapter& desktop = app_.adapter();
  const sessions::ClickSession& session = app_.session();
  const ShortcutEditing& shortcuts = app_.shortcut_editing();
  RunControl& run = app_.run();
  HeldShortcuts held;
  held.toggle = held_keys(desktop, shortcuts.hotkeys().toggle.keys, settings::held);
  held.emergency = held_keys(desktop, shortcuts.hotkeys().stop.keys, settings::held);
  held.reopen = held_keys(desktop, shortcuts.hotkeys().reopen.keys, settings::held_exact);
  held.pickup = shortcuts.pickup_hotkey() && held_keys(desktop, shortcuts.pickup_hotkey()->keys, settings::held_exact);
  held.loop = held_keys(desktop, shortcuts.loop_hotkey().keys, settings::held_exact);

  const ShortcutEdges::Fired fired = edges_.update(held);
  // The emergency stop acts armed or not, on every poll while it is held.
  if (held.emergency) {
    run.stop();
    return;
  }
  if (!fired.armed) return;
  if (int{held.toggle} + int{held.reopen} + int{held.pickup} + int{held.loop} >= 2) {
    run.stop();
    edges_.disarm();
    app_.hint().set(kOneShortcutOnly);
    return;
  }

  const bool busy = run.counting_down() || session.active();
  const std::optional<sessions::Target>& target = app_.calibration().target();
  auto game_in_front = [&] { return desktop.foreground() == std::optional(target->identity); };

  if (fired.loop) {
    if (busy) {
      run.stop();
    } else if (!target) {
      app_.hint().set(kLoopNeedsPermit);
    } else if (!game_in_front()) {
      app_.hint().set(kLoopNeedsFocus);
    } else {
      run.arm(ArmKind::loop_start);
    }
    return;
  }
  if (fired.pickup) {
    if (session.active() && session.pickup_mode()) {
      run.stop();
    } else if (busy) {
      app_.hint().set(kStopBeforePickup);
    } else {
      run.start_pickup();
    }
    return;
  }
  if (fired.reopen) {
    if (busy) {
      app_.hint().set(kReopenWhileBusy);
    } else if (!target) {
      app_.hint().set(kReopenNeedsPermit);
    } else if (!game_in_front()) {
      app_.hint().set(kReopenNeedsFocus);
    } else {
      run.arm(ArmKind::reopen, 0);
    }
    return;
  }
  if (fired.toggle) {
    if (busy) {
      run.stop();
    } else {
      run.start();
    }
  }
}

}  // namespace corv::app

// Shortcut polling: once per poll tick the shortcuts in force are read from
// the desktop's key state and their presses turned into actions.
//
// Uses: run control (arm, stop, start, pickup) for the actions; reads the
// shortcuts in force (shortcut editing), the captured window (calibration)
// and the click session.
#pragma once

#include <string_view>

namespace corv::app {

class CorvApp;

inline constexpr std::string_view kOneShortcutOnly = "Release the shortcuts, then press only one action shortcut.";
inline constexpr std::string_view kLoopNeedsPermit = "Capture the Cash permit before starting the relisting loop.";
inline constexpr std::string_view kLoopNeedsFocus = "Focus the captured game before starting the relisting loop.";
inline constexpr std::string_view kReopenWhileBusy =
    "A run or countdown is already active. Stop it before Close & reopen.";
inline constexpr std::string_view kReopenNeedsPermit = "Capture the Cash permit before using Close & reopen.";
inline constexpr std::string_view kReopenNeedsFocus =
    "Focus the captured game before using the Close & reopen shortcut.";

// The five shortcuts as one poll found them held.
struct HeldShortcuts {
  bool toggle = false;
  bool emergency = false;
  bool reopen = false;
  bool pickup = false;
  bool loop = false;
};

// The presses of the shortcuts between polls. Disarmed, nothing fires until
// a poll finds none held, so a shortcut still down from the recorder, a save
// or the run gate does not act when the window gets it back.
class ShortcutEdges {
 public:
  // What one poll makes of the held shortcuts: each fires on the first
  // poll that finds it held; nothing fires while disarmed.
  struct Fired {
    bool armed = false;
    bool toggle = false;
    bool reopen = false;
    bool pickup = false;
    bool loop = false;
  };
  Fired update(const HeldShortcuts& held);
  // Nothing fires until all are released; toggle and reopen start over.
  void disarm();
  // A newly saved loop or pickup shortcut starts over as released.
  void forget_loop() { loop_ = false; }
  void forget_pickup() { pickup_ = false; }

 private:
  friend struct AppProbe;
  bool ready_ = false;
  bool toggle_ = false;
  bool reopen_ = false;
  bool pickup_ = false;
  bool loop_ = false;
};

class ShortcutPolling {
 public:
  explicit ShortcutPolling(CorvApp& app) : app_(app) {}

  // One poll: the emergency stop acts on every poll while it is held, the
  // other shortcuts once per press; two pressed together stop and disarm.
  void poll();

  // See ShortcutEdges.
  void disarm() { edges_.disarm(); }
  void forget_loop() { edges_.forget_loop(); }
  void forget_pickup() { edges_.forget_pickup(); }

 private:
  friend struct AppProbe;
  CorvApp& app_;
  ShortcutEdges edges_;
};

}  // namespace corv::app

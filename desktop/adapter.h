// The desktop interface: every window query, capture and input of the program
// goes through one object of this type. Adapters never wait, sleep, retry or
// start threads, and fetch every answer from the system afresh.
//
// Errors are part of each operation's contract, and callers tell the kinds
// apart: a ValueError is the user's to fix and its text is the final message;
// an OsError is a platform or permission failure or a stop of guarded input.
// Where the two adapters differ below, callers rely on the difference (a lost
// focus during `frame` is a tick that saw nothing on Windows, a stop on macOS).
// Every text is the raising adapter's own constant; the shared ones are here.
//
// Guards: the guarded input operations ask their InputGuard before each key
// press, and only after the target was found in front. False stops the
// operation with its stop OsError; an exception the guard raises passes
// through unchanged, of its own kind. An empty guard always allows input.
// Input sent before an error stays sent; every press an operation attempted
// is followed by its release.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "desktop/types.h"

namespace corv::desktop {

class DesktopAdapter {
 public:
  virtual ~DesktopAdapter() = default;

  // The window's identity while it exists, else nothing. Never fails.
  virtual std::optional<WindowIdentity> identity(std::int64_t window_id) = 0;
  // The window that receives keyboard input, or nothing. Never fails.
  virtual std::optional<WindowIdentity> foreground() = 0;
  // The title in UTF-8, empty when there is none or the window is gone.
  // macOS: OsError when a privacy permission is missing; Windows never fails.
  virtual std::string title(std::int64_t window_id) = 0;
  // OsError when the bounds cannot be read (on macOS: the window is gone).
  virtual WindowRect rect(std::int64_t window_id) = 0;
  // macOS never fails; Windows: OsError when the position cannot be read.
  virtual Point cursor() = 0;
  // The top-level window under the screen point, or nothing. Never fails.
  virtual std::optional<WindowIdentity> owner(Point point) = 0;
  // Whether the key (a Windows virtual-key code) is down. Never fails; a
  // code the adapter cannot map answers false.
  virtual bool pressed(int vk) = 0;
  // Brings the target forward; whether it is in front afterwards. ValueError
  // when the captured window is closed or its id names another window now;
  // macOS: OsError first when a privacy permission is missing.
  virtual bool activate(const WindowIdentity& target) = 0;
  // One left click at the point. OsError, before anything is sent, when the
  // target is not in front or another window owns the point (tested before
  // and after the cursor moves); OsError when the events cannot be made, are
  // refused or (Windows) the cursor cannot be read or moved. Never a
  // ValueError.
  virtual void click(Point point, const WindowIdentity& target) = 0;
  // The 48 colours around the point; fails as `region` fails.
  virtual PatchSample patch(Point center) = 0;
  // Types UTF-8 text as Unicode key events. ValueError(kTextNotUtf8), before
  // anything is checked or sent, for text that is not valid UTF-8; an empty
  // text does nothing at all. OsError when the target is not in front or the
  // guard refuses before a character, or when key events cannot be made or
  // are refused.
  virtual void type_text(std::string_view text, const WindowIdentity& target, const InputGuard& guard) = 0;
  // Enter, after one target and guard check. OsError as `type_text`.
  virtual void press_enter(const WindowIdentity& target, const InputGuard& guard) = 0;
  // A chord of set-1 scan codes, released in reverse order. ValueError,
  // before anything is checked or sent, for a chord the adapter cannot send
  // (macOS: empty, or a code outside its five; Windows: a code that does not
  // fit 16 bits; an empty chord does nothing there). Otherwise OsError as
  // `type_text`, checked before each code.
  virtual void press_scans(std::span<const int> scans, const WindowIdentity& target, const InputGuard& guard) = 0;
  // One edge of the pickup key. A press checks target and guard (OsError as
  // `type_text`); a release checks nothing, so a held key can always be let
  // go, and fails only when its event cannot be made or is refused (OsError).
  virtual void pickup_key(bool down, const WindowIdentity& target, const InputGuard& guard) = 0;
  // The whole target window. ValueError for a window outside 100..4096 by
  // 100..2304; the OsErrors of `rect` and `region`. A target not in front
  // before or after the capture is a ValueError on Windows and the guard's
  // OsError on macOS (where a missing permission is an OsError too).
  virtual ScreenFrame frame(const WindowIdentity& target) = 0;
  // A screen rectangle. ValueError(kUnsupportedRegion) unless 1..4096 by
  // 1..2304; OsError when the capture fails (macOS: and first, when a
  // privacy permission is missing).
  virtual ScreenFrame region(int left, int top, int width, int height) = 0;

  // Only the macOS adapter can ask the system for its privacy permissions;
  // (accessibility, screen recording). Elsewhere this throws TypeError,
  // which the caller catches and answers with its fallback text.
  virtual std::pair<bool, bool> request_permissions();
};

// The one size test `region` applies on every adapter.
inline constexpr int kMaxCaptureWidth = 4096;
inline constexpr int kMaxCaptureHeight = 2304;
inline constexpr int kMinFrameSide = 100;
inline constexpr const char* kUnsupportedRegion = "Unsupported capture region.";
// Text to type must be valid UTF-8; the same refusal on every adapter.
inline constexpr const char* kTextNotUtf8 = "Text to type is not valid UTF-8.";

}  // namespace corv::desktop

#include "desktop/macos/mac_desktop.h"

#include <chrono>
#include <exception>
#include <mutex>

#include "core/errors.h"
#include "core/numeric.h"
#include "core/utf8.h"
#include "desktop/keys.h"

namespace corv::desktop::macos {

namespace {

std::mutex loader_mutex;
MacSystemLoader& installed_loader() {
  static MacSystemLoader loader;
  return loader;
}

double monotonic_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::optional<std::uint16_t> chord_key(int scan) {
  for (auto [code, mac] : CHORD_KEYS)
    if (code == scan) return mac;
  return std::nullopt;
}

std::optional<WindowIdentity> identity_of(const CGWindowInfo& record) {
  if (!record.kCGWindowNumber || !record.kCGWindowOwnerPID) return std::nullopt;
  return WindowIdentity{*record.kCGWindowNumber, *record.kCGWindowOwnerPID};
}

CGWindowBounds bounds_of(const CGWindowInfo& record) { return record.kCGWindowBounds.value_or(CGWindowBounds{}); }

}  // namespace

void set_mac_system_loader(MacSystemLoader loader) {
  std::lock_guard lock(loader_mutex);
  installed_loader() = std::move(loader);
}

std::shared_ptr<MacSystem> load_mac_system() {
  MacSystemLoader loader;
  {
    std::lock_guard lock(loader_mutex);
    loader = installed_loader();
  }
  if (!loader) throw OsError("The macOS frameworks are not available on this platform.");
  auto system = loader();
  if (!system) throw OsError("The macOS frameworks could not be loaded.");
  return system;
}

std::string permission_error_text(bool accessibility, bool screen) {
  std::string missing;
  if (!accessibility) missing = "Accessibility";
  if (!screen) missing += missing.empty() ? "Screen Recording" : ", Screen Recording";
  return "Enable " + missing + " for your " + kHostAppName +
         "/Terminal app in System Settings > Privacy & Security, then quit and reopen Corvelle.";
}

std::string mac_permissions_hint(DesktopAdapter& desktop) {
  try {
    auto [accessibility, screen] = desktop.request_permissions();
    if (accessibility && screen) return kPermissionsReady;
    return std::string("Allow ") + kHostAppName +
           " / Terminal in System Settings > Privacy & Security > Accessibility and Screen "
           "Recording, then reopen Corvelle.";
  } catch (const std::exception&) {
    return std::string(
               "Open System Settings > Privacy & Security and allow Accessibility and Screen "
               "Recording for ") +
           kHostAppName + " / Terminal.";
  }
}

ScreenFrame make_screen_frame(int width, int height, FrameBytes bgra) {
  return ScreenFrame(width, height, std::move(bgra));
}

MacDesktop::MacDesktop(FrameMaker frame_type, std::shared_ptr<MacSystem> system, Clock clock)
    : frame_type_(std::move(frame_type)), system_(std::move(system)), clock_(std::move(clock)) {
  if (!frame_type_) throw std::logic_error("MacDesktop needs a frame maker.");
  if (!system_) {
    try {
      system_ = load_mac_system();
    } catch (const std::exception&) {
      std::throw_with_nested(OsError(kLoadFailed));
    }
  }
  if (!clock_) clock_ = monotonic_seconds;
}

// ---- permissions -----------------------------------------------------------

std::pair<bool, bool> MacDesktop::request_permissions() {
  system_->AXIsProcessTrustedWithOptions(AXTrustedCheckOptions{true});
  system_->CGRequestScreenCaptureAccess();
  return permissions();
}

std::pair<bool, bool> MacDesktop::permissions() {
  bool accessibility = system_->AXIsProcessTrusted();
  bool screen = system_->CGPreflightScreenCaptureAccess();
  return {accessibility, screen};
}

void MacDesktop::require_permissions() {
  auto [accessibility, screen] = permissions();
  if (accessibility && screen) return;
  throw OsError(permission_error_text(accessibility, screen));
}

// ---- window list and queries -----------------------------------------------

std::vector<CGWindowInfo> MacDesktop::windows() {
  auto list = system_->CGWindowListCopyWindowInfo(kCGWindowListOptionOnScreenOnly, kCGNullWindowID);
  if (!list) return {};
  return std::move(*list);
}

std::optional<CGWindowInfo> MacDesktop::info(std::int64_t window_id) {
  for (auto& record : windows())
    if (record.kCGWindowNumber == window_id) return std::move(record);
  return std::nullopt;
}

std::optional<WindowIdentity> MacDesktop::identity(std::int64_t window_id) {
  auto record = info(window_id);
  if (!record) return std::nullopt;
  return identity_of(*record);
}

std::optional<WindowIdentity> MacDesktop::foreground() {
  auto app = system_->frontmostApplication();
  if (!app) return std::nullopt;
  const std::int64_t pid = app->processIdentifier;
  for (const auto& record : windows()) {
    if (record.kCGWindowOwnerPID != pid || !record.kCGWindowNumber) continue;
    if (record.kCGWindowLayer.value_or(0) != 0) continue;
    if (!(record.kCGWindowAlpha.value_or(1.0) > 0)) continue;
    return WindowIdentity{*record.kCGWindowNumber, pid};
  }
  return std::nullopt;
}

std::string MacDesktop::title(std::int64_t window_id) {
  require_permissions();
  auto record = info(window_id);
  if (!record) return {};
  return record->kCGWindowName.value_or(std::string());
}

WindowRect MacDesktop::rect(std::int64_t window_id) {
  auto record = info(window_id);
  if (!record) throw OsError(kWindowGone);
  const CGWindowBounds b = bounds_of(*record);
  const auto x = static_cast<int>(round_half_even_int(b.X.value_or(0)));
  const auto y = static_cast<int>(round_half_even_int(b.Y.value_or(0)));
  const auto w = static_cast<int>(round_half_even_int(b.Width.value_or(0)));
  const auto h = static_cast<int>(round_half_even_int(b.Height.value_or(0)));
  return {x, y, x + w, y + h};
}

Point MacDesktop::cursor() {
  CGEventRef event = system_->CGEventCreate();
  // The interface promises a position here. Without an event there is none
  // to read, so the origin stands in: every caller tests the owner of the
  // cursor point, and the origin lies under the menu bar, not in the game.
  if (!event) return {0, 0};
  CGPoint at = system_->CGEventGetLocation(*event);
  return {static_cast<int>(round_half_even_int(at.x)), static_cast<int>(round_half_even_int(at.y))};
}

std::optional<WindowIdentity> MacDesktop::owner(Point point) {
  const double x = point.x;
  const double y = point.y;
  for (const auto& record : windows()) {
    if (!(record.kCGWindowAlpha.value_or(1.0) > 0)) continue;
    const CGWindowBounds b = bounds_of(record);
    const double left = b.X.value_or(0), top = b.Y.value_or(0);
    const double width = b.Width.value_or(0), height = b.Height.value_or(0);
    if (left <= x && x < left + width && top <= y && y < top + height) {
      // A window whose owner cannot be told still covers the point.
      return identity_of(record);
    }
  }
  return std::nullopt;
}

bool MacDesktop::pressed(int vk) {
  if (!system_->AXIsProcessTrusted()) return false;
  for (const auto& m : MODIFIERS) {
    if (m.vk != vk) continue;
    return system_->CGEventSourceKeyState(kCGEventSourceStateCombinedSessionState, m.left) ||
           system_->CGEventSourceKeyState(kCGEventSourceStateCombinedSessionState, m.right);
  }
  for (auto [code, mac] : KEYS) {
    if (code == vk) return system_->CGEventSourceKeyState(kCGEventSourceStateCombinedSessionState, mac);
  }
  return false;
}

// ---- input -----------------------------------------------------------------

void MacDesktop::guard(const WindowIdentity& target, const InputGuard& check) {
  require_permissions();
  if (foreground() != target) throw OsError(kInputStopped);
  if (check && !check()) throw OsError(kInputStopped);
}

void MacDesktop::post(CGEvent* event, std::uint64_t flags) {
  if (event == nullptr) throw OsError(kNoInputEvent);
  system_->CGEventSetFlags(*event, flags);
  system_->CGEventPost(kCGHIDEventTap, *event);
}

CGEventRef MacDesktop::key(std::uint16_t code, bool down) { return system_->CGEventCreateKeyboardEvent(code, down); }

bool MacDesktop::activate(const WindowIdentity& target) {
  require_permissions();
  if (identity(target.window) != target) throw ValueError(kCaptureClosed);
  if (auto app = system_->runningApplicationWithProcessIdentifier(target.pid)) {
    system_->activateWithOptions(*app, NSApplicationActivateIgnoringOtherApps);
  }
  return foreground() == target;
}

void MacDesktop::click(Point point, const WindowIdentity& target) {
  guard(target);
  if (owner(point) != target) throw OsError(kClickCovered);

  const double now = clock_();
  int state = 1;
  if (last_click_ && last_click_->point == point && last_click_->target == target &&
      now - last_click_->time <= system_->doubleClickInterval()) {
    state = 2;
  }
  // Recorded before the cursor moves: a click that fails from here on has
  // still taken its place in the pairing.
  if (state == 2) {
    last_click_.reset();
  } else {
    last_click_ = LastClick{point, target, now};
  }

  const CGPoint at{static_cast<double>(point.x), static_cast<double>(point.y)};
  // A warp that did not land shows in the owner test below only if another
  // window is there; the click itself is posted at the point regardless.
  system_->CGWarpMouseCursorPosition(at);

  guard(target);
  if (owner(point) != target) throw OsError(kClickCovered);

  CGEventRef down = system_->CGEventCreateMouseEvent(kCGEventLeftMouseDown, at, kCGMouseButtonLeft);
  CGEventRef up = system_->CGEventCreateMouseEvent(kCGEventLeftMouseUp, at, kCGMouseButtonLeft);
  if (!down || !up) throw OsError(kNoMouseEvents);
  system_->CGEventSetIntegerValueField(*down, kCGMouseEventClickState, state);
  system_->CGEventSetIntegerValueField(*up, kCGMouseEventClickState, state);

  std::exception_ptr failed;
  try {
    post(down.get());
  } catch (...) {
    failed = std::current_exception();
  }
  // The button must come up even when the press was refused.
  post(up.get());
  if (failed) std::rethrow_exception(failed);
}

void MacDesktop::type_text(std::string_view text, const WindowIdentity& target, const InputGuard& guard_fn) {
  if (text.empty()) return;
  auto chars = utf8_code_points(text);
  if (!chars) throw ValueError(kTextNotUtf8);
  for (char32_t cp : *chars) {
    guard(target, guard_fn);
    CGEventRef down = key(kMacTypingKey, true);
    CGEventRef up = key(kMacTypingKey, false);
    if (!down || !up) throw OsError(kNoTypingEvents);
    const std::u16string units = utf16_units(cp);
    system_->CGEventKeyboardSetUnicodeString(*down, units);
    system_->CGEventKeyboardSetUnicodeString(*up, units);
    std::exception_ptr failed;
    try {
      post(down.get());
    } catch (...) {
      failed = std::current_exception();
    }
    post(up.get());
    if (failed) std::rethrow_exception(failed);
  }
}

void MacDesktop::press_enter(const WindowIdentity& target, const InputGuard& guard_fn) {
  guard(target, guard_fn);
  std::exception_ptr failed;
  try {
    post(key(kMacReturn, true).get());
  } catch (...) {
    failed = std::current_exception();
  }
  post(key(kMacReturn, false).get());
  if (failed) std::rethrow_exception(failed);
}

void MacDesktop::pickup_key(bool down, const WindowIdentity& target, const InputGuard& guard_fn) {
  // A release is never checked, so a held key can always be let go.
  if (down) guard(target, guard_fn);
  CGEventRef event = key(kMacPickup, down);
  if (!event) throw OsError(kNoPickupEvent);
  post(event.get());
}

void MacDesktop::press_scans(std::span<const int> scans, const WindowIdentity& target, const InputGuard& guard_fn) {
  if (scans.empty()) throw ValueError(kUnsupportedKeys);
  bool control = false;
  for (int scan : scans) {
    if (!chord_key(scan)) throw ValueError(kUnsupportedKeys);
    if (scan == keys::kScanControl) control = true;
  }
  const std::uint64_t down_flags = control ? kCGEventFlagMaskControl : 0;

  std::vector<std::uint16_t> pressed_keys;
  std::exception_ptr failed;
  try {
    for (int scan : scans) {
      guard(target, guard_fn);
      const std::uint16_t code = *chord_key(scan);
      // Listed before its key-down exists, so a key whose press failed is
      // still released.
      pressed_keys.push_back(code);
      post(key(code, true).get(), down_flags);
    }
  } catch (...) {
    failed = std::current_exception();
  }

  // Every release is attempted even after one fails: stopping early could
  // leave Control held in the system.
  std::exception_ptr release_failed;
  for (auto it = pressed_keys.rbegin(); it != pressed_keys.rend(); ++it) {
    try {
      post(key(*it, false).get());
    } catch (...) {
      if (!release_failed) release_failed = std::current_exception();
    }
  }
  if (release_failed) std::rethrow_exception(release_failed);
  if (failed) std::rethrow_exception(failed);
}

// ---- capture ---------------------------------------------------------------

ScreenFrame MacDesktop::region(int left, int top, int width, int height) {
  require_permissions();
  if (width < 1 || width > kMaxCaptureWidth || height < 1 || height > kMaxCaptureHeight) {
    throw ValueError(kUnsupportedRegion);
  }
  // The grab stays the system's until it is copied into the frame, in frame
  // order, by the one pass of frame_bytes, and is let go when this returns;
  // or, when it already has the frame's layout, the frame holds it instead.
  const GrabbedImage grabbed = system_->grab(left, top, left + width, top + height);
  if (!well_formed(grabbed)) throw OsError(kCaptureFailed);
  return frame_type_(width, height, frame_bytes(grabbed, width, height));
}

ScreenFrame MacDesktop::frame(const WindowIdentity& target) {
  guard(target);
  const WindowRect r = rect(target.window);
  const int width = r.width();
  const int height = r.height();
  if (width < kMinFrameSide || width > kMaxCaptureWidth || height < kMinFrameSide || height > kMaxCaptureHeight) {
    throw ValueError(kUnsupportedWindowSize);
  }
  ScreenFrame result = region(r.left, r.top, width, height);
  // Focus lost while the screen was read: the capture may show something
  // else, so it is dropped.
  guard(target);
  return result;
}

PatchSample MacDesktop::patch(Point center) {
  ScreenFrame f = region(center.x - 55, center.y - 9, kPatchWidth, kPatchHeight);
  return sample_patch(f, 55, 9);
}

}  // namespace corv::desktop::macos

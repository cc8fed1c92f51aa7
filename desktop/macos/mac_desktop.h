// The macOS desktop adapter: Quartz window list, key state and events,
// AppKit activation, Accessibility trust and a screen grab, all reached
// through one injected MacSystem. It caches nothing from the system; its only
// state is the last single click, kept so that two quick clicks on the same
// point pair into a double-click.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/adapter.h"
#include "desktop/macos/image.h"
#include "desktop/macos/mac_system.h"
#include "desktop/types.h"

namespace corv::desktop::macos {

// Windows virtual-key code -> macOS key code (ANSI layout).
inline constexpr std::array<std::pair<int, std::uint16_t>, 50> KEYS = {{
    {65, 0},   {66, 11},   {67, 8},   {68, 2},   {69, 14},  {70, 3},    {71, 5},    {72, 4},    {73, 34},   {74, 38},
    {75, 40},  {76, 37},   {77, 46},  {78, 45},  {79, 31},  {80, 35},   {81, 12},   {82, 15},   {83, 1},    {84, 17},
    {85, 32},  {86, 9},    {87, 13},  {88, 7},   {89, 16},  {90, 6},    {48, 29},   {49, 18},   {50, 19},   {51, 20},
    {52, 21},  {53, 23},   {54, 22},  {55, 26},  {56, 28},  {57, 25},   {27, 53},   {32, 49},   {112, 122}, {113, 120},
    {114, 99}, {115, 118}, {116, 96}, {117, 97}, {118, 98}, {119, 100}, {120, 101}, {121, 109}, {122, 103}, {123, 111},
}};

struct ModifierKeys {
  int vk;
  std::uint16_t left;
  std::uint16_t right;
};
// Shift, Control, Option: either side counts as held.
inline constexpr std::array<ModifierKeys, 3> MODIFIERS = {{
    {16, 56, 60},
    {17, 59, 62},
    {18, 58, 61},
}};

// The chord keys `press_scans` accepts: set-1 scan code -> macOS key code.
inline constexpr std::array<std::pair<int, std::uint16_t>, 5> CHORD_KEYS = {{
    {1, 53},
    {28, 36},
    {44, 6},
    {29, 59},
    {30, 0},
}};

inline constexpr std::uint16_t kMacReturn = 36;
inline constexpr std::uint16_t kMacPickup = 6;     // Z
inline constexpr std::uint16_t kMacTypingKey = 0;  // the character rides on the event

// How macOS lists the application that runs the assistant, as the
// permission texts name it.
inline constexpr const char* kHostAppName = "Corvelle";

inline constexpr const char* kLoadFailed = "Run Start Corvelle.command to install the Mac dependencies.";
inline constexpr const char* kWindowGone = "Captured game window closed. Capture the permit again.";
inline constexpr const char* kInputStopped = "Input stopped: game lost focus, dialog changed or stop shortcut pressed.";
inline constexpr const char* kClickCovered = "Click position is covered by another window.";
inline constexpr const char* kNoMouseEvents = "macOS could not create mouse events.";
inline constexpr const char* kNoTypingEvents = "macOS could not create typing events.";
inline constexpr const char* kNoPickupEvent = "macOS could not create the pickup key event.";
inline constexpr const char* kNoInputEvent = "macOS could not create an input event.";
inline constexpr const char* kUnsupportedKeys = "Unsupported Mac keyboard action.";
inline constexpr const char* kCaptureClosed = "Captured game window closed. Capture again.";
inline constexpr const char* kUnsupportedWindowSize = "Unsupported game window size.";
inline constexpr const char* kCaptureFailed = "macOS could not capture the screen.";

// Texts of the window's "Mac permissions" command.
inline constexpr const char* kPermissionsReady = "Mac permissions ready.";

// The OS error text naming the missing permissions, Accessibility first.
std::string permission_error_text(bool accessibility, bool screen);

// The result of the window's "Mac permissions" command: asks the adapter for
// both permissions and says what the user must still do. Never throws; an
// adapter that cannot ask (the Windows one) gets the fallback text.
std::string mac_permissions_hint(DesktopAdapter& desktop);

// Builds the frame a capture returns from (width, height, bgra).
using FrameMaker = std::function<ScreenFrame(int, int, FrameBytes)>;
ScreenFrame make_screen_frame(int width, int height, FrameBytes bgra);

class MacDesktop : public DesktopAdapter {
 public:
  using Clock = std::function<double()>;

  // Without a system the platform's is loaded (see load_mac_system); a load
  // failure is the OS error kLoadFailed with the cause nested. Without a
  // clock the system's monotonic clock is used.
  explicit MacDesktop(FrameMaker frame_type, std::shared_ptr<MacSystem> system = nullptr, Clock clock = nullptr);

  // Permissions (not part of the desktop interface).
  std::pair<bool, bool> request_permissions() override;
  std::pair<bool, bool> permissions();
  void require_permissions();

  // The on-screen window list, frontmost first.
  std::vector<CGWindowInfo> windows();
  std::optional<CGWindowInfo> info(std::int64_t window_id);

  std::optional<WindowIdentity> identity(std::int64_t window_id) override;
  std::optional<WindowIdentity> foreground() override;
  std::string title(std::int64_t window_id) override;
  WindowRect rect(std::int64_t window_id) override;
  Point cursor() override;
  std::optional<WindowIdentity> owner(Point point) override;
  bool pressed(int vk) override;

  bool activate(const WindowIdentity& target) override;
  void click(Point point, const WindowIdentity& target) override;
  void type_text(std::string_view text, const WindowIdentity& target, const InputGuard& guard) override;
  void press_enter(const WindowIdentity& target, const InputGuard& guard) override;
  void press_scans(std::span<const int> scans, const WindowIdentity& target, const InputGuard& guard) override;
  void pickup_key(bool down, const WindowIdentity& target, const InputGuard& guard) override;

  ScreenFrame region(int left, int top, int width, int height) override;
  ScreenFrame frame(const WindowIdentity& target) override;
  PatchSample patch(Point center) override;

  // Permissions, then the target in front, then the caller's check (an empty
  // check always passes). Raises the stop OS error otherwise.
  void guard(const WindowIdentity& target, const InputGuard& check = {});
  // Replaces the event's flags with `flags` and posts it at the HID tap.
  void post(CGEvent* event, std::uint64_t flags = 0);
  CGEventRef key(std::uint16_t code, bool down);

  struct LastClick {
    Point point;
    WindowIdentity target;
    double time = 0;
  };
  const std::optional<LastClick>& last_click() const { return last_click_; }

 private:
  FrameMaker frame_type_;
  std::shared_ptr<MacSystem> system_;
  Clock clock_;
  std::optional<LastClick> last_click_;
};

}  // namespace corv::desktop::macos

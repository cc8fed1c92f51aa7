// The Windows desktop adapter. It reaches the desktop only through the user32
// and gdi32 calls of `Win32System`, keeps nothing between calls and asks the
// system afresh every time. It declares no DPI awareness of its own: the
// program is aware of each monitor's display scale (its manifest), so window
// bounds, the cursor and captured pixels share one coordinate space, the
// screen's own pixels, at any scale.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "desktop/adapter.h"
#include "desktop/windows/win32.h"

namespace corv::desktop::windows {

inline constexpr const char* kWindowBoundsUnreadable = "Cannot read game window bounds.";
inline constexpr const char* kCursorUnreadable = "Cannot read cursor.";
inline constexpr const char* kCapturedWindowClosed = "Captured game window closed. Capture the permit again.";

inline constexpr const char* kCaptureUnavailable = "Cannot capture the visible game window.";
inline constexpr const char* kCaptureAllocation = "Cannot allocate a game capture.";
inline constexpr const char* kScreenUnreadable = "Cannot read the visible game screen.";
inline constexpr const char* kCaptureUndecodable = "Cannot decode the game capture.";
inline constexpr const char* kFrameNeedsFocus = "Focus the captured game before detecting its dialog.";
inline constexpr const char* kFrameWindowSize = "Unsupported game window size for dialog detection.";
inline constexpr const char* kFrameLostFocus = "Game lost focus during detection. Try again.";

inline constexpr const char* kClickCovered = "Game lost focus or the click position is covered.";
inline constexpr const char* kCursorMoveFailed = "Cannot position cursor. ";
inline constexpr const char* kCursorMoveHint =
    " Try restarting Corvelle as administrator if the game is elevated, or hover exactly over "
    "the captured point before the test.";
inline constexpr const char* kNoErrorCode = "Windows returned no error code.";
inline constexpr const char* kErrorCodePrefix = "Windows error ";
inline constexpr const char* kNoSystemMessage = "No system message for this code.";
inline constexpr const char* kMouseRejected =
    "Windows rejected mouse input. If MapleStory runs as administrator, restart Corvelle as "
    "administrator too.";
inline constexpr const char* kTypingStopped = "Typing stopped: dialog changed, emergency stop, or game lost focus.";
inline constexpr const char* kTypingRejected = "Windows rejected store-name typing. Stop and enter the name manually.";
inline constexpr const char* kEnterStopped = "Enter stopped: game lost focus or the recognized dialog changed.";
inline constexpr const char* kEnterRejected = "Windows rejected Enter. Stop and confirm the dialog manually.";
inline constexpr const char* kKeyboardStopped = "Keyboard action stopped: game focus or target changed.";
inline constexpr const char* kKeyboardRejected = "Windows rejected keyboard input. Check game and app elevation.";
inline constexpr const char* kPickupStopped = "Pickup stopped: game focus or target changed.";
inline constexpr const char* kPickupRejected = "Windows rejected pickup key input.";
// A scan code that does not fit the 16-bit field of a keyboard event.
inline constexpr const char* kUnsupportedScan = "Unsupported keyboard action.";

inline constexpr const char* kNoWindowsLibraries = "Cannot load user32 and gdi32 on this system.";
inline constexpr const char* kBindingMissing = "Cannot bind ";  // + function + " in " + library + "."

// One row of the binding table: what the adapter declares of each function.
struct Binding {
  std::string_view library;
  std::string_view function;
  std::string_view arguments;
  std::string_view result;
};

// Every function the adapter calls, bound (and so found) before an adapter
// exists. The user32 rows are `signatures`.
inline constexpr std::array<Binding, 23> kBindings{{
    {"user32", "GetForegroundWindow", "", "HWND"},
    {"user32", "IsWindow", "HWND", "BOOL"},
    {"user32", "IsIconic", "HWND", "BOOL"},
    {"user32", "GetWindowThreadProcessId", "HWND, DWORD*", "DWORD"},
    {"user32", "GetWindowTextW", "HWND, LPWSTR, int", "int"},
    {"user32", "GetWindowRect", "HWND, RECT*", "BOOL"},
    {"user32", "GetCursorPos", "POINT*", "BOOL"},
    {"user32", "WindowFromPoint", "POINT", "HWND"},
    {"user32", "GetAncestor", "HWND, UINT", "HWND"},
    {"user32", "GetAsyncKeyState", "int", "SHORT"},
    {"user32", "SetCursorPos", "int, int", "BOOL"},
    {"user32", "SendInput", "UINT, Input*, int", "UINT"},
    {"user32", "SetForegroundWindow", "HWND", "BOOL"},
    {"user32", "ShowWindow", "HWND, int", "BOOL"},
    {"user32", "GetDC", "HWND", "HDC"},
    {"user32", "ReleaseDC", "HWND, HDC", "int"},
    {"gdi32", "CreateCompatibleDC", "HDC", "HDC"},
    {"gdi32", "CreateCompatibleBitmap", "HDC, int, int", "HBITMAP"},
    {"gdi32", "SelectObject", "HDC, HGDIOBJ", "HGDIOBJ"},
    {"gdi32", "BitBlt", "HDC, int, int, int, int, HDC, int, int, DWORD", "BOOL"},
    {"gdi32", "GetDIBits", "HDC, HBITMAP, UINT, UINT, void*, BitmapHeader*, UINT", "int"},
    {"gdi32", "DeleteObject", "HGDIOBJ", "BOOL"},
    {"gdi32", "DeleteDC", "HDC", "BOOL"},
}};

class Desktop : public DesktopAdapter {
 public:
  // Binds the system's own user32 and gdi32; fails with OsError where there
  // are none (every platform but Windows).
  Desktop();
  // Binds the calls of `system`; fails with OsError when one cannot be found.
  explicit Desktop(std::shared_ptr<Win32System> system);

  // The user32 rows of the binding table.
  static std::span<const Binding> signatures() { return std::span(kBindings).first(16); }

  std::optional<WindowIdentity> identity(std::int64_t window_id) override;
  std::optional<WindowIdentity> foreground() override;
  std::string title(std::int64_t window_id) override;
  WindowRect rect(std::int64_t window_id) override;
  Point cursor() override;
  std::optional<WindowIdentity> owner(Point point) override;
  bool pressed(int vk) override;
  bool activate(const WindowIdentity& target) override;

  ScreenFrame region(int left, int top, int width, int height) override;
  ScreenFrame frame(const WindowIdentity& target) override;
  PatchSample patch(Point center) override;

  void click(Point point, const WindowIdentity& target) override;
  void type_text(std::string_view text, const WindowIdentity& target, const InputGuard& guard) override;
  void press_enter(const WindowIdentity& target, const InputGuard& guard) override;
  void press_scans(std::span<const int> scans, const WindowIdentity& target, const InputGuard& guard) override;
  void pickup_key(bool down, const WindowIdentity& target, const InputGuard& guard) override;

 private:
  bool send(const Input& event);
  bool in_front(const WindowIdentity& target) { return foreground() == target; }
  // The target in front, then the caller's guard; an empty guard allows.
  bool may_press(const WindowIdentity& target, const InputGuard& guard) {
    return in_front(target) && (!guard || guard());
  }
  std::string cursor_move_failure(DWORD code);

  std::shared_ptr<Win32System> api_;
};

}  // namespace corv::desktop::windows

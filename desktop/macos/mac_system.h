// The macOS system calls the adapter makes, under their Apple names and with
// the results the adapter relies on. A real backend binds Core Graphics,
// ApplicationServices and AppKit; the simulated desktop implements the same
// interface, so the adapter never knows which one it talks to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corv::desktop::macos {

// Core Graphics constants, with Apple's values so a real backend can pass
// them straight through.
inline constexpr std::uint32_t kCGWindowListOptionOnScreenOnly = 1u << 0;
inline constexpr std::uint32_t kCGNullWindowID = 0;
inline constexpr int kCGHIDEventTap = 0;
inline constexpr int kCGEventSourceStateCombinedSessionState = 0;
inline constexpr int kCGEventLeftMouseDown = 1;
inline constexpr int kCGEventLeftMouseUp = 2;
inline constexpr int kCGMouseButtonLeft = 0;
inline constexpr int kCGMouseEventClickState = 1;
inline constexpr std::uint64_t kCGEventFlagMaskShift = 1ull << 17;
inline constexpr std::uint64_t kCGEventFlagMaskControl = 1ull << 18;
inline constexpr std::uint64_t kCGEventFlagMaskAlternate = 1ull << 19;
inline constexpr int kCGErrorSuccess = 0;
// AppKit.
inline constexpr std::uint32_t NSApplicationActivateIgnoringOtherApps = 1u << 1;

struct CGPoint {
  double x = 0;
  double y = 0;
};

// The bounds record of a window; a member the system left out is absent.
struct CGWindowBounds {
  std::optional<double> X, Y, Width, Height;
};

// One record of the window list. Core Graphics hands out dictionaries in
// which any key may be missing, and the adapter has a rule for each missing
// key, so every member is optional and named after its key.
struct CGWindowInfo {
  std::optional<std::int64_t> kCGWindowNumber;
  std::optional<std::int64_t> kCGWindowOwnerPID;
  std::optional<std::int64_t> kCGWindowLayer;
  std::optional<double> kCGWindowAlpha;
  std::optional<std::string> kCGWindowName;  // UTF-8
  std::optional<CGWindowBounds> kCGWindowBounds;
};

// A Quartz event. Each backend derives its own; the adapter only holds it and
// hands it back to the backend that made it.
class CGEvent {
 public:
  virtual ~CGEvent() = default;
};
// Empty when the system could not create the event.
using CGEventRef = std::unique_ptr<CGEvent>;

// The options dictionary of AXIsProcessTrustedWithOptions.
struct AXTrustedCheckOptions {
  bool kAXTrustedCheckOptionPrompt = false;
};

// An application as AppKit reports it.
struct NSRunningApplication {
  std::int64_t processIdentifier = 0;
};

// The order of a grab's colour bytes: red first (RGB, or RGBA with a fourth
// channel) or blue first (BGRA, as displays commonly hold their pixels;
// four channels only).
enum class ChannelOrder { rgb, bgr };

// A captured screen box at the display's own density: 3 or 4 bytes a pixel
// in `order`, rows top to bottom, `row_bytes` apart (a system may pad its
// rows, or hand out a box inside a larger image). The pixels stay in the
// system's own buffer, which `pixels` keeps alive and which must not change
// while it is held. The adapter puts them in frame order as it copies them
// into the frame, or, when they already have the frame's layout, makes that
// buffer the frame's bytes.
struct GrabbedImage {
  int width = 0;
  int height = 0;
  int channels = 4;
  ChannelOrder order = ChannelOrder::rgb;
  std::size_t row_bytes = 0;
  std::shared_ptr<const unsigned char> pixels;  // the top row's first byte
  std::size_t size = 0;                         // bytes readable from there
  // The system's capture memory, which it writes again for its next grab
  // once nobody holds it: the adapter copies out of it rather than keep it
  // in a frame, so that the system is not left looking for fresh memory.
  bool recycled = false;
};

// A grab of `bytes` laid out without padding (width x channels a row).
GrabbedImage packed_grab(int width, int height, int channels, std::string bytes,
                         ChannelOrder order = ChannelOrder::rgb);

class MacSystem {
 public:
  virtual ~MacSystem() = default;

  // ApplicationServices (Accessibility).
  virtual bool AXIsProcessTrusted() = 0;
  // Shows the system's Accessibility prompt when asked to and not trusted.
  virtual bool AXIsProcessTrustedWithOptions(const AXTrustedCheckOptions& options) = 0;

  // Core Graphics: Screen Recording permission.
  virtual bool CGPreflightScreenCaptureAccess() = 0;
  virtual bool CGRequestScreenCaptureAccess() = 0;

  // Core Graphics: windows, frontmost first; nothing when the call fails.
  virtual std::optional<std::vector<CGWindowInfo>> CGWindowListCopyWindowInfo(std::uint32_t option,
                                                                              std::uint32_t relative_to_window) = 0;

  // Core Graphics events. Every event is created without an event source.
  virtual CGEventRef CGEventCreate() = 0;
  virtual CGPoint CGEventGetLocation(const CGEvent& event) = 0;
  virtual CGEventRef CGEventCreateKeyboardEvent(std::uint16_t virtual_key, bool key_down) = 0;
  virtual CGEventRef CGEventCreateMouseEvent(int mouse_type, CGPoint location, int mouse_button) = 0;
  virtual void CGEventSetIntegerValueField(CGEvent& event, int field, std::int64_t value) = 0;
  // The string's length is counted in UTF-16 code units.
  virtual void CGEventKeyboardSetUnicodeString(CGEvent& event, std::u16string_view text) = 0;
  virtual void CGEventSetFlags(CGEvent& event, std::uint64_t flags) = 0;
  // Throws OsError when the system refuses the event.
  virtual void CGEventPost(int tap, CGEvent& event) = 0;
  // Returns a CGError; kCGErrorSuccess when the cursor moved.
  virtual int CGWarpMouseCursorPosition(CGPoint point) = 0;
  virtual bool CGEventSourceKeyState(int state_id, std::uint16_t key) = 0;

  // AppKit: NSWorkspace.sharedWorkspace.frontmostApplication.
  virtual std::optional<NSRunningApplication> frontmostApplication() = 0;
  // AppKit: +[NSRunningApplication runningApplicationWithProcessIdentifier:].
  virtual std::optional<NSRunningApplication> runningApplicationWithProcessIdentifier(std::int64_t pid) = 0;
  // AppKit: -[NSRunningApplication activateWithOptions:].
  virtual bool activateWithOptions(const NSRunningApplication& app, std::uint32_t options) = 0;
  // AppKit: +[NSEvent doubleClickInterval], seconds.
  virtual double doubleClickInterval() = 0;

  // The screen grab: the box (left, top, right, bottom) in points, right and
  // bottom exclusive, at whatever density the display has. Throws OsError
  // when the capture fails.
  virtual GrabbedImage grab(int left, int top, int right, int bottom) = 0;
};

// Where the adapter gets its system when none is injected. A build that
// carries the real frameworks, or the program on a platform that runs over
// the simulated desktop, installs a loader at start-up; without one, loading
// fails and the adapter reports the missing dependencies.
using MacSystemLoader = std::function<std::shared_ptr<MacSystem>()>;
void set_mac_system_loader(MacSystemLoader loader);
// Throws when no loader is installed or the loader fails.
std::shared_ptr<MacSystem> load_mac_system();

}  // namespace corv::desktop::macos

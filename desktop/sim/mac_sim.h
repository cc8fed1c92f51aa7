// The simulated world seen through the macOS system calls. Every call reads
// or changes the World at the moment it is made; input that reaches the
// system is logged to World::events (kinds "mouse_down", "mouse_up",
// "key_down", "key_up" with macOS key codes, "warp", "activate", and "grab"
// for each screen capture), which also runs the world's reactions.
// Keyboard and mouse events are made carrying the modifier flags of the
// Shift, Control and Option keys held at that moment, as the system's are.
//
// Faults: World::failing / World::fail_when take the Apple call names below
// ("CGEventCreateKeyboardEvent", "CGEventPost", "grab", ...). A failing
// query answers false or nothing, a failing creation answers no event, a
// failing post or grab throws OsError, a failing warp leaves the cursor.
#pragma once

#include <memory>
#include <utility>

#include "desktop/macos/mac_system.h"
#include "desktop/sim/world.h"

namespace corv::desktop::sim {

class MacSim : public macos::MacSystem {
 public:
  // The world must outlive this object.
  explicit MacSim(World& world) : world_(&world) {}
  // Keeps the world alive as long as the system lives (the program's own
  // desktop on a platform without the real frameworks).
  explicit MacSim(std::shared_ptr<World> world) : keep_(std::move(world)), world_(keep_.get()) {}

  World& world() { return *world_; }

  bool AXIsProcessTrusted() override;
  bool AXIsProcessTrustedWithOptions(const macos::AXTrustedCheckOptions& options) override;
  bool CGPreflightScreenCaptureAccess() override;
  bool CGRequestScreenCaptureAccess() override;
  // On-screen top-level windows (not minimised or hidden), front to back.
  std::optional<std::vector<macos::CGWindowInfo>> CGWindowListCopyWindowInfo(std::uint32_t option,
                                                                             std::uint32_t relative_to_window) override;
  macos::CGEventRef CGEventCreate() override;
  macos::CGPoint CGEventGetLocation(const macos::CGEvent& event) override;
  macos::CGEventRef CGEventCreateKeyboardEvent(std::uint16_t virtual_key, bool key_down) override;
  macos::CGEventRef CGEventCreateMouseEvent(int mouse_type, macos::CGPoint location, int mouse_button) override;
  void CGEventSetIntegerValueField(macos::CGEvent& event, int field, std::int64_t value) override;
  void CGEventKeyboardSetUnicodeString(macos::CGEvent& event, std::u16string_view text) override;
  void CGEventSetFlags(macos::CGEvent& event, std::uint64_t flags) override;
  void CGEventPost(int tap, macos::CGEvent& event) override;
  int CGWarpMouseCursorPosition(macos::CGPoint point) override;
  bool CGEventSourceKeyState(int state_id, std::uint16_t key) override;
  std::optional<macos::NSRunningApplication> frontmostApplication() override;
  // Any process that owns a window of the world, or the front process.
  std::optional<macos::NSRunningApplication> runningApplicationWithProcessIdentifier(std::int64_t pid) override;
  // Logged as "activate" (target = pid). When the world grants activation
  // the process becomes the front one and its frontmost on-screen window
  // moves to the top.
  bool activateWithOptions(const macos::NSRunningApplication& app, std::uint32_t options) override;
  double doubleClickInterval() override;
  // What World::screen_pixel_at shows at World::backing_scale pixels a
  // point, as BGRA, then logs "grab" (x, y = left, top). A box that one
  // window's image covers alone is handed out as a view into that image;
  // any other is composed row by row through ScreenRows into recycled
  // memory.
  macos::GrabbedImage grab(int left, int top, int right, int bottom) override;

 private:
  std::shared_ptr<World> keep_;
  World* world_;
  // The last composed grab's memory, reused once no grab holds it.
  std::shared_ptr<unsigned char[]> scratch_;
  std::size_t scratch_size_ = 0;
};

// Makes MacDesktop built without a system run over this world (the program
// on a platform without the macOS frameworks).
void install_mac_sim(std::shared_ptr<World> world);

}  // namespace corv::desktop::sim

#include "desktop/sim/mac_sim.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/errors.h"
#include "desktop/sim/block_hints.h"

namespace corv::desktop::sim {

namespace {

using namespace macos;

constexpr const char* kRefused = "The simulated system refused the event.";
constexpr const char* kGrabFailed = "The simulated screen capture failed.";
constexpr int kCGErrorFailure = 1000;

struct SimEvent : CGEvent {
  Event e;
};

Event& of(CGEvent& event) { return static_cast<SimEvent&>(event).e; }
const Event& of(const CGEvent& event) { return static_cast<const SimEvent&>(event).e; }

Event event(std::string kind, int code = 0, double x = 0, double y = 0) {
  Event e;
  e.kind = std::move(kind);
  e.code = code;
  e.x = x;
  e.y = y;
  return e;
}

// A new event carries the modifiers held at the moment it is made, as a
// system event does; only the adapter's own flags can clear them.
std::int64_t held_flags(const World& world) {
  std::uint64_t flags = 0;
  auto down = [&](int left, int right) { return world.mac_down.count(left) || world.mac_down.count(right); };
  if (down(56, 60)) flags |= kCGEventFlagMaskShift;
  if (down(59, 62)) flags |= kCGEventFlagMaskControl;
  if (down(58, 61)) flags |= kCGEventFlagMaskAlternate;
  return static_cast<std::int64_t>(flags);
}

CGEventRef make(Event e) {
  auto ev = std::make_unique<SimEvent>();
  ev->e = std::move(e);
  return ev;
}

}  // namespace

bool MacSim::AXIsProcessTrusted() { return !world_->fails("AXIsProcessTrusted") && world_->accessibility; }

bool MacSim::AXIsProcessTrustedWithOptions(const AXTrustedCheckOptions& options) {
  if (world_->fails("AXIsProcessTrustedWithOptions")) return false;
  if (options.kAXTrustedCheckOptionPrompt && !world_->accessibility) {
    ++world_->accessibility_prompts;
    if (world_->accessibility_prompt_grants) world_->accessibility = true;
  }
  return world_->accessibility;
}

bool MacSim::CGPreflightScreenCaptureAccess() {
  return !world_->fails("CGPreflightScreenCaptureAccess") && world_->screen_recording;
}

bool MacSim::CGRequestScreenCaptureAccess() {
  if (world_->fails("CGRequestScreenCaptureAccess")) return false;
  ++world_->screen_requests;
  if (world_->screen_request_grants) world_->screen_recording = true;
  return world_->screen_recording;
}

std::optional<std::vector<CGWindowInfo>> MacSim::CGWindowListCopyWindowInfo(std::uint32_t, std::uint32_t) {
  if (world_->fails("CGWindowListCopyWindowInfo")) return std::nullopt;
  std::vector<CGWindowInfo> out;
  for (const Window& w : world_->windows) {
    if (w.parent || !w.on_screen()) continue;
    CGWindowInfo info;
    info.kCGWindowNumber = w.id;
    info.kCGWindowOwnerPID = w.pid;
    info.kCGWindowLayer = w.layer;
    info.kCGWindowAlpha = w.alpha;
    info.kCGWindowName = w.title;
    info.kCGWindowBounds = CGWindowBounds{w.x, w.y, w.width, w.height};
    out.push_back(std::move(info));
  }
  return out;
}

CGEventRef MacSim::CGEventCreate() {
  Event e = event("null", 0, world_->cursor_x, world_->cursor_y);
  if (world_->fails("CGEventCreate", e)) return nullptr;
  return make(std::move(e));
}

CGPoint MacSim::CGEventGetLocation(const CGEvent& event) {
  const Event& e = of(event);
  return {e.x, e.y};
}

CGEventRef MacSim::CGEventCreateKeyboardEvent(std::uint16_t virtual_key, bool key_down) {
  Event e = event(key_down ? "key_down" : "key_up", virtual_key);
  e.flags = held_flags(*world_);
  if (world_->fails("CGEventCreateKeyboardEvent", e)) return nullptr;
  return make(std::move(e));
}

CGEventRef MacSim::CGEventCreateMouseEvent(int mouse_type, CGPoint location, int mouse_button) {
  const char* kind = mouse_type == kCGEventLeftMouseDown ? "mouse_down"
                     : mouse_type == kCGEventLeftMouseUp ? "mouse_up"
                                                         : "mouse_other";
  Event e = event(kind, mouse_button, location.x, location.y);
  e.flags = held_flags(*world_);
  if (world_->fails("CGEventCreateMouseEvent", e)) return nullptr;
  return make(std::move(e));
}

void MacSim::CGEventSetIntegerValueField(CGEvent& event, int field, std::int64_t value) {
  if (field == kCGMouseEventClickState) of(event).count = value;
}

void MacSim::CGEventKeyboardSetUnicodeString(CGEvent& event, std::u16string_view text) {
  of(event).text = std::u16string(text);
}

void MacSim::CGEventSetFlags(CGEvent& event, std::uint64_t flags) {
  of(event).flags = static_cast<std::int64_t>(flags);
}

void MacSim::CGEventPost(int, CGEvent& event) {
  const Event& e = of(event);
  if (world_->fails("CGEventPost", e)) throw OsError(kRefused);
  if (e.kind == "key_down") {
    world_->mac_down.insert(e.code);
  } else if (e.kind == "key_up") {
    world_->mac_down.erase(e.code);
  } else if (e.kind == "mouse_down" || e.kind == "mouse_up") {
    world_->cursor_x = e.x;
    world_->cursor_y = e.y;
  }
  world_->log(e);
}

int MacSim::CGWarpMouseCursorPosition(CGPoint point) {
  Event e = event("warp", 0, point.x, point.y);
  if (world_->fails("CGWarpMouseCursorPosition", e)) return kCGErrorFailure;
  world_->cursor_x = point.x;
  world_->cursor_y = point.y;
  world_->log(std::move(e));
  return kCGErrorSuccess;
}

bool MacSim::CGEventSourceKeyState(int, std::uint16_t key) {
  if (world_->fails("CGEventSourceKeyState")) return false;
  return world_->mac_down.count(key) > 0;
}

std::optional<NSRunningApplication> MacSim::frontmostApplication() {
  if (world_->fails("frontmostApplication") || !world_->front_pid) return std::nullopt;
  return NSRunningApplication{*world_->front_pid};
}

std::optional<NSRunningApplication> MacSim::runningApplicationWithProcessIdentifier(std::int64_t pid) {
  if (world_->fails("runningApplicationWithProcessIdentifier")) return std::nullopt;
  if (world_->front_pid == pid) return NSRunningApplication{pid};
  for (const Window& w : world_->windows)
    if (w.pid == pid) return NSRunningApplication{pid};
  return std::nullopt;
}

bool MacSim::activateWithOptions(const NSRunningApplication& app, std::uint32_t) {
  Event e = event("activate");
  e.target = app.processIdentifier;
  if (world_->fails("activateWithOptions", e)) return false;
  const bool granted = world_->grant_activation;
  if (granted) {
    const Window* front = nullptr;
    for (const Window& w : world_->windows) {
      if (w.pid == app.processIdentifier && !w.parent && w.on_screen() && w.layer == 0) {
        front = &w;
        break;
      }
    }
    if (front) {
      world_->bring_to_front(front->id);
    } else {
      world_->front_pid = app.processIdentifier;
    }
  }
  world_->log(std::move(e));
  return granted;
}

double MacSim::doubleClickInterval() { return world_->double_click_interval; }

GrabbedImage MacSim::grab(int left, int top, int right, int bottom) {
  if (world_->fails("grab") || right <= left || bottom <= top) throw OsError(kGrabFailed);
  const int scale = world_->backing_scale < 1 ? 1 : world_->backing_scale;
  GrabbedImage image;
  image.width = (right - left) * scale;
  image.height = (bottom - top) * scale;
  image.channels = 4;
  image.order = ChannelOrder::bgr;  // the world holds its pixels as displays do
  image.row_bytes = static_cast<std::size_t>(image.width) * 4;
  const Window* sole = scale == 1 ? world_->sole_image_over(left, top, image.width, image.height) : nullptr;
  if (sole) {
    // One window's image shows alone: like a compositor handing out that
    // window's backing store, the grab is a view into it. The image copies
    // its buffer before any write while another holder has it, so the view,
    // and a frame made of it without a copy, stays as grabbed whatever is
    // drawn in the world afterwards.
    auto buffer = sole->image.share();
    const auto ix = static_cast<std::size_t>(left - static_cast<int>(std::floor(sole->x)));
    const auto iy = static_cast<std::size_t>(top - static_cast<int>(std::floor(sole->y)));
    image.row_bytes = static_cast<std::size_t>(sole->image.width) * 4;
    const std::size_t offset = iy * image.row_bytes + ix * 4;
    image.size = buffer->size() - offset;
    image.pixels = std::shared_ptr<const unsigned char>(buffer, buffer->data() + offset);
  } else {
    const std::size_t size = image.row_bytes * static_cast<std::size_t>(image.height);
    // The last composed block again when nobody holds it any more: a screen
    // keeps its capture memory, and a fresh block would be faulted in anew.
    // So the grab says it is recycled and the frame takes a copy: a frame
    // holding the block would be safe, since it is only rewritten once free,
    // but every grab made while a frame is still alive would then fault in a
    // fresh block, where the copy goes into the frame pool's several. At a
    // frame's own size only a box that no one image shows alone is composed
    // (an overlapped game window, say), so the copy is rare.
    if (scratch_.use_count() != 1 || scratch_size_ != size) {
      scratch_.reset(new unsigned char[size]);
      scratch_size_ = size;
      prepare_block(scratch_.get(), size);
    }
    std::vector<double> columns(static_cast<std::size_t>(image.width));
    for (int px = 0; px < image.width; ++px) columns[static_cast<std::size_t>(px)] = left + (px + 0.5) / scale;
    ScreenRows rows(*world_, std::move(columns));
    // Every byte is written once, by the one row that holds it.
    for (int py = 0; py < image.height; ++py) {
      rows.bgra(top + (py + 0.5) / scale, scratch_.get() + static_cast<std::size_t>(py) * image.row_bytes);
    }
    image.size = size;
    image.pixels = std::shared_ptr<const unsigned char>(scratch_, scratch_.get());
    image.recycled = true;
  }
  world_->log(event("grab", 0, left, top));
  return image;
}

void install_mac_sim(std::shared_ptr<World> world) {
  macos::set_mac_system_loader([world] { return std::make_shared<MacSim>(world); });
}

}  // namespace corv::desktop::sim

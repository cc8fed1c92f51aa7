#include "desktop/null_desktop.h"

#include <cstring>
#include <utility>

#include "core/errors.h"

namespace corv::desktop {

bool NullDesktop::activate(const WindowIdentity&) {
  ++input_calls_;
  return false;
}
void NullDesktop::click(Point, const WindowIdentity&) { ++input_calls_; }
void NullDesktop::type_text(std::string_view, const WindowIdentity&, const InputGuard&) { ++input_calls_; }
void NullDesktop::press_enter(const WindowIdentity&, const InputGuard&) { ++input_calls_; }
void NullDesktop::press_scans(std::span<const int>, const WindowIdentity&, const InputGuard&) { ++input_calls_; }
void NullDesktop::pickup_key(bool, const WindowIdentity&, const InputGuard&) { ++input_calls_; }

ScreenFrame NullDesktop::frame(const WindowIdentity&) { return region(0, 0, kMinFrameSide, kMinFrameSide); }

ScreenFrame NullDesktop::region(int, int, int width, int height) {
  if (width < 1 || width > kMaxCaptureWidth || height < 1 || height > kMaxCaptureHeight) {
    throw ValueError(kUnsupportedRegion);
  }
  FrameBytes bytes = FrameBytes::for_overwrite(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  std::memset(bytes.data(), 0, bytes.size());
  return ScreenFrame(width, height, std::move(bytes));
}

}  // namespace corv::desktop

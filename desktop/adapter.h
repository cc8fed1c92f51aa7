// The desktop interface: every window query, capture and input of the program
// goes through one object of this type. Adapters never wait, sleep, retry or
// start threads, and fetch every answer from the system afresh.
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

  virtual std::optional<WindowIdentity> identity(std::int64_t window_id) = 0;
  virtual std::optional<WindowIdentity> foreground() = 0;
  // UTF-8.
  virtual std::string title(std::int64_t window_id) = 0;
  virtual WindowRect rect(std::int64_t window_id) = 0;
  virtual Point cursor() = 0;
  virtual std::optional<WindowIdentity> owner(Point point) = 0;
  virtual bool pressed(int vk) = 0;
  virtual bool activate(const WindowIdentity& target) = 0;
  virtual void click(Point point, const WindowIdentity& target) = 0;
  virtual PatchSample patch(Point center) = 0;
  // `text` is UTF-8.
  virtual void type_text(std::string_view text, const WindowIdentity& target,
                         const InputGuard& guard) = 0;
  virtual void press_enter(const WindowIdentity& target, const InputGuard& guard) = 0;
  virtual void press_scans(std::span<const int> scans, const WindowIdentity& target,
                           const InputGuard& guard) = 0;
  virtual void pickup_key(bool down, const WindowIdentity& target,
                          const InputGuard& guard) = 0;
  virtual ScreenFrame frame(const WindowIdentity& target) = 0;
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

}  // namespace corv::desktop

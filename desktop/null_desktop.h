// A desktop with no windows that never sends input: used where the program
// must build everything without touching a real desktop (the hidden render
// check, tests). Every input call is counted so a test can show none was made.
#pragma once

#include "desktop/adapter.h"

namespace corv::desktop {

class NullDesktop : public DesktopAdapter {
 public:
  std::optional<WindowIdentity> identity(std::int64_t) override { return std::nullopt; }
  std::optional<WindowIdentity> foreground() override { return std::nullopt; }
  std::string title(std::int64_t) override { return {}; }
  WindowRect rect(std::int64_t) override { return {}; }
  Point cursor() override { return {}; }
  std::optional<WindowIdentity> owner(Point) override { return std::nullopt; }
  bool pressed(int) override { return false; }
  bool activate(const WindowIdentity&) override;
  void click(Point, const WindowIdentity&) override;
  PatchSample patch(Point) override { return {}; }
  void type_text(std::string_view, const WindowIdentity&, const InputGuard&) override;
  void press_enter(const WindowIdentity&, const InputGuard&) override;
  void press_scans(std::span<const int>, const WindowIdentity&, const InputGuard&) override;
  void pickup_key(bool, const WindowIdentity&, const InputGuard&) override;
  // A black frame of the smallest window size: there is no window to measure.
  ScreenFrame frame(const WindowIdentity&) override;
  // A black frame of the requested size; the size test is the interface's.
  ScreenFrame region(int left, int top, int width, int height) override;

  int input_calls() const { return input_calls_; }

 private:
  int input_calls_ = 0;
};

}  // namespace corv::desktop

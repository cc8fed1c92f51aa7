#include "desktop/windows/desktop.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/utf8.h"
#include "desktop/keys.h"
#include "desktop/windows/utf16.h"

#ifdef _WIN32
#include "desktop/windows/native/system.h"
#endif

namespace corv::desktop::windows {

namespace {

HWND to_hwnd(std::int64_t id) { return static_cast<HWND>(static_cast<std::uintptr_t>(id)); }
std::int64_t to_id(HWND window) { return static_cast<std::int64_t>(static_cast<std::uintptr_t>(window)); }

constexpr int kTitleUnits = 512;
constexpr DWORD kMessageUnits = 512;
constexpr WORD kMaxScan = 0xFFFF;

Input mouse_event(DWORD flags) {
  Input in;
  in.type = INPUT_MOUSE;
  in.payload.mouse.flags = flags;
  return in;
}

Input key_event(int scan, DWORD flags) {
  Input in;
  in.type = INPUT_KEYBOARD;
  in.payload.keyboard = Keyboard{};
  in.payload.keyboard.scan = static_cast<WORD>(scan);
  in.payload.keyboard.flags = flags;
  return in;
}

std::string_view trim(std::string_view s) {
  constexpr std::string_view ws = " \t\r\n\v\f";
  const auto first = s.find_first_not_of(ws);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(ws) - first + 1);
}

// Binding fails on a missing library as much as on a missing function.
std::shared_ptr<Win32System> bound(std::shared_ptr<Win32System> system) {
  if (!system) throw OsError(kNoWindowsLibraries);
  for (const Binding& b : kBindings) {
    if (!system->resolves(b.library, b.function)) {
      throw OsError(std::string(kBindingMissing) + std::string(b.function) + " in " + std::string(b.library) + ".");
    }
  }
  return system;
}

}  // namespace

#ifdef _WIN32
Desktop::Desktop() : Desktop(native::load_system()) {}
#else
// There are no user32 and gdi32 to bind outside Windows.
Desktop::Desktop() : Desktop(std::shared_ptr<Win32System>{}) {}
#endif

Desktop::Desktop(std::shared_ptr<Win32System> system) : api_(bound(std::move(system))) {}

// ---------------------------------------------------------------- queries

std::optional<WindowIdentity> Desktop::identity(std::int64_t window_id) {
  const HWND window = to_hwnd(window_id);
  if (!api_->IsWindow(window)) return std::nullopt;
  DWORD pid = 0;
  if (api_->GetWindowThreadProcessId(window, &pid) == 0) return std::nullopt;
  return WindowIdentity{window_id, static_cast<std::int64_t>(pid)};
}

std::optional<WindowIdentity> Desktop::foreground() {
  const HWND window = api_->GetForegroundWindow();
  if (window == HWND{}) return std::nullopt;
  return identity(to_id(window));
}

std::string Desktop::title(std::int64_t window_id) {
  std::u16string buffer(kTitleUnits, u'\0');
  api_->GetWindowTextW(to_hwnd(window_id), buffer.data(), kTitleUnits);
  buffer.resize(std::min(buffer.find(u'\0'), buffer.size()));
  return utf16_to_utf8(buffer);
}

WindowRect Desktop::rect(std::int64_t window_id) {
  RECT r;
  if (!api_->GetWindowRect(to_hwnd(window_id), &r)) throw OsError(kWindowBoundsUnreadable);
  return {r.left, r.top, r.right, r.bottom};
}

Point Desktop::cursor() {
  POINT p;
  if (!api_->GetCursorPos(&p)) throw OsError(kCursorUnreadable);
  return {p.x, p.y};
}

std::optional<WindowIdentity> Desktop::owner(Point point) {
  const HWND hit = api_->WindowFromPoint(POINT{point.x, point.y});
  return identity(to_id(api_->GetAncestor(hit, GA_ROOT)));
}

bool Desktop::pressed(int vk) {
  // Only the "down now" bit: the low bit says the key went down at some time
  // since the previous query, which is not what a held shortcut means.
  return (static_cast<std::uint16_t>(api_->GetAsyncKeyState(vk)) & 0x8000U) != 0;
}

bool Desktop::activate(const WindowIdentity& target) {
  if (identity(target.window) != target) throw ValueError(kCapturedWindowClosed);
  const HWND window = to_hwnd(target.window);
  // Restoring a window that is not minimised would un-maximise a maximised
  // game and so move every calibration bound to its rectangle.
  if (api_->IsIconic(window)) api_->ShowWindow(window, SW_RESTORE);
  api_->SetForegroundWindow(window);
  return foreground() == target;
}

// ---------------------------------------------------------------- capture

ScreenFrame Desktop::region(int left, int top, int width, int height) {
  if (width < 1 || width > kMaxCaptureWidth || height < 1 || height > kMaxCaptureHeight) {
    throw ValueError(kUnsupportedRegion);
  }
  const HDC screen = api_->GetDC(HWND{});
  if (screen == HDC{}) throw OsError(kCaptureUnavailable);

  HDC memory{};
  HBITMAP bitmap{};
  HGDIOBJ old{};
  bool old_kept = false;
  // Each handle this call obtained goes back exactly once, on every path, in
  // this order: the bitmap must be unselected before it can be deleted, and
  // the memory context deleted before the screen context it came from.
  auto release = [&] {
    if (old_kept && old != HGDIOBJ{}) api_->SelectObject(memory, old);
    if (bitmap != HBITMAP{}) api_->DeleteObject(as_object(bitmap));
    if (memory != HDC{}) api_->DeleteDC(memory);
    api_->ReleaseDC(HWND{}, screen);
  };

  std::optional<ScreenFrame> result;
  try {
    memory = api_->CreateCompatibleDC(screen);
    bitmap = api_->CreateCompatibleBitmap(screen, width, height);
    if (memory == HDC{} || bitmap == HBITMAP{}) throw OsError(kCaptureAllocation);
    old = api_->SelectObject(memory, as_object(bitmap));
    old_kept = true;
    if (!api_->BitBlt(memory, 0, 0, width, height, screen, left, top, SRCCOPY)) {
      throw OsError(kScreenUnreadable);
    }
    // A bitmap still selected into a context cannot be read out.
    api_->SelectObject(memory, old);
    old_kept = false;

    BitmapHeader header;
    header.size = sizeof(BitmapHeader);
    header.width = width;
    header.height = -height;
    header.planes = 1;
    header.bits = 32;
    header.compression = BI_RGB;
    // The system writes the pixels straight into the frame's memory, already
    // in frame order. That memory is recycled and not cleared: a read that
    // reports every line has overwritten all of it, and any other read
    // hands nothing out.
    FrameBytes bytes =
        FrameBytes::for_overwrite(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    const int lines =
        api_->GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), bytes.data(), &header, DIB_RGB_COLORS);
    if (lines != height) throw OsError(kCaptureUndecodable);
    result.emplace(width, height, std::move(bytes));
  } catch (...) {
    release();
    throw;
  }
  release();
  return std::move(*result);
}

ScreenFrame Desktop::frame(const WindowIdentity& target) {
  if (!in_front(target)) throw ValueError(kFrameNeedsFocus);
  const WindowRect r = rect(target.window);
  const int width = r.width();
  const int height = r.height();
  if (width < kMinFrameSide || width > kMaxCaptureWidth || height < kMinFrameSide || height > kMaxCaptureHeight) {
    throw ValueError(kFrameWindowSize);
  }
  ScreenFrame captured = region(r.left, r.top, width, height);
  if (!in_front(target)) throw ValueError(kFrameLostFocus);
  return captured;
}

PatchSample Desktop::patch(Point center) {
  const ScreenFrame f = region(center.x - kPatchWidth / 2, center.y - kPatchHeight / 2, kPatchWidth, kPatchHeight);
  return sample_patch(f, kPatchWidth / 2, kPatchHeight / 2);
}

// ------------------------------------------------------------------ input

bool Desktop::send(const Input& event) {
  Input copy = event;
  return api_->SendInput(1, &copy, static_cast<int>(sizeof(Input))) == 1;
}

std::string Desktop::cursor_move_failure(DWORD code) {
  std::string detail;
  if (code == 0) {
    detail = kNoErrorCode;
  } else {
    std::u16string buffer(kMessageUnits, u'\0');
    const DWORD n = api_->FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                         buffer.data(), kMessageUnits, nullptr);
    std::string message = n == 0 ? std::string() : utf16_to_utf8(std::u16string_view(buffer).substr(0, n));
    std::string_view trimmed = trim(message);
    if (trimmed.empty()) trimmed = kNoSystemMessage;
    detail = std::string(kErrorCodePrefix) + std::to_string(code) + ": " + std::string(trimmed);
  }
  return std::string(kCursorMoveFailed) + detail + kCursorMoveHint;
}

void Desktop::click(Point point, const WindowIdentity& target) {
  auto check = [&] {
    if (!in_front(target) || owner(point) != target) throw OsError(kClickCovered);
  };
  check();
  const Point now = cursor();
  if (now != point) {
    api_->SetLastError(0);
    if (!api_->SetCursorPos(point.x, point.y)) throw OsError(cursor_move_failure(api_->GetLastError()));
  }
  check();
  // The release goes out even when the press was refused, so no button is
  // ever left down in the game.
  const bool pressed_ok = send(mouse_event(MOUSEEVENTF_LEFTDOWN));
  const bool released_ok = send(mouse_event(MOUSEEVENTF_LEFTUP));
  if (!pressed_ok || !released_ok) throw OsError(kMouseRejected);
}

void Desktop::type_text(std::string_view text, const WindowIdentity& target, const InputGuard& guard) {
  // Decoding first: a text that cannot be typed whole sends nothing.
  const std::optional<std::u32string> characters = utf8_code_points(text);
  if (!characters) throw ValueError(kTextNotUtf8);
  for (char32_t c : *characters) {
    // One test per character, and both halves of a surrogate pair back to
    // back: a stop between them would leave half a character in the game.
    if (!may_press(target, guard)) throw OsError(kTypingStopped);
    bool accepted = true;
    for (char16_t unit : utf16_units(c)) {
      accepted = send(key_event(unit, KEYEVENTF_UNICODE)) && accepted;
      accepted = send(key_event(unit, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP)) && accepted;
    }
    if (!accepted) throw OsError(kTypingRejected);
  }
}

void Desktop::press_enter(const WindowIdentity& target, const InputGuard& guard) {
  if (!may_press(target, guard)) throw OsError(kEnterStopped);
  const bool pressed_ok = send(key_event(keys::kScanEnter, KEYEVENTF_SCANCODE));
  const bool released_ok = send(key_event(keys::kScanEnter, KEYEVENTF_SCANCODE | KEYEVENTF_KEYUP));
  if (!pressed_ok || !released_ok) throw OsError(kEnterRejected);
}

void Desktop::press_scans(std::span<const int> scans, const WindowIdentity& target, const InputGuard& guard) {
  for (int scan : scans) {
    if (scan < 0 || scan > kMaxScan) throw ValueError(kUnsupportedScan);
  }
  std::vector<int> down;
  std::exception_ptr failure;
  try {
    for (int scan : scans) {
      if (!may_press(target, guard)) throw OsError(kKeyboardStopped);
      // Listed before its press goes out, so a refused press is released too.
      down.push_back(scan);
      if (!send(key_event(scan, KEYEVENTF_SCANCODE))) throw OsError(kKeyboardRejected);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Every pressed key gets its release attempt, whatever failed before; a
  // refused release outranks the earlier error, since a key may now be stuck.
  bool release_refused = false;
  for (auto it = down.rbegin(); it != down.rend(); ++it) {
    if (!send(key_event(*it, KEYEVENTF_SCANCODE | KEYEVENTF_KEYUP))) release_refused = true;
  }
  if (release_refused) throw OsError(kKeyboardRejected);
  if (failure) std::rethrow_exception(failure);
}

void Desktop::pickup_key(bool down, const WindowIdentity& target, const InputGuard& guard) {
  // A release runs no test, so a held Z can always be let go.
  if (down && !may_press(target, guard)) throw OsError(kPickupStopped);
  const DWORD flags = down ? KEYEVENTF_SCANCODE : (KEYEVENTF_SCANCODE | KEYEVENTF_KEYUP);
  if (!send(key_event(keys::kScanZ, flags))) throw OsError(kPickupRejected);
}

}  // namespace corv::desktop::windows

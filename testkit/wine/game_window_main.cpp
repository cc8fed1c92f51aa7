// The test window: plays the game (or a window over it) for the adapter's
// tests on a real user32 and gdi32. It paints its role's picture, and prints
// every input message it receives on standard output, one line each, in the
// form game_scene.h describes; the tests read them at the far side of the
// adapter's input calls.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "testkit/wine/game_scene.h"

#include <windows.h>

#include "testkit/wine/window_program.h"

namespace {

using corv::desktop::windows::wine::Role;
namespace wine = corv::desktop::windows::wine;
using corv::testkit::wine::emit;
using corv::testkit::wine::register_class;
using corv::testkit::wine::wide;

constexpr wchar_t kTopClass[] = L"CorvTestWindow";
constexpr wchar_t kChildClass[] = L"CorvTestControl";

// A picture and the header that describes its bytes to gdi32: 32-bit,
// uncompressed, top row first.
struct Picture {
  corv::sessions::practice::Canvas canvas{0, 0};
  BITMAPINFO info{};

  void set(corv::sessions::practice::Canvas c) {
    canvas = std::move(c);
    corv::testkit::wine::describe_top_down(info.bmiHeader, canvas.width(), canvas.height());
  }
};
Picture top_picture;
Picture child_picture;  // the part of the top picture under the child control

void paint(HWND window, const Picture& picture) {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(window, &ps);
  const int width = picture.canvas.width();
  const int height = picture.canvas.height();
  ::SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                      static_cast<UINT>(height), picture.canvas.bgra().data(), &picture.info, DIB_RGB_COLORS);
  ::EndPaint(window, &ps);
}

bool record(HWND window, UINT message, WPARAM wparam, LPARAM lparam, const char* where) {
  const char* kind = nullptr;
  switch (message) {
    case WM_LBUTTONDOWN: kind = "down"; break;
    case WM_LBUTTONUP: kind = "up"; break;
    case WM_LBUTTONDBLCLK: kind = "dblclk"; break;
    default: break;
  }
  if (kind) {
    POINT at{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
    ::ClientToScreen(window, &at);
    emit(std::string("mouse ") + kind + " " + std::to_string(at.x) + " " + std::to_string(at.y) + " " + where);
    return true;
  }
  switch (message) {
    case WM_KEYDOWN: kind = "down"; break;
    case WM_KEYUP: kind = "up"; break;
    case WM_SYSKEYDOWN: kind = "sysdown"; break;
    case WM_SYSKEYUP: kind = "sysup"; break;
    default: break;
  }
  if (kind) {
    const auto bits = static_cast<unsigned long long>(lparam);
    emit(std::string("key ") + kind + " " + std::to_string(static_cast<unsigned long long>(wparam)) + " " +
         std::to_string((bits >> 16) & 0xFF) + " " + std::to_string((bits >> 24) & 1));
    return false;  // on to the default handling, as a game would
  }
  if (message == WM_CHAR || message == WM_SYSCHAR) {
    emit("char " + std::to_string(static_cast<unsigned long long>(wparam)));
    return true;
  }
  return false;
}

LRESULT CALLBACK top_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_PAINT) {
    paint(window, top_picture);
    return 0;
  }
  if (message == WM_DESTROY) {
    ::PostQuitMessage(0);
    return 0;
  }
  if (record(window, message, wparam, lparam, "top")) return 0;
  return ::DefWindowProcW(window, message, wparam, lparam);
}

LRESULT CALLBACK child_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_PAINT) {
    paint(window, child_picture);
    return 0;
  }
  if (record(window, message, wparam, lparam, "child")) return 0;
  return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Role> role = argc == 2 ? wine::role_from_word(argv[1]) : std::nullopt;
  if (!role) {
    std::fputs("usage: corv_game_window game|cover\n", stderr);
    return 2;
  }
  top_picture.set(wine::role_picture(*role));
  const corv::desktop::WindowRect c = wine::kChildRect;
  corv::sessions::practice::Canvas under_child(c.width(), c.height());
  for (int y = 0; y < c.height(); ++y) {
    for (int x = 0; x < c.width(); ++x) under_child.set(x, y, top_picture.canvas.at(c.left + x, c.top + y));
  }
  child_picture.set(std::move(under_child));

  if (!register_class(kTopClass, top_proc) || !register_class(kChildClass, child_proc)) return 1;
  const corv::desktop::WindowRect r = wine::role_rect(*role);
  const DWORD ex_style = *role == Role::cover ? WS_EX_TOPMOST : 0;
  HWND window = ::CreateWindowExW(ex_style, kTopClass, wide(wine::role_title(*role)).c_str(), WS_POPUP, r.left, r.top,
                                  r.width(), r.height(), nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  if (!window) return 1;
  if (*role == Role::game) {
    if (!::CreateWindowExW(0, kChildClass, L"", WS_CHILD | WS_VISIBLE, c.left, c.top, c.width(), c.height(), window,
                           nullptr, ::GetModuleHandleW(nullptr), nullptr)) {
      return 1;
    }
  }
  ::ShowWindow(window, SW_SHOWNORMAL);
  ::UpdateWindow(window);
  ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  emit(std::string(wine::kReady) + " " + std::to_string(reinterpret_cast<std::uintptr_t>(window)) + " " +
       std::to_string(::GetCurrentProcessId()));

  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return 0;
}

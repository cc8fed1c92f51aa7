#include "desktop/windows/native/system.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

// After our own declarations: <windows.h> turns the Win32 constant names
// into macros, and this file uses none of ours after this point.
#include <windows.h>

namespace corv::desktop::windows::native {

// The records are handed to the system in place, so they must be laid out
// exactly as the system's own structures.
static_assert(sizeof(Mouse) == sizeof(::MOUSEINPUT));
static_assert(offsetof(Mouse, dx) == offsetof(::MOUSEINPUT, dx) && offsetof(Mouse, dy) == offsetof(::MOUSEINPUT, dy) &&
              offsetof(Mouse, data) == offsetof(::MOUSEINPUT, mouseData) &&
              offsetof(Mouse, flags) == offsetof(::MOUSEINPUT, dwFlags) &&
              offsetof(Mouse, time) == offsetof(::MOUSEINPUT, time) &&
              offsetof(Mouse, extra) == offsetof(::MOUSEINPUT, dwExtraInfo));
static_assert(sizeof(Keyboard) == sizeof(::KEYBDINPUT));
static_assert(offsetof(Keyboard, vk) == offsetof(::KEYBDINPUT, wVk) &&
              offsetof(Keyboard, scan) == offsetof(::KEYBDINPUT, wScan) &&
              offsetof(Keyboard, flags) == offsetof(::KEYBDINPUT, dwFlags) &&
              offsetof(Keyboard, time) == offsetof(::KEYBDINPUT, time) &&
              offsetof(Keyboard, extra) == offsetof(::KEYBDINPUT, dwExtraInfo));
static_assert(sizeof(Input) == sizeof(::INPUT) && alignof(Input) == alignof(::INPUT));
static_assert(offsetof(Input, type) == offsetof(::INPUT, type) && offsetof(Input, payload) == offsetof(::INPUT, mi) &&
              offsetof(Input, payload) == offsetof(::INPUT, ki));
static_assert(sizeof(BitmapHeader) == sizeof(::BITMAPINFOHEADER));
static_assert(offsetof(BitmapHeader, size) == offsetof(::BITMAPINFOHEADER, biSize) &&
              offsetof(BitmapHeader, width) == offsetof(::BITMAPINFOHEADER, biWidth) &&
              offsetof(BitmapHeader, height) == offsetof(::BITMAPINFOHEADER, biHeight) &&
              offsetof(BitmapHeader, planes) == offsetof(::BITMAPINFOHEADER, biPlanes) &&
              offsetof(BitmapHeader, bits) == offsetof(::BITMAPINFOHEADER, biBitCount) &&
              offsetof(BitmapHeader, compression) == offsetof(::BITMAPINFOHEADER, biCompression) &&
              offsetof(BitmapHeader, image_size) == offsetof(::BITMAPINFOHEADER, biSizeImage) &&
              offsetof(BitmapHeader, xppm) == offsetof(::BITMAPINFOHEADER, biXPelsPerMeter) &&
              offsetof(BitmapHeader, yppm) == offsetof(::BITMAPINFOHEADER, biYPelsPerMeter) &&
              offsetof(BitmapHeader, used) == offsetof(::BITMAPINFOHEADER, biClrUsed) &&
              offsetof(BitmapHeader, important) == offsetof(::BITMAPINFOHEADER, biClrImportant));
static_assert(sizeof(char16_t) == sizeof(wchar_t));

namespace {

// The saved code of the last-error capture, one per thread.
thread_local ::DWORD saved_error = 0;

template <class Fn, class... Args>
auto captured(Fn* fn, Args... args) {
  ::SetLastError(saved_error);
  auto result = fn(args...);
  saved_error = ::GetLastError();
  return result;
}

// Handles cross the interface as integers of the same width.
template <class Handle>
Handle to_system(auto handle) {
  return reinterpret_cast<Handle>(static_cast<std::uintptr_t>(handle));
}
template <class Handle>
Handle from_system(const void* handle) {
  return static_cast<Handle>(reinterpret_cast<std::uintptr_t>(handle));
}

class SystemLibraries final : public Win32System {
 public:
  SystemLibraries()
      : user32_(::LoadLibraryExW(L"user32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)),
        gdi32_(::LoadLibraryExW(L"gdi32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {}

  ~SystemLibraries() override {
    if (gdi32_) ::FreeLibrary(gdi32_);
    if (user32_) ::FreeLibrary(user32_);
  }

  SystemLibraries(const SystemLibraries&) = delete;
  SystemLibraries& operator=(const SystemLibraries&) = delete;

  bool resolves(std::string_view library, std::string_view function) override {
    return resolved_.count(key(library, function)) != 0;
  }

  // ------------------------------------------------------------ user32

  HWND GetForegroundWindow() override { return from_system<HWND>(captured(get_foreground_window_)); }
  BOOL IsWindow(HWND window) override { return captured(is_window_, to_system<::HWND>(window)); }
  BOOL IsIconic(HWND window) override { return captured(is_iconic_, to_system<::HWND>(window)); }
  DWORD GetWindowThreadProcessId(HWND window, DWORD* process_id) override {
    ::DWORD pid = 0;
    const ::DWORD thread = captured(get_window_thread_process_id_, to_system<::HWND>(window), &pid);
    if (process_id) *process_id = static_cast<DWORD>(pid);
    return static_cast<DWORD>(thread);
  }
  int GetWindowTextW(HWND window, char16_t* buffer, int max_count) override {
    return captured(get_window_text_, to_system<::HWND>(window), reinterpret_cast<::LPWSTR>(buffer), max_count);
  }
  BOOL GetWindowRect(HWND window, RECT* rect) override {
    ::RECT r{};
    const ::BOOL ok = captured(get_window_rect_, to_system<::HWND>(window), &r);
    if (ok && rect) {
      *rect = RECT{static_cast<LONG>(r.left), static_cast<LONG>(r.top), static_cast<LONG>(r.right),
                   static_cast<LONG>(r.bottom)};
    }
    return ok;
  }
  BOOL GetCursorPos(POINT* point) override {
    ::POINT p{};
    const ::BOOL ok = captured(get_cursor_pos_, &p);
    if (ok && point) *point = POINT{static_cast<LONG>(p.x), static_cast<LONG>(p.y)};
    return ok;
  }
  HWND WindowFromPoint(POINT point) override {
    return from_system<HWND>(captured(window_from_point_, ::POINT{point.x, point.y}));
  }
  HWND GetAncestor(HWND window, UINT flags) override {
    return from_system<HWND>(captured(get_ancestor_, to_system<::HWND>(window), flags));
  }
  SHORT GetAsyncKeyState(int vk) override { return captured(get_async_key_state_, vk); }
  BOOL SetCursorPos(int x, int y) override { return captured(set_cursor_pos_, x, y); }
  UINT SendInput(UINT count, Input* inputs, int size) override {
    return captured(send_input_, count, reinterpret_cast<::LPINPUT>(inputs), size);
  }
  BOOL SetForegroundWindow(HWND window) override { return captured(set_foreground_window_, to_system<::HWND>(window)); }
  BOOL ShowWindow(HWND window, int command) override {
    return captured(show_window_, to_system<::HWND>(window), command);
  }
  HDC GetDC(HWND window) override { return from_system<HDC>(captured(get_dc_, to_system<::HWND>(window))); }
  int ReleaseDC(HWND window, HDC dc) override {
    return captured(release_dc_, to_system<::HWND>(window), to_system<::HDC>(dc));
  }

  // ------------------------------------------------------------- gdi32

  HDC CreateCompatibleDC(HDC dc) override {
    return from_system<HDC>(captured(create_compatible_dc_, to_system<::HDC>(dc)));
  }
  HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) override {
    return from_system<HBITMAP>(captured(create_compatible_bitmap_, to_system<::HDC>(dc), width, height));
  }
  HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) override {
    return from_system<HGDIOBJ>(captured(select_object_, to_system<::HDC>(dc), to_system<::HGDIOBJ>(object)));
  }
  BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int source_x, int source_y,
              DWORD raster_op) override {
    return captured(bit_blt_, to_system<::HDC>(dest), x, y, width, height, to_system<::HDC>(source), source_x, source_y,
                    static_cast<::DWORD>(raster_op));
  }
  int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BitmapHeader* header, UINT usage) override {
    // A 32-bit uncompressed read has no colour table, so the header alone
    // is the whole BITMAPINFO the call reads and writes.
    return captured(get_di_bits_, to_system<::HDC>(dc), to_system<::HBITMAP>(bitmap), start, lines, bits,
                    reinterpret_cast<::LPBITMAPINFO>(header), usage);
  }
  BOOL DeleteObject(HGDIOBJ object) override { return captured(delete_object_, to_system<::HGDIOBJ>(object)); }
  BOOL DeleteDC(HDC dc) override { return captured(delete_dc_, to_system<::HDC>(dc)); }

  // -------------------------------------------------------- last error

  void SetLastError(DWORD code) override { saved_error = code; }
  DWORD GetLastError() override { return static_cast<DWORD>(saved_error); }
  DWORD FormatMessageW(DWORD flags, const void* source, DWORD message_id, DWORD language_id, char16_t* buffer,
                       DWORD size, void* arguments) override {
    return static_cast<DWORD>(::FormatMessageW(flags, source, message_id, language_id,
                                               reinterpret_cast<::LPWSTR>(buffer), size,
                                               static_cast<va_list*>(arguments)));
  }

 private:
  static std::string key(std::string_view library, std::string_view function) {
    return std::string(library) + '!' + std::string(function);
  }

  // The function `name` of `module` as the type its declaration gives it,
  // or null when either is missing.
  template <class Fn>
  Fn* bind(::HMODULE module, std::string_view library, const char* name) {
    const ::FARPROC found = module ? ::GetProcAddress(module, name) : nullptr;
    if (!found) return nullptr;
    resolved_.insert(key(library, name));
    // Through the generic function pointer type, which converts to any
    // other without a warning about incompatible signatures.
    return reinterpret_cast<Fn*>(reinterpret_cast<void (*)()>(found));
  }

  ::HMODULE user32_;
  ::HMODULE gdi32_;
  std::set<std::string, std::less<>> resolved_;

#define CORV_USER32(member, function) \
  decltype(&::function) member = bind<decltype(::function)>(user32_, "user32", #function)
#define CORV_GDI32(member, function) \
  decltype(&::function) member = bind<decltype(::function)>(gdi32_, "gdi32", #function)
  CORV_USER32(get_foreground_window_, GetForegroundWindow);
  CORV_USER32(is_window_, IsWindow);
  CORV_USER32(is_iconic_, IsIconic);
  CORV_USER32(get_window_thread_process_id_, GetWindowThreadProcessId);
  CORV_USER32(get_window_text_, GetWindowTextW);
  CORV_USER32(get_window_rect_, GetWindowRect);
  CORV_USER32(get_cursor_pos_, GetCursorPos);
  CORV_USER32(window_from_point_, WindowFromPoint);
  CORV_USER32(get_ancestor_, GetAncestor);
  CORV_USER32(get_async_key_state_, GetAsyncKeyState);
  CORV_USER32(set_cursor_pos_, SetCursorPos);
  CORV_USER32(send_input_, SendInput);
  CORV_USER32(set_foreground_window_, SetForegroundWindow);
  CORV_USER32(show_window_, ShowWindow);
  CORV_USER32(get_dc_, GetDC);
  CORV_USER32(release_dc_, ReleaseDC);
  CORV_GDI32(create_compatible_dc_, CreateCompatibleDC);
  CORV_GDI32(create_compatible_bitmap_, CreateCompatibleBitmap);
  CORV_GDI32(select_object_, SelectObject);
  CORV_GDI32(bit_blt_, BitBlt);
  CORV_GDI32(get_di_bits_, GetDIBits);
  CORV_GDI32(delete_object_, DeleteObject);
  CORV_GDI32(delete_dc_, DeleteDC);
#undef CORV_USER32
#undef CORV_GDI32
};

}  // namespace

std::shared_ptr<Win32System> load_system() { return std::make_shared<SystemLibraries>(); }

}  // namespace corv::desktop::windows::native

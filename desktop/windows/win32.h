// The slice of user32 and gdi32 that the Windows adapter calls, declared here
// in our own words: the integer widths, handles, records and constants it
// hands to them, and `Win32System`, one method per bound function. A real
// backend on Windows and the simulated desktop both implement it; the method
// names and argument types follow the system functions so that either can be
// checked against the system's own documentation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace corv::desktop::windows {

using BOOL = std::int32_t;
using SHORT = std::int16_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = std::uint32_t;
using ULONG_PTR = std::uintptr_t;

// Handles are opaque pointer-sized values; the zero value is the null handle.
// Distinct types keep a device context from being passed where a window is
// expected.
enum class HWND : std::uintptr_t {};
enum class HDC : std::uintptr_t {};
enum class HGDIOBJ : std::uintptr_t {};
enum class HBITMAP : std::uintptr_t {};

inline constexpr HGDIOBJ as_object(HBITMAP bitmap) { return static_cast<HGDIOBJ>(static_cast<std::uintptr_t>(bitmap)); }

struct POINT {
  LONG x = 0;
  LONG y = 0;
};

struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
};

// The records below are read and written in place by the system, so each has
// exactly the layout of its Win32 structure with natural alignment.

// MOUSEINPUT
struct Mouse {
  LONG dx = 0;
  LONG dy = 0;
  DWORD data = 0;
  DWORD flags = 0;
  DWORD time = 0;
  ULONG_PTR extra = 0;
};

// KEYBDINPUT
struct Keyboard {
  WORD vk = 0;
  WORD scan = 0;
  DWORD flags = 0;
  DWORD time = 0;
  ULONG_PTR extra = 0;
};

// The union inside INPUT; `Mouse` is the larger member, which gives `Input`
// the size SendInput expects.
union Payload {
  Mouse mouse;
  Keyboard keyboard;
  Payload() : mouse{} {}
};

// INPUT
struct Input {
  DWORD type = 0;
  Payload payload;
};

// BITMAPINFOHEADER
struct BitmapHeader {
  DWORD size = 0;
  LONG width = 0;
  LONG height = 0;  // negative: rows stored top row first
  WORD planes = 0;
  WORD bits = 0;
  DWORD compression = 0;
  DWORD image_size = 0;
  LONG xppm = 0;
  LONG yppm = 0;
  DWORD used = 0;
  DWORD important = 0;
};

inline constexpr bool kPointer64 = sizeof(void*) == 8;

static_assert(sizeof(POINT) == 8 && sizeof(RECT) == 16);
static_assert(offsetof(Mouse, dx) == 0 && offsetof(Mouse, dy) == 4 && offsetof(Mouse, data) == 8 &&
              offsetof(Mouse, flags) == 12 && offsetof(Mouse, time) == 16);
static_assert(offsetof(Mouse, extra) == (kPointer64 ? 24 : 20));
static_assert(sizeof(Mouse) == (kPointer64 ? 32 : 24));
static_assert(offsetof(Keyboard, vk) == 0 && offsetof(Keyboard, scan) == 2 && offsetof(Keyboard, flags) == 4 &&
              offsetof(Keyboard, time) == 8);
static_assert(offsetof(Keyboard, extra) == (kPointer64 ? 16 : 12));
static_assert(sizeof(Keyboard) == (kPointer64 ? 24 : 16));
static_assert(sizeof(Payload) == sizeof(Mouse) && alignof(Payload) == alignof(ULONG_PTR));
static_assert(offsetof(Input, type) == 0 && offsetof(Input, payload) == (kPointer64 ? 8 : 4));
static_assert(sizeof(Input) == (kPointer64 ? 40 : 28));
static_assert(offsetof(BitmapHeader, planes) == 12 && offsetof(BitmapHeader, bits) == 14 &&
              offsetof(BitmapHeader, compression) == 16 && offsetof(BitmapHeader, important) == 36);
static_assert(sizeof(BitmapHeader) == 40);

inline constexpr DWORD INPUT_MOUSE = 0;
inline constexpr DWORD INPUT_KEYBOARD = 1;
inline constexpr DWORD MOUSEEVENTF_LEFTDOWN = 0x0002;
inline constexpr DWORD MOUSEEVENTF_LEFTUP = 0x0004;
inline constexpr DWORD KEYEVENTF_KEYUP = 0x0002;
inline constexpr DWORD KEYEVENTF_UNICODE = 0x0004;
inline constexpr DWORD KEYEVENTF_SCANCODE = 0x0008;

inline constexpr UINT GA_ROOT = 2;
inline constexpr int SW_RESTORE = 9;
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr UINT DIB_RGB_COLORS = 0;
inline constexpr DWORD BI_RGB = 0;
inline constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x0200;
inline constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x1000;

// The calls of the adapter, one method per bound function. Every call sets
// or keeps the calling thread's last-error value as the system would.
class Win32System {
 public:
  virtual ~Win32System() = default;

  // Whether `function` can be bound in `library` ("user32" or "gdi32"); the
  // adapter binds every function it calls before it exists.
  virtual bool resolves(std::string_view library, std::string_view function) = 0;

  // user32
  virtual HWND GetForegroundWindow() = 0;
  virtual BOOL IsWindow(HWND window) = 0;
  virtual BOOL IsIconic(HWND window) = 0;
  virtual DWORD GetWindowThreadProcessId(HWND window, DWORD* process_id) = 0;
  virtual int GetWindowTextW(HWND window, char16_t* buffer, int max_count) = 0;
  virtual BOOL GetWindowRect(HWND window, RECT* rect) = 0;
  virtual BOOL GetCursorPos(POINT* point) = 0;
  virtual HWND WindowFromPoint(POINT point) = 0;
  virtual HWND GetAncestor(HWND window, UINT flags) = 0;
  virtual SHORT GetAsyncKeyState(int vk) = 0;
  virtual BOOL SetCursorPos(int x, int y) = 0;
  virtual UINT SendInput(UINT count, Input* inputs, int size) = 0;
  virtual BOOL SetForegroundWindow(HWND window) = 0;
  virtual BOOL ShowWindow(HWND window, int command) = 0;
  virtual HDC GetDC(HWND window) = 0;
  virtual int ReleaseDC(HWND window, HDC dc) = 0;

  // gdi32
  virtual HDC CreateCompatibleDC(HDC dc) = 0;
  virtual HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) = 0;
  virtual HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) = 0;
  virtual BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int source_x, int source_y,
                      DWORD raster_op) = 0;
  virtual int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BitmapHeader* header,
                        UINT usage) = 0;
  virtual BOOL DeleteObject(HGDIOBJ object) = 0;
  virtual BOOL DeleteDC(HDC dc) = 0;

  // The calling thread's last-error value and the system's message table.
  virtual void SetLastError(DWORD code) = 0;
  virtual DWORD GetLastError() = 0;
  // Writes the message text of `message_id` (terminated) into `buffer` and
  // returns its length in units, or 0 when there is none or it does not fit.
  virtual DWORD FormatMessageW(DWORD flags, const void* source, DWORD message_id, DWORD language_id, char16_t* buffer,
                               DWORD size, void* arguments) = 0;
};

}  // namespace corv::desktop::windows

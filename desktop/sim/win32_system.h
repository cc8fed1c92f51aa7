// user32 and gdi32 over the simulated world. Window handles are the world's
// window ids; child controls are the world's windows with a parent. Accepted
// input is decoded into the world's event log, so the game's reactions run.
// What only Windows has lives here: the per-thread last error and its message
// table, the device contexts and bitmaps, and what each input call was offered.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "desktop/sim/world.h"
#include "desktop/windows/win32.h"

namespace corv::desktop::sim {

class SimWin32System : public windows::Win32System {
 public:
  using BOOL = windows::BOOL;
  using DWORD = windows::DWORD;
  using HBITMAP = windows::HBITMAP;
  using HDC = windows::HDC;
  using HGDIOBJ = windows::HGDIOBJ;
  using HWND = windows::HWND;
  using Input = windows::Input;
  using UINT = windows::UINT;

  explicit SimWin32System(World& world);

  // Libraries ("user32", "gdi32") and functions that cannot be bound.
  std::set<std::string, std::less<>> unbound;
  // The last-error value a call switched off through `World::failing` leaves;
  // without one it leaves the thread's value untouched.
  std::map<std::string, DWORD, std::less<>> error_codes;
  // The system message table FormatMessageW reads.
  std::map<DWORD, std::u16string> messages;
  // SendInput refuses an event when this answers true (as well as every
  // event while "SendInput" is failing). A refused event reaches no window.
  std::function<bool(const Input&)> rejects;

  // Every event SendInput was offered, in order, and whether it went out.
  struct Offered {
    Input input;
    bool accepted = false;
  };
  std::vector<Offered> offered;

  // Device contexts and bitmaps as they were obtained, selected and given
  // back: "GetDC dc1", "CreateCompatibleDC dc2", "CreateCompatibleBitmap
  // bmp3", "SelectObject dc2 bmp3", "DeleteObject bmp3", "DeleteDC dc2",
  // "ReleaseDC dc1". A refused call reads "<call> failed"; a handle given back
  // twice, or while still selected, reads "<call> <handle> refused".
  std::vector<std::string> ledger;
  // The handles obtained and not yet given back.
  std::vector<std::string> live_handles() const;

  // How often each function was called.
  int calls(std::string_view function) const;

  // The key went down and up again since the last GetAsyncKeyState of it.
  void tap_key(int vk);

  bool resolves(std::string_view library, std::string_view function) override;

  HWND GetForegroundWindow() override;
  BOOL IsWindow(HWND window) override;
  BOOL IsIconic(HWND window) override;
  DWORD GetWindowThreadProcessId(HWND window, DWORD* process_id) override;
  int GetWindowTextW(HWND window, char16_t* buffer, int max_count) override;
  BOOL GetWindowRect(HWND window, windows::RECT* rect) override;
  BOOL GetCursorPos(windows::POINT* point) override;
  HWND WindowFromPoint(windows::POINT point) override;
  HWND GetAncestor(HWND window, UINT flags) override;
  windows::SHORT GetAsyncKeyState(int vk) override;
  BOOL SetCursorPos(int x, int y) override;
  UINT SendInput(UINT count, Input* inputs, int size) override;
  BOOL SetForegroundWindow(HWND window) override;
  BOOL ShowWindow(HWND window, int command) override;
  HDC GetDC(HWND window) override;
  int ReleaseDC(HWND window, HDC dc) override;

  HDC CreateCompatibleDC(HDC dc) override;
  HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) override;
  HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) override;
  BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int source_x, int source_y,
              DWORD raster_op) override;
  int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, windows::BitmapHeader* header,
                UINT usage) override;
  BOOL DeleteObject(HGDIOBJ object) override;
  BOOL DeleteDC(HDC dc) override;

  void SetLastError(DWORD code) override;
  DWORD GetLastError() override;
  DWORD FormatMessageW(DWORD flags, const void* source, DWORD message_id, DWORD language_id, char16_t* buffer,
                       DWORD size, void* arguments) override;

 private:
  enum class Kind { screen_dc, memory_dc, bitmap };
  struct Object {
    Kind kind = Kind::bitmap;
    std::string name;
    bool live = true;
    std::uintptr_t selected = 0;     // the bitmap a context holds
    std::uintptr_t selected_in = 0;  // the context a bitmap is selected into
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgra;
  };

  void count(std::string_view function);
  // Fails the call when the test switched it off, leaving its last error.
  bool failing(std::string_view function);
  Object* object(std::uintptr_t handle, Kind kind);
  std::uintptr_t add_object(Kind kind, std::string_view prefix);
  std::string name_of(std::uintptr_t handle) const;
  const Window* window(HWND handle) const;
  // The deepest visible window under the point, as WindowFromPoint finds it.
  HWND window_at(windows::POINT point) const;

  World& world_;
  std::map<std::string, int, std::less<>> calls_;
  std::map<std::uintptr_t, Object> objects_;
  std::uintptr_t next_handle_ = 1;
  // The bitmap every new memory context starts with; never given back.
  std::uintptr_t stock_ = 0;
  std::set<int> tapped_;
  mutable std::mutex errors_mutex_;
  std::map<std::thread::id, DWORD> last_errors_;
};

}  // namespace corv::desktop::sim

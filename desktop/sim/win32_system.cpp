#include "desktop/sim/win32_system.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "desktop/windows/utf16.h"

namespace corv::desktop::sim {

namespace w = corv::desktop::windows;

namespace {

constexpr w::DWORD kErrorInvalidParameter = 87;
constexpr w::DWORD kErrorInsufficientBuffer = 122;
constexpr w::DWORD kErrorMessageNotFound = 317;
constexpr w::DWORD kErrorInvalidWindowHandle = 1400;
constexpr w::DWORD kErrorAccessDenied = 5;
constexpr w::UINT kGaParent = 1;

std::uintptr_t raw(auto handle) { return static_cast<std::uintptr_t>(handle); }
std::int64_t window_id(w::HWND handle) { return static_cast<std::int64_t>(raw(handle)); }
w::HWND to_hwnd(std::int64_t id) { return static_cast<w::HWND>(static_cast<std::uintptr_t>(id)); }
w::LONG edge(double v) { return static_cast<w::LONG>(std::floor(v)); }

}  // namespace

SimWin32System::SimWin32System(World& world) : world_(world) {
  messages[kErrorAccessDenied] = u"Access is denied.\r\n";
  messages[kErrorInvalidWindowHandle] = u"Invalid window handle.\r\n";
  stock_ = next_handle_++;
  objects_[stock_] = Object{Kind::bitmap, "stock", true, 0, 0, 1, 1, std::vector<std::uint8_t>(4)};
}

std::vector<std::string> SimWin32System::live_handles() const {
  std::vector<std::string> out;
  for (const auto& [handle, o] : objects_)
    if (o.live && handle != stock_) out.push_back(o.name);
  return out;
}

int SimWin32System::calls(std::string_view function) const {
  auto it = calls_.find(function);
  return it == calls_.end() ? 0 : it->second;
}

void SimWin32System::tap_key(int vk) { tapped_.insert(vk); }

void SimWin32System::count(std::string_view function) {
  auto it = calls_.find(function);
  if (it == calls_.end()) it = calls_.emplace(std::string(function), 0).first;
  ++it->second;
}

bool SimWin32System::failing(std::string_view function) {
  count(function);
  if (!world_.fails(function)) return false;
  // Without a code of its own the call leaves the last error as it was.
  if (auto it = error_codes.find(function); it != error_codes.end()) SetLastError(it->second);
  return true;
}

SimWin32System::Object* SimWin32System::object(std::uintptr_t handle, Kind kind) {
  auto it = objects_.find(handle);
  if (it == objects_.end() || !it->second.live || it->second.kind != kind) return nullptr;
  return &it->second;
}

std::uintptr_t SimWin32System::add_object(Kind kind, std::string_view prefix) {
  const std::uintptr_t handle = next_handle_++;
  Object o;
  o.kind = kind;
  o.name = std::string(prefix) + std::to_string(handle);
  objects_[handle] = std::move(o);
  return handle;
}

std::string SimWin32System::name_of(std::uintptr_t handle) const {
  auto it = objects_.find(handle);
  return it == objects_.end() ? std::to_string(handle) : it->second.name;
}

const Window* SimWin32System::window(HWND handle) const {
  if (handle == HWND{}) return nullptr;
  return world_.find(window_id(handle));
}

bool SimWin32System::resolves(std::string_view library, std::string_view function) {
  return unbound.find(library) == unbound.end() && unbound.find(function) == unbound.end();
}

// ----------------------------------------------------------------- windows

w::HWND SimWin32System::GetForegroundWindow() {
  if (failing("GetForegroundWindow") || !world_.foreground_window) return HWND{};
  if (!world_.find(*world_.foreground_window)) return HWND{};
  return to_hwnd(*world_.foreground_window);
}

w::BOOL SimWin32System::IsWindow(HWND handle) {
  if (failing("IsWindow")) return 0;
  return window(handle) ? 1 : 0;
}

w::BOOL SimWin32System::IsIconic(HWND handle) {
  if (failing("IsIconic")) return 0;
  const Window* win = window(handle);
  return win && win->minimized ? 1 : 0;
}

w::DWORD SimWin32System::GetWindowThreadProcessId(HWND handle, DWORD* process_id) {
  if (failing("GetWindowThreadProcessId")) return 0;
  const Window* win = window(handle);
  if (!win) {
    SetLastError(kErrorInvalidWindowHandle);
    return 0;
  }
  if (process_id) *process_id = static_cast<DWORD>(win->pid);
  return static_cast<DWORD>(win->pid) * 4 + 4;  // a thread of that process
}

int SimWin32System::GetWindowTextW(HWND handle, char16_t* buffer, int max_count) {
  count("GetWindowTextW");
  if (max_count <= 0 || !buffer) return 0;
  buffer[0] = 0;
  const Window* win = window(handle);
  if (!win) {
    SetLastError(kErrorInvalidWindowHandle);
    return 0;
  }
  const std::u16string text = w::utf8_to_utf16(win->title);
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(max_count - 1));
  std::copy_n(text.begin(), n, buffer);
  buffer[n] = 0;
  return static_cast<int>(n);
}

w::BOOL SimWin32System::GetWindowRect(HWND handle, w::RECT* rect) {
  if (failing("GetWindowRect")) return 0;
  const Window* win = window(handle);
  if (!win) {
    SetLastError(kErrorInvalidWindowHandle);
    return 0;
  }
  *rect = w::RECT{edge(win->x), edge(win->y), edge(win->x + win->width), edge(win->y + win->height)};
  return 1;
}

w::BOOL SimWin32System::GetCursorPos(w::POINT* point) {
  if (failing("GetCursorPos")) return 0;
  *point = w::POINT{edge(world_.cursor_x), edge(world_.cursor_y)};
  return 1;
}

w::HWND SimWin32System::WindowFromPoint(w::POINT point) {
  count("WindowFromPoint");
  return window_at(point);
}

w::HWND SimWin32System::window_at(w::POINT point) const {
  const double px = point.x + 0.5;
  const double py = point.y + 0.5;
  const Window* hit = world_.top_window_at(px, py);
  if (!hit) return HWND{};
  // The deepest visible child control under the point, frontmost first.
  for (bool descended = true; descended;) {
    descended = false;
    for (const Window& child : world_.windows) {
      if (child.parent == hit->id && child.on_screen() && child.contains(px, py)) {
        hit = &child;
        descended = true;
        break;
      }
    }
  }
  return to_hwnd(hit->id);
}

w::HWND SimWin32System::GetAncestor(HWND handle, UINT flags) {
  count("GetAncestor");
  const Window* win = window(handle);
  if (!win) {
    SetLastError(kErrorInvalidWindowHandle);
    return HWND{};
  }
  if (flags == kGaParent) return win->parent ? to_hwnd(*win->parent) : HWND{};
  if (flags != w::GA_ROOT) {
    SetLastError(kErrorInvalidParameter);
    return HWND{};
  }
  for (std::size_t depth = 0; win->parent && depth < world_.windows.size(); ++depth) {
    const Window* up = world_.find(*win->parent);
    if (!up) break;
    win = up;
  }
  return to_hwnd(win->id);
}

w::SHORT SimWin32System::GetAsyncKeyState(int vk) {
  count("GetAsyncKeyState");
  std::uint16_t state = 0;
  if (world_.vk_down.count(vk)) state |= 0x8000;
  if (tapped_.erase(vk)) state |= 0x0001;
  return static_cast<w::SHORT>(state);
}

w::BOOL SimWin32System::SetCursorPos(int x, int y) {
  if (failing("SetCursorPos")) return 0;
  world_.cursor_x = x;
  world_.cursor_y = y;
  Event e;
  e.kind = "warp";
  e.x = x;
  e.y = y;
  world_.log(std::move(e));
  return 1;
}

w::UINT SimWin32System::SendInput(UINT count_, Input* inputs, int size) {
  count("SendInput");
  if (size != static_cast<int>(sizeof(Input)) || !inputs) {
    SetLastError(kErrorInvalidParameter);
    return 0;
  }
  for (UINT i = 0; i < count_; ++i) {
    const Input& in = inputs[i];
    const bool refused = world_.fails("SendInput") || (rejects && rejects(in));
    offered.push_back({in, !refused});
    if (refused) {
      SetLastError(kErrorAccessDenied);
      return i;
    }
    Event e;
    // Keys go to the window in front; a button goes to the window under the
    // cursor, a child control or a window on top of the game included.
    e.target = world_.foreground_window.value_or(0);
    if (in.type == w::INPUT_MOUSE) {
      e.target = window_id(window_at(w::POINT{edge(world_.cursor_x), edge(world_.cursor_y)}));
      e.kind = in.payload.mouse.flags & w::MOUSEEVENTF_LEFTUP ? "mouse_up" : "mouse_down";
      e.code = 1;  // left button
      e.flags = in.payload.mouse.flags;
      e.x = world_.cursor_x;
      e.y = world_.cursor_y;
    } else {
      const auto& k = in.payload.keyboard;
      e.kind = k.flags & w::KEYEVENTF_KEYUP ? "key_up" : "key_down";
      e.flags = k.flags;
      if (k.flags & w::KEYEVENTF_UNICODE) {
        e.text = std::u16string(1, static_cast<char16_t>(k.scan));
      } else {
        e.code = k.scan;
      }
    }
    world_.log(std::move(e));
  }
  return count_;
}

w::BOOL SimWin32System::SetForegroundWindow(HWND handle) {
  count("SetForegroundWindow");
  const Window* win = window(handle);
  if (!win) {
    SetLastError(kErrorInvalidWindowHandle);
    return 0;
  }
  Event e;
  e.kind = "activate";
  e.target = win->id;
  e.flags = world_.grant_activation ? 1 : 0;
  if (world_.grant_activation) {
    // To the front of the z-order; unlike a restore, this leaves a
    // minimised or maximised window as it is.
    auto it =
        std::find_if(world_.windows.begin(), world_.windows.end(), [&](const Window& x) { return x.id == win->id; });
    std::rotate(world_.windows.begin(), it, it + 1);
    world_.foreground_window = world_.windows.front().id;
    world_.front_pid = world_.windows.front().pid;
  }
  const bool granted = world_.grant_activation;
  world_.log(std::move(e));
  return granted ? 1 : 0;
}

w::BOOL SimWin32System::ShowWindow(HWND handle, int command) {
  count("ShowWindow");
  Window* win = world_.find(window_id(handle));
  if (!win || handle == HWND{}) {
    SetLastError(kErrorInvalidWindowHandle);
    return 0;
  }
  const bool was_visible = !win->hidden;
  if (command == w::SW_RESTORE) {
    if (win->minimized) {
      win->minimized = false;
    } else {
      win->maximized = false;
    }
  }
  Event e;
  e.kind = "show";
  e.code = command;
  e.target = win->id;
  world_.log(std::move(e));
  return was_visible ? 1 : 0;
}

// --------------------------------------------------------------------- gdi

w::HDC SimWin32System::GetDC(HWND handle) {
  if (failing("GetDC") || (handle != HWND{} && !window(handle))) {
    ledger.push_back("GetDC failed");
    return HDC{};
  }
  const std::uintptr_t dc = add_object(Kind::screen_dc, "dc");
  ledger.push_back("GetDC " + objects_[dc].name);
  return static_cast<HDC>(dc);
}

int SimWin32System::ReleaseDC(HWND, HDC dc) {
  count("ReleaseDC");
  Object* o = object(raw(dc), Kind::screen_dc);
  if (!o) {
    ledger.push_back("ReleaseDC " + name_of(raw(dc)) + " refused");
    return 0;
  }
  o->live = false;
  ledger.push_back("ReleaseDC " + o->name);
  return 1;
}

w::HDC SimWin32System::CreateCompatibleDC(HDC dc) {
  if (failing("CreateCompatibleDC") || (dc != HDC{} && !object(raw(dc), Kind::screen_dc))) {
    ledger.push_back("CreateCompatibleDC failed");
    return HDC{};
  }
  const std::uintptr_t memory = add_object(Kind::memory_dc, "dc");
  objects_[memory].selected = stock_;
  ledger.push_back("CreateCompatibleDC " + objects_[memory].name);
  return static_cast<HDC>(memory);
}

w::HBITMAP SimWin32System::CreateCompatibleBitmap(HDC dc, int width, int height) {
  if (failing("CreateCompatibleBitmap") || !object(raw(dc), Kind::screen_dc) || width <= 0 || height <= 0) {
    ledger.push_back("CreateCompatibleBitmap failed");
    return HBITMAP{};
  }
  const std::uintptr_t handle = add_object(Kind::bitmap, "bmp");
  Object& b = objects_[handle];
  b.width = width;
  b.height = height;
  b.bgra.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
  ledger.push_back("CreateCompatibleBitmap " + b.name);
  return static_cast<HBITMAP>(handle);
}

w::HGDIOBJ SimWin32System::SelectObject(HDC dc, HGDIOBJ object_handle) {
  count("SelectObject");
  Object* context = object(raw(dc), Kind::memory_dc);
  Object* bitmap = object(raw(object_handle), Kind::bitmap);
  // A bitmap can be selected into one context at a time (the stock one is
  // shared by all).
  if (!context || !bitmap ||
      (raw(object_handle) != stock_ && bitmap->selected_in != 0 && bitmap->selected_in != raw(dc))) {
    ledger.push_back("SelectObject failed");
    return HGDIOBJ{};
  }
  const std::uintptr_t previous = context->selected;
  if (Object* old = object(previous, Kind::bitmap); old && previous != stock_) old->selected_in = 0;
  context->selected = raw(object_handle);
  if (raw(object_handle) != stock_) bitmap->selected_in = raw(dc);
  ledger.push_back("SelectObject " + context->name + " " + bitmap->name);
  return static_cast<HGDIOBJ>(previous);
}

w::BOOL SimWin32System::BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int source_x, int source_y,
                               DWORD raster_op) {
  if (failing("BitBlt")) return 0;
  Object* context = object(raw(dest), Kind::memory_dc);
  if (!context || !object(raw(source), Kind::screen_dc) || raster_op != w::SRCCOPY) {
    SetLastError(kErrorInvalidParameter);
    return 0;
  }
  Object& bitmap = objects_.at(context->selected);
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) {
      const int bx = x + i;
      const int by = y + j;
      if (bx < 0 || by < 0 || bx >= bitmap.width || by >= bitmap.height) continue;
      const Rgb c = world_.screen_pixel(source_x + i, source_y + j);
      auto* p = &bitmap.bgra[(static_cast<std::size_t>(by) * bitmap.width + bx) * 4];
      p[0] = static_cast<std::uint8_t>(c.b);
      p[1] = static_cast<std::uint8_t>(c.g);
      p[2] = static_cast<std::uint8_t>(c.r);
      p[3] = 0;
    }
  }
  return 1;
}

int SimWin32System::GetDIBits(HDC dc, HBITMAP bitmap_handle, UINT start, UINT lines, void* bits,
                              w::BitmapHeader* header, UINT usage) {
  const bool short_read = failing("GetDIBits");
  Object* bitmap = object(raw(bitmap_handle), Kind::bitmap);
  // The bitmap must not be selected into any context while it is read.
  if (!object(raw(dc), Kind::memory_dc) || !bitmap || bitmap->selected_in != 0 || !bits || !header ||
      header->size != sizeof(w::BitmapHeader) || header->bits != 32 || header->compression != w::BI_RGB ||
      header->planes != 1 || usage != w::DIB_RGB_COLORS || header->width != bitmap->width ||
      std::abs(header->height) != bitmap->height) {
    SetLastError(kErrorInvalidParameter);
    return 0;
  }
  const UINT height = static_cast<UINT>(bitmap->height);
  if (start >= height) return 0;
  UINT n = std::min(lines, height - start);
  if (short_read && n > 0) --n;
  const bool top_down = header->height < 0;
  const std::size_t row = static_cast<std::size_t>(bitmap->width) * 4;
  auto* out = static_cast<std::uint8_t*>(bits);
  for (UINT k = 0; k < n; ++k) {
    // Output row k holds scan line start + k, counted from the bottom
    // unless the header asks for the top row first.
    const UINT line = start + k;
    const UINT source_row = top_down ? line : height - 1 - line;
    std::memcpy(out + k * row, bitmap->bgra.data() + source_row * row, row);
  }
  return static_cast<int>(n);
}

w::BOOL SimWin32System::DeleteObject(HGDIOBJ handle) {
  count("DeleteObject");
  Object* bitmap = object(raw(handle), Kind::bitmap);
  if (!bitmap || raw(handle) == stock_ || bitmap->selected_in != 0) {
    ledger.push_back("DeleteObject " + name_of(raw(handle)) + " refused");
    return 0;
  }
  bitmap->live = false;
  bitmap->bgra.clear();
  ledger.push_back("DeleteObject " + bitmap->name);
  return 1;
}

w::BOOL SimWin32System::DeleteDC(HDC dc) {
  count("DeleteDC");
  Object* context = object(raw(dc), Kind::memory_dc);
  if (!context) {
    ledger.push_back("DeleteDC " + name_of(raw(dc)) + " refused");
    return 0;
  }
  if (Object* b = object(context->selected, Kind::bitmap); b && context->selected != stock_) {
    b->selected_in = 0;
  }
  context->live = false;
  ledger.push_back("DeleteDC " + context->name);
  return 1;
}

// ------------------------------------------------------------- last error

void SimWin32System::SetLastError(DWORD code) {
  std::lock_guard lock(errors_mutex_);
  last_errors_[std::this_thread::get_id()] = code;
}

w::DWORD SimWin32System::GetLastError() {
  std::lock_guard lock(errors_mutex_);
  auto it = last_errors_.find(std::this_thread::get_id());
  return it == last_errors_.end() ? 0 : it->second;
}

w::DWORD SimWin32System::FormatMessageW(DWORD flags, const void*, DWORD message_id, DWORD, char16_t* buffer, DWORD size,
                                        void*) {
  count("FormatMessageW");
  auto it = messages.find(message_id);
  if (!(flags & w::FORMAT_MESSAGE_FROM_SYSTEM) || it == messages.end()) {
    SetLastError(kErrorMessageNotFound);
    return 0;
  }
  if (!buffer || it->second.size() + 1 > size) {
    SetLastError(kErrorInsufficientBuffer);
    return 0;
  }
  std::copy(it->second.begin(), it->second.end(), buffer);
  buffer[it->second.size()] = 0;
  return static_cast<DWORD>(it->second.size());
}

}  // namespace corv::desktop::sim

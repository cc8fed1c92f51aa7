// The practice game in a window of its own on Windows. The game itself is
// the one the simulated desktop shows on the other systems, unchanged: it
// lives in a world of one window at (0, 0), so its window points are this
// window's client points, and every input message is handed to it as the
// input event that world would log. What it draws is copied to the screen.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/macos/mac_desktop.h"
#include "testkit/wine/practice_game.h"
#include "testkit/wine/window_program.h"

namespace {

namespace practice = corv::sessions::practice;
namespace win32 = corv::sessions::practice::win32;
using corv::testkit::wine::emit;
using corv::testkit::wine::wide;

constexpr wchar_t kClass[] = L"CorvPracticeGame";
// The game's own clock moves on this often: buyers come while nobody
// touches the game.
constexpr UINT kTickMs = 50;
constexpr UINT_PTR kTimerId = 1;
// The macOS Control key's code, as the game reads it for select-all.
constexpr int kMacControl = 59;
// Scan codes of the keys the game answers (set 1, as Windows reports them).
constexpr unsigned kScanEnter = 0x1C;
constexpr unsigned kScanControl = 0x1D;
constexpr unsigned kScanA = 0x1E;
constexpr unsigned kScanZ = 0x2C;

std::unique_ptr<practice::Game> game;
std::size_t inputs_printed = 0;
bool control_down = false;
std::string last_state;

// The game's picture as gdi32 takes it: 32-bit, top row first.
BITMAPINFO picture_info{};
std::vector<unsigned char> picture;
// The game's buffer the picture was copied from, held so that a newer one
// never takes its address.
std::shared_ptr<const std::vector<unsigned char>> picture_source;

std::string utf8(const wchar_t* text) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(n - 1));
  return out;
}

// Copies the game's newest picture, when it drew one, and asks for a paint.
void show(HWND window) {
  const corv::desktop::sim::Image& image = game->world().find(practice::Game::kWindowId)->image;
  if (image.share() == picture_source) return;
  picture_source = image.share();
  picture.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4);
  // Both hold blue, green, red; only the fourth byte differs.
  const unsigned char* from = image.data();
  for (std::size_t i = 0; i + 3 < picture.size(); i += 4) {
    std::memcpy(&picture[i], from + i, 3);
    picture[i + 3] = 0;
  }
  corv::testkit::wine::describe_top_down(picture_info.bmiHeader, image.width, image.height);
  ::InvalidateRect(window, nullptr, FALSE);
}

// After anything that may have changed the game: what reached it and what
// it shows now, on standard output and on the screen.
void after_change(HWND window) {
  const std::vector<std::string>& inputs = game->inputs();
  for (; inputs_printed < inputs.size(); ++inputs_printed) {
    emit(std::string(win32::kInputLine) + " " + inputs[inputs_printed]);
  }
  std::string state = win32::state_line(*game);
  if (state != last_state) {
    emit(state);
    last_state = std::move(state);
  }
  show(window);
}

// Hands one input to the game as the world logs it. Only the latest event
// is kept: the game answers each as it comes, and the window runs for as
// long as a person plays.
void post(corv::desktop::sim::Event e) {
  corv::desktop::sim::World& world = game->world();
  world.log(std::move(e));
  world.events.clear();
}

void mouse(LPARAM lparam, std::int64_t count, bool down) {
  corv::desktop::sim::Event e;
  e.kind = down ? "mouse_down" : "mouse_up";
  e.x = static_cast<short>(LOWORD(lparam));
  e.y = static_cast<short>(HIWORD(lparam));
  e.count = count;
  post(std::move(e));
}

void key(int code, std::u16string text) {
  corv::desktop::sim::Event e;
  e.kind = "key_down";
  e.code = code;
  e.text = std::move(text);
  post(std::move(e));
}

void paint(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(window, &ps);
  if (!picture.empty()) {
    const LONG width = picture_info.bmiHeader.biWidth;
    const LONG height = -picture_info.bmiHeader.biHeight;
    ::SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                        static_cast<UINT>(height), picture.data(), &picture_info, DIB_RGB_COLORS);
  }
  ::EndPaint(window, &ps);
}

LRESULT CALLBACK game_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  try {
    switch (message) {
      case WM_PAINT: paint(window); return 0;
      case WM_ERASEBKGND: return 1;  // the picture covers the whole window
      case WM_TIMER:
        game->pass_time();
        after_change(window);
        return 0;
      case WM_LBUTTONDOWN:
        mouse(lparam, 1, true);
        after_change(window);
        return 0;
      // The second press of a double-click comes as this message instead.
      case WM_LBUTTONDBLCLK:
        mouse(lparam, 2, true);
        after_change(window);
        return 0;
      case WM_LBUTTONUP: mouse(lparam, 1, false); return 0;
      case WM_KEYDOWN:
      case WM_KEYUP: {
        // Read as a game reads its keys: by the key's scan code, which
        // every keyboard event carries, or by its virtual key where the
        // system gave one.
        const auto scan = static_cast<unsigned>((static_cast<unsigned long long>(lparam) >> 16) & 0xFF);
        const bool down = message == WM_KEYDOWN;
        if (wparam == VK_CONTROL || scan == kScanControl) {
          control_down = down;
          break;
        }
        if (!down) break;
        if (wparam == VK_RETURN || scan == kScanEnter) {
          key(corv::desktop::macos::kMacReturn, {});
        } else if (wparam == 'Z' || scan == kScanZ) {
          // The pickup key, which the game counts; the letter it may type
          // comes as a character of its own.
          key(corv::desktop::macos::kMacPickup, {});
        } else if ((wparam == 'A' || scan == kScanA) && (control_down || ::GetKeyState(VK_CONTROL) < 0)) {
          // Select-all, as the game reads it: A with Control held.
          game->world().mac_down.insert(kMacControl);
          key(corv::desktop::macos::kMacTypingKey, {});
          game->world().mac_down.erase(kMacControl);
        } else {
          break;
        }
        after_change(window);
        return 0;
      }
      case WM_KILLFOCUS: control_down = false; break;
      case WM_CHAR:
        // Control characters (Enter's own, Control with a letter) are the
        // keys above; everything else is typed text.
        if (wparam >= 0x20 && wparam != 0x7f) {
          key(corv::desktop::macos::kMacTypingKey, std::u16string(1, static_cast<char16_t>(wparam)));
          after_change(window);
        }
        return 0;
      case WM_DESTROY:
        ::KillTimer(window, kTimerId);
        ::PostQuitMessage(0);
        return 0;
      default: break;
    }
  } catch (const std::exception& error) {
    // Nothing may cross back into user32; the game goes on.
    std::fprintf(stderr, "corv_practice_game: %s\n", error.what());
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 1; words != nullptr && i < count; ++i) arguments.push_back(utf8(words[i]));
  if (words != nullptr) ::LocalFree(words);
  std::optional<practice::GameOptions> options = win32::parse_game_options(arguments);
  if (!options) {
    std::fputs(std::string(win32::kUsage).c_str(), stderr);
    return 2;
  }
  // The world's window sits at its origin, so that its points are this
  // window's client points; the real window goes where it was asked.
  const int left = options->left, top = options->top;
  options->left = 0;
  options->top = 0;
  options->seed = ::GetTickCount();
  options->clock = [] { return static_cast<double>(::GetTickCount64()) / 1000.0; };
  game = std::make_unique<practice::Game>(std::move(*options));

  if (!corv::testkit::wine::register_class(kClass, game_proc)) return 1;
  // Borderless, like the game in its windowed mode without a frame: the
  // window's rectangle is its client area, and every pixel of it the game's.
  HWND window = ::CreateWindowExW(0, kClass, wide(win32::kGameTitle).c_str(), WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX,
                                  left, top, game->options().width, game->options().height, nullptr, nullptr,
                                  ::GetModuleHandleW(nullptr), nullptr);
  if (!window) return 1;
  show(window);
  ::ShowWindow(window, SW_SHOWNORMAL);
  ::UpdateWindow(window);
  ::SetTimer(window, kTimerId, kTickMs, nullptr);
  emit(std::string(win32::kReadyLine) + " " + std::to_string(reinterpret_cast<std::uintptr_t>(window)) + " " +
       std::to_string(::GetCurrentProcessId()));
  after_change(window);

  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return 0;
}

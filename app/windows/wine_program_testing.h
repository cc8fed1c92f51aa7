// What the Wine tests of the whole Windows program share: waiting for what
// another process does, the screen read back through GDI, for finding the
// program's texts on it, and the start of a test program that runs beside a
// release folder.
#pragma once

#ifdef _WIN32

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/screen_text_testing.h"
#include "app/windows/runtime.h"
#include "testkit/wine/window_program.h"
#include "tk/interp.h"
#include "updates/fetch/fetch.h"

namespace corv::app::testing {

// Polls `done` every `step` until it holds or `seconds` have passed.
inline bool wait_until(const std::function<bool()>& done, double seconds,
                       std::chrono::milliseconds step = std::chrono::milliseconds(50)) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(step);
  }
}

// The screen's pixels in `r`; empty when they cannot be read.
inline Shot shoot(const Rect& r) {
  Shot shot;
  if (r.width <= 0 || r.height <= 0) return shot;
  std::vector<std::uint8_t> bgra(4 * static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height));
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, r.width, r.height);
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  ::BitBlt(memory, 0, 0, r.width, r.height, screen, r.x, r.y, SRCCOPY);
  ::SelectObject(memory, old);
  BITMAPINFO info{};
  testkit::wine::describe_top_down(info.bmiHeader, r.width, r.height);
  const int lines = ::GetDIBits(memory, bitmap, 0, static_cast<UINT>(r.height), bgra.data(), &info, DIB_RGB_COLORS);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  if (lines != r.height) return shot;
  shot.width = r.width;
  shot.height = r.height;
  shot.px.reserve(bgra.size() / 4);
  for (std::size_t i = 0; i < bgra.size(); i += 4) shot.px.push_back(desktop::Rgb{bgra[i + 2], bgra[i + 1], bgra[i]});
  return shot;
}

// The screen's pixels in `r` once what `tk` just drew there has landed,
// which it does on its own time: read until two reads agree on a picture
// with something drawn in it (a window not shown yet reads as the same
// plain screen every time). Nothing when that takes more than `seconds`.
inline std::optional<Shot> settled_shot(const tk::Interp& tk, const Rect& r, double seconds = 10) {
  const auto drawn = [](const Shot& s) {
    return std::any_of(s.px.begin(), s.px.end(), [&](const desktop::Rgb& c) { return c != s.px.front(); });
  };
  Shot shot;
  std::optional<Shot> settled;
  wait_until(
      [&] {
        tk.call({"update"});
        Shot again = shoot(r);
        if (drawn(again) && again.px == shot.px) {
          settled = std::move(again);
          return true;
        }
        shot = std::move(again);
        return false;
      },
      seconds);
  return settled;
}

// A top-level window's place and size on the screen, its frame included.
inline Rect window_rect(HWND window) {
  RECT r{};
  ::GetWindowRect(window, &r);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// A top-level window's title, in UTF-8.
inline std::string title_of(HWND window) {
  wchar_t text[512] = {};
  ::GetWindowTextW(window, text, 512);
  const std::u8string title = std::filesystem::path(text).u8string();
  return std::string(title.begin(), title.end());
}

// Which window `find_window` looks for: titled `title` (or whose title
// begins with it, with `prefix`), of process `pid` unless that is 0.
struct WindowQuery {
  std::string title;
  bool prefix = false;
  DWORD pid = 0;
};

// The first shown top-level window `query` names; null when none is shown.
inline HWND find_window(const WindowQuery& query) {
  struct Search {
    const WindowQuery* query;
    HWND found;
  } search{&query, nullptr};
  ::EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        if (!::IsWindowVisible(window)) return TRUE;
        const std::string title = title_of(window);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        const WindowQuery& q = *s->query;
        if ((q.prefix ? title.rfind(q.title, 0) == 0 : title == q.title) && (q.pid == 0 || q.pid == owner)) {
          s->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The shown top-level windows and their processes, for a failure's message.
inline std::string windows_shown() {
  std::string out;
  ::EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        if (!::IsWindowVisible(window)) return TRUE;
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        *reinterpret_cast<std::string*>(param) +=
            "  \"" + title_of(window) + "\" of process " + std::to_string(owner) + "\n";
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return "windows shown:\n" + out;
}

// The test program's main: the script libraries are the release's, beside
// this program.
inline int run_beside_release(int argc, char** argv) {
  windows::use_script_library(updates::running_executable().parent_path() / "Corvelle");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

}  // namespace corv::app::testing

#endif

// What the test kit's small window programs share: their lines on standard
// output, their titles in UTF-16, their window classes, and the description
// gdi32 takes of a picture of theirs.
#pragma once

#ifdef _WIN32

#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace corv::testkit::wine {

// One line on standard output, there at once for the test that reads it.
inline void emit(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

inline std::wstring wide(std::string_view utf8) {
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

// A window class of the program's; two clicks in quick succession at one
// point arrive as a double-click, as they do in the game.
inline bool register_class(const wchar_t* name, WNDPROC proc) {
  WNDCLASSW wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = proc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.lpszClassName = name;
  return ::RegisterClassW(&wc) != 0;
}

// A picture of `width` by `height` pixels as 32-bit, uncompressed, top row
// first.
inline void describe_top_down(BITMAPINFOHEADER& h, int width, int height) {
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = width;
  h.biHeight = -height;
  h.biPlanes = 1;
  h.biBitCount = 32;
  h.biCompression = BI_RGB;
}

}  // namespace corv::testkit::wine

#endif

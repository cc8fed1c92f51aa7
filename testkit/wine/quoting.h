// One argument of a Windows command line, in the form CommandLineToArgvW
// and the C runtime read back.
#pragma once

#include <cstddef>
#include <string>

namespace corv::testkit::wine {

inline std::wstring quoted(const std::wstring& word) {
  std::wstring out = L"\"";
  std::size_t slashes = 0;
  for (wchar_t c : word) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    out.append(c == L'"' ? 2 * slashes + 1 : slashes, L'\\');
    slashes = 0;
    out += c;
  }
  out.append(2 * slashes, L'\\');
  return out + L"\"";
}

}  // namespace corv::testkit::wine

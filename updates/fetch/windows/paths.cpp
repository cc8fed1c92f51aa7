#include "updates/fetch/fetch.h"

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace corv::updates {

std::filesystem::path running_executable() {
  std::wstring name(32768, L'\0');  // the longest path Windows has
  const DWORD n = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
  if (n == 0 || n >= name.size()) return {};
  name.resize(n);
  return name;
}

std::string certificate_bundle() {
  // curl takes file names as UTF-8 here; the narrow environment holds the
  // ANSI code page's letters.
  const wchar_t* env = ::_wgetenv(L"SSL_CERT_FILE");
  const std::u8string name =
      (env != nullptr && env[0] != L'\0') ? std::filesystem::path(env).u8string() : shipped_ca_bundle().u8string();
  return std::string(name.begin(), name.end());
}

}  // namespace corv::updates

// File names as the program's texts carry them: UTF-8 on every system. A
// path's narrow form is the system's code page on Windows, where a store
// or folder name with letters outside it would be mangled or refused.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace corv {

// The path's name in UTF-8 (its bytes unchanged on POSIX).
std::string path_utf8(const std::filesystem::path& path);

// The path that UTF-8 `text` names (its bytes unchanged on POSIX).
std::filesystem::path utf8_path(std::string_view text);

}  // namespace corv

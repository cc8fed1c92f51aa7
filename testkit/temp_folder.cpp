#include "testkit/temp_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace corv::testkit {

namespace fs = std::filesystem;

namespace {

// Gives the owner full access to `dir` and every folder below it, so a tree
// a test made read-only can still be removed. Symbolic links are not followed.
void unlock(const fs::path& dir) noexcept {
  std::error_code ec;
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind_ec;
    if (it->is_directory(kind_ec) && !it->is_symlink(kind_ec)) unlock(it->path());
  }
}

}  // namespace

TempFolder::TempFolder(std::string_view prefix) {
  if (prefix.empty() || prefix.find('/') != std::string_view::npos) {
    throw std::invalid_argument("TempFolder prefix must be a plain non-empty name");
  }
  std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  path_ = pattern;
}

TempFolder::~TempFolder() { remove(); }

TempFolder::TempFolder(TempFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TempFolder& TempFolder::operator=(TempFolder&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

fs::path TempFolder::file(const fs::path& name) const {
  if (name.has_root_path()) throw std::invalid_argument("TempFolder::file wants a relative name");
  return path_ / name;
}

void TempFolder::remove() noexcept {
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
  if (ec) {
    unlock(path_);
    fs::remove_all(path_, ec);
  }
  path_.clear();
}

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void put(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace corv::testkit

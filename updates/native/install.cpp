#include "updates/native/install.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <set>

#include <nlohmann/json.hpp>

#include "core/atomic.h"
#include "core/errors.h"
#include "core/json.h"
#include "core/path_text.h"
#include "updates/native/archive.h"
#include "updates/native/data.h"
#include "updates/native/files.h"

namespace corv::updates {

namespace fs = std::filesystem;

namespace {

// Removes the staging parent of this install however it ends. What cannot
// be removed even so is abandoned staging for the first install after this
// process has ended.
struct StagingGuard {
  fs::path path;
  ~StagingGuard() {
    if (!path.empty()) files::remove_tree(path);
  }
};

// Staging folders are named ".incoming-<pid>-<random>"; one whose process
// is gone was left by an install that was killed.
void remove_abandoned_staging(const fs::path& versions) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(versions, ec)) {
    std::string name = entry.path().filename().string();
    if (name.rfind(kStagingPrefix, 0) != 0) continue;
    char* end = nullptr;
    long pid = std::strtol(name.c_str() + std::strlen(kStagingPrefix), &end, 10);
    if (pid <= 0 || end == nullptr || *end != '-') continue;
    if (pid == ::getpid() || (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)) continue;
    std::error_code ignored;
    fs::remove_all(entry.path(), ignored);
  }
}

void create_folders(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) files::raise_os(ec.value(), folder);
}

// Creates the file exclusively (never through or over anything already
// there), writes it whole, gives it exactly `mode` and flushes it.
void write_new_file(const fs::path& path, std::string_view contents, int mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) files::raise_os(errno, path);
  const char* p = contents.data();
  std::size_t left = contents.size();
  int err = 0;
  while (left > 0 && err == 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno;
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (err == 0 && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) err = errno;
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) files::raise_os(err, path);
}

bool same_file(const fs::path& path, const std::string& contents) {
  std::error_code ec;
  fs::file_status st = fs::status(path, ec);
  if (ec || st.type() != fs::file_type::regular || files::is_link(path)) return false;
  try {
    return files::read_file(path, contents.size()) == contents;
  } catch (const OsError&) {
    return false;
  }
}

}  // namespace

std::string install_key(const ReleaseManifest& manifest) {
  return manifest.target + "-" + manifest.version + "-" + manifest.sha256.substr(0, 16);
}

fs::path install_native(std::string_view payload, const ReleaseManifest& manifest, const fs::path& root,
                        const std::string& base, const StagedHook& staged) {
  ReleaseFiles release = native_files(payload, manifest, base);

  const fs::path data = root.empty() ? data_root() : root;
  const fs::path versions = data / "versions";
  create_folders(versions);
  remove_abandoned_staging(versions);
  const std::string key = install_key(manifest);
  const fs::path destination = versions / key;

  std::string pattern = path_utf8(versions / (std::string(kStagingPrefix) + std::to_string(::getpid()) + "-XXXXXX"));
  if (::mkdtemp(pattern.data()) == nullptr) files::raise_os(errno, versions);
  StagingGuard guard{utf8_path(pattern)};
  const fs::path staging = guard.path / "app";
  if (::mkdir(staging.c_str(), 0777) != 0) files::raise_os(errno, staging);

  std::set<fs::path> folders{staging};
  for (const auto& [relative, file] : release) {
    fs::path target = staging / utf8_path(relative);
    for (fs::path p = target.parent_path(); p != staging; p = p.parent_path()) folders.insert(p);
    create_folders(target.parent_path());
    write_new_file(target, file.contents, file.mode);
  }
  for (const auto& folder : folders) files::sync_folder(folder);
  if (staged) staged(staging);

  std::error_code ec;
  fs::file_status existing = fs::symlink_status(destination, ec);
  if (files::is_link(destination)) {
    throw ValueError(kReleasePathIsLink);
  } else if (existing.type() == fs::file_type::not_found) {
    files::move_folder(staging, destination);
    files::sync_folder(versions);
  } else {
    for (const auto& [relative, file] : release) {
      if (!same_file(destination / utf8_path(relative), file.contents)) throw ValueError(kInstalledDiffers);
    }
  }
  files::remove_tree(guard.path);
  guard.path.clear();

  const fs::path entry = destination / executable_relative(manifest.target);
  Json pointer = Json::object();
  pointer["version"] = manifest.version;
  pointer["target"] = manifest.target;
  pointer["directory"] = key;
  atomic_bytes(data / "current.json", write_json(pointer));
  return entry;
}

fs::path download_native(const ReleaseManifest& manifest, const std::string& target, const std::string& current,
                         const fs::path& root, const std::string& base, const TransferLimits& limits) {
  auto validated = validate_native_manifest(manifest, target, current, base);
  if (!validated) throw ValueError(kNotNewer);
  std::string payload = fetch(validated->url, MAX_ARCHIVE, limits);
  return install_native(payload, *validated, root, base);
}

}  // namespace corv::updates

#include "updates/native/data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "core/errors.h"
#include "core/instance_lock.h"
#include "core/json.h"
#include "core/path_text.h"
#include "updates/fetch/fetch.h"
#include "updates/native/files.h"
#include "updates/native/release.h"

namespace corv::updates {

namespace fs = std::filesystem;

fs::path data_root() { return home_folder() / "Library" / "Application Support" / "Corvelle"; }

namespace {

// The prefix of a copy's temporary name: a leftover one is ours to remove.
constexpr const char* kCopyPrefix = ".corv-migrate-";

// The system's own naming steps.
int system_link(const fs::path& from, const fs::path& to) { return ::link(from.c_str(), to.c_str()); }

// A link step that failed with `err` because the disk makes no hard links
// (FAT and exFAT among them), not because the name is taken.
bool no_hard_links(int err) {
  return err == EPERM || err == ENOTSUP || err == EOPNOTSUPP || err == EMLINK || err == ENOSYS;
}

// A no-replace rename that failed with `err` because the system or the
// disk has none.
bool no_exclusive_rename(int err) { return err == EINVAL || err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS; }

// The instance lock of the settings folder, taken when a copy first needs
// it and held until the migration ends. The running program holds it for
// as long as it runs, so while this holds it no other copy of the program
// migrates into the folder or saves there.
class FolderLock {
 public:
  FolderLock(fs::path file, std::chrono::milliseconds wait) : file_(std::move(file)), wait_(wait) {}
  bool held() {
    if (!tried_) {
      tried_ = true;
      lock_ = InstanceLock::acquire(file_, wait_);
    }
    return lock_.has_value();
  }

 private:
  fs::path file_;
  std::chrono::milliseconds wait_;
  bool tried_ = false;
  std::optional<InstanceLock> lock_;
};

// The last step, for a system or disk without a rename that refuses to
// replace: the name is checked free (a link, dangling or not, takes it)
// and the copy renamed to it, both under the folder's lock, so no other
// copy of the program can take the name in between. 0, or the errno;
// EEXIST also when another copy holds the lock past the wait, since that
// copy may be saving the very file.
int rename_if_free(const fs::path& from, const fs::path& to, FolderLock& lock) {
  if (!lock.held()) return EEXIST;
  std::error_code ec;
  const fs::file_type type = fs::symlink_status(to, ec).type();
  if (type == fs::file_type::none) return ec ? ec.value() : EIO;
  if (type != fs::file_type::not_found) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Gives the whole file `from` the name `to` unless that name is taken: true
// when it did. Nothing is ever replaced. A hard link comes first; where the
// disk makes none, a rename that refuses to replace; where the system or
// the disk has no such rename either, the last step.
bool claim_name(const fs::path& from, const fs::path& to, const NamingCalls& naming, FolderLock& lock) {
  int err = naming.link(from, to) == 0 ? 0 : errno;
  if (no_hard_links(err)) {
    try {
      err = naming.rename_exclusive(from, to) == 0 ? 0 : errno;
      if (no_exclusive_rename(err)) err = rename_if_free(from, to, lock);
    } catch (...) {
      ::unlink(from.c_str());
      throw;
    }
    if (err == 0) return true;
  }
  // After a link, the temporary name is a second name of the copy.
  ::unlink(from.c_str());
  if (err == 0) return true;
  if (err == EEXIST) return false;
  files::raise_os(err, to);
}

// Writes `bytes` to a temporary file beside `path`, flushes it, and only
// then gives it the final name, so that a kill, a crash or a power cut part
// way leaves that name free for the next start instead of holding a cut
// copy that every later start would keep. False when the name was already
// taken; a copy once whole is never replaced.
bool write_copy(const fs::path& path, std::string_view bytes, const FileCalls& calls, const NamingCalls& naming,
                FolderLock& lock) {
  const fs::path folder = path.parent_path();
  // Created new (O_EXCL, so never through a link), under a name of our own.
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  fs::path temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    std::string leaf(kCopyPrefix);
    for (int i = 0; i < 6; ++i) leaf += letters[random() % (sizeof letters - 1)];
    temporary = folder / leaf;
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) files::raise_os(errno, folder);
  int err = 0;
  if (::fchmod(fd, 0600) != 0) err = errno;
  if (err == 0) err = write_all(fd, bytes, calls);
  if (err == 0 && calls.fsync(fd) != 0) err = errno;
  if (calls.close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    ::unlink(temporary.c_str());
    files::raise_os(err, path);
  }
  if (!claim_name(temporary, path, naming, lock)) return false;
  // The new name is durable only once the folder is flushed; the copy is in
  // place by now, so a failure here does not undo the migration.
  try {
    files::sync_folder(folder);
  } catch (const OsError&) {
  }
  return true;
}

}  // namespace

const NamingCalls& system_naming_calls() {
  static const NamingCalls calls{system_link, system_rename_exclusive, std::chrono::milliseconds(5000)};
  return calls;
}

fs::path migrate_settings(const fs::path& source, const fs::path& root, const FileCalls& calls,
                          const NamingCalls& naming) {
  std::error_code ec;
  fs::path from = fs::weakly_canonical(fs::absolute(source, ec), ec);
  if (ec) from = fs::absolute(source);
  const fs::path destination = (root.empty() ? data_root() : root) / "settings";
  if (!fs::is_directory(from, ec)) throw OsError(kNoPreviousFolder);
  fs::create_directories(destination, ec);
  if (ec) files::raise_os(ec.value(), destination);
  FolderLock lock(destination / kInstanceLockName, naming.lock_wait);

  for (const char* name : SETTINGS) {
    const fs::path src = from / name;
    const fs::path dst = destination / name;
    if (fs::exists(dst, ec) || !fs::is_regular_file(src, ec) || fs::is_symlink(src, ec)) continue;
    std::uintmax_t size = fs::file_size(src, ec);
    if (ec) files::raise_os(ec.value(), src);
    if (size > MAX_MIGRATED) throw OsError(std::string(kMigrationLimitPrefix) + name);
    std::string bytes = files::read_file(src, MAX_MIGRATED);
    if (bytes.size() > MAX_MIGRATED) throw OsError(std::string(kMigrationLimitPrefix) + name);
    if (!read_json(bytes)) {
      throw OsError(std::string(kInvalidSettingsPrefix) + name + kInvalidSettingsSuffix);
    }
    write_copy(dst, bytes, calls, naming, lock);
  }
  return destination / "Corvelle Settings.json";
}

fs::path migrate_settings(const fs::path& source, const fs::path& root) {
  return migrate_settings(source, root, system_file_calls(), system_naming_calls());
}

fs::path compiled_settings(const std::vector<std::string>& arguments) {
  static constexpr std::string_view kSwitch = "--migrate-from=";
  fs::path source = running_executable().parent_path();
  for (const auto& arg : arguments) {
    if (arg.rfind(kSwitch, 0) == 0) {
      std::string value = arg.substr(kSwitch.size());
      source = value.empty() ? fs::current_path() : utf8_path(value);
    }
  }
  return migrate_settings(source);
}

void setup_certificates() {
  // Every target ships the bundle at the same place beside the program.
  ::setenv("SSL_CERT_FILE", shipped_ca_bundle().c_str(), 1);
}

}  // namespace corv::updates

// All-or-nothing file replacement shared by every settings writer, the
// relisting-loop settings and the release installer.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>

namespace corv {

// Writes `content` to an owner-only temporary file named `prefix` + random
// part + `suffix` in the target's folder, flushes it, renames it over
// `path` and flushes the folder. A reader finds the old file or the new
// one, never a partial one. Throws corv::OsError; the target is untouched
// and no temporary file remains on failure.
void atomic_write(const std::filesystem::path& path, std::string_view content, std::string_view prefix,
                  std::string_view suffix = {});

// The temporary files of atomic_bytes begin with this.
inline constexpr std::string_view kBytesPrefix = ".corv-install-";

// atomic_write with the prefix kBytesPrefix and no suffix.
void atomic_bytes(const std::filesystem::path& path, std::string_view content);

// Removes the temporary files the writer leaves in `folder` when a process
// is killed between creating and renaming one: every file whose name starts
// with kTemporaryPrefix (every writer's prefix does). Only safe while no
// other writer can be at work in the folder; what cannot be removed stays.
inline constexpr std::string_view kTemporaryPrefix = ".corv-";
void remove_temporaries(const std::filesystem::path& folder);

// A step run once the temporary file holds the whole content on disk, just
// before it takes the target's name. When it throws, the temporary file is
// removed, the target is untouched, and the exception goes on.
using BeforeRename = std::function<void()>;

void atomic_write(const std::filesystem::path& path, std::string_view content, std::string_view prefix,
                  std::string_view suffix, const BeforeRename& ready);
void atomic_bytes(const std::filesystem::path& path, std::string_view content, const BeforeRename& ready);

// The file-system calls the writer makes, replaceable so that tests can make
// any step fail. Each behaves like the POSIX call of its name.
struct FileCalls {
  ssize_t (*write)(int fd, const void* buf, std::size_t count);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
};

// Writes all of `bytes` through `calls.write`, going on after a short write
// or an interrupted call. 0 when all was written, else the errno (EIO for a
// write that made no progress).
int write_all(int fd, std::string_view bytes, const FileCalls& calls);

// The real calls.
const FileCalls& system_file_calls();

void atomic_write(const std::filesystem::path& path, std::string_view content, std::string_view prefix,
                  std::string_view suffix, const FileCalls& calls, const BeforeRename& ready = {});

}  // namespace corv

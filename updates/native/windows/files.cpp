#include "updates/native/files.h"

#include <windows.h>

#include "core/errors.h"
#include "core/path_text.h"
#include "core/windows/files.h"

namespace corv::updates::files {

namespace {

// A file's volume and index, which tell it apart from every other file.
bool file_identity(const std::filesystem::path& path, BY_HANDLE_FILE_INFORMATION& info) {
  HANDLE h = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = ::GetFileInformationByHandle(h, &info) != 0;
  ::CloseHandle(h);
  return ok;
}

}  // namespace

bool is_link(const std::filesystem::path& path) {
  // The C++ library sees through every link on Windows; the file's own
  // attributes say whether it is one.
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  // The C++ library's equivalent() compares what Windows' stat reports,
  // which has no file numbers there.
  BY_HANDLE_FILE_INFORMATION x{};
  BY_HANDLE_FILE_INFORMATION y{};
  return file_identity(a, x) && file_identity(b, y) && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
         x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

bool can_start(const std::filesystem::path& path) {
  // Windows has no execute bits: what it can start is a file in its
  // executable format, which begins with "MZ".
  try {
    return read_file(path, 1) == "MZ";
  } catch (const OsError&) {
    return false;
  }
}

void sync_folder(const std::filesystem::path&) {
  // Windows commits a folder's entries with the moves that change them
  // (write-through); a folder cannot be opened for flushing as a file.
}

void move_folder(const std::filesystem::path& from, const std::filesystem::path& to) {
  const unsigned long error = corv::windows::move_new_waiting(from.c_str(), to.c_str(), corv::windows::kScanWait);
  if (error != 0) throw OsError(corv::windows::system_message(error) + ": '" + path_utf8(to) + "'");
}

bool remove_tree(const std::filesystem::path& path) {
  return corv::windows::remove_all_waiting(path, corv::windows::kScanWait) == 0;
}

}  // namespace corv::updates::files

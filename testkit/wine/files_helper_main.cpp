// The other process of the file tests under Wine. Its modes:
//   hold <file> <milliseconds> [<file>...]
//                               opens each file or folder with leave to
//                               read only (no writing, no renaming or
//                               deleting), says "ready", holds them that
//                               long, then exits;
//   lock <file>                 takes the instance lock on the file, says
//                               "ready" and holds it until it is killed;
//   save <folder>               saves the settings files of the kill test
//                               in the folder, one value set after the
//                               other, says "ready" after the first round
//                               and goes on until it is killed.
// Names come as UTF-16 from the command line, so folders with letters
// outside the system's code page work.
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include "core/instance_lock.h"
#include "settings/break_config.h"
#include "settings/files.h"
#include "settings/pickup.h"
#include "settings/preferences.h"
#include "testkit/wine/files_helper.h"

namespace {

namespace helper = corv::testkit::wine::files_helper;

void ready() {
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
}

int hold(const std::vector<std::filesystem::path>& paths, unsigned long milliseconds) {
  std::vector<HANDLE> handles;
  for (const auto& path : paths) {
    // Backup semantics: a folder opens as a file does.
    HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      std::fprintf(stderr, "cannot open the file to hold: Windows error %lu\n", ::GetLastError());
      return 2;
    }
    handles.push_back(handle);
  }
  ready();
  ::Sleep(milliseconds);
  for (HANDLE handle : handles) ::CloseHandle(handle);
  return 0;
}

int lock(const std::filesystem::path& file) {
  std::optional<corv::InstanceLock> held = corv::InstanceLock::acquire(file, std::chrono::milliseconds(0));
  if (!held) return 2;
  ready();
  for (;;) ::Sleep(1000);
}

int save(const std::filesystem::path& folder) {
  for (unsigned round = 0;; ++round) {
    const int set = static_cast<int>(round % 2);
    try {
      corv::settings::write_preferences(folder / corv::settings::kPreferencesFileName, helper::preferences(set));
      corv::settings::write_break_config(folder / corv::settings::kBreaksFileName, helper::breaks(set));
      corv::settings::write_pickup_settings(folder / corv::settings::kPickupFileName, helper::pickup(set));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "save failed: %s\n", e.what());
      return 3;
    }
    if (round == 0) ready();
  }
}

}  // namespace

// The wide entry point (-municode): the C library fills in the arguments
// without shell32, whose start-up would cost every run a good part of a
// second under Wine.
int wmain(int argc, wchar_t** argv) {
  if (argc >= 4 && std::wcscmp(argv[1], L"hold") == 0) {
    std::vector<std::filesystem::path> paths{argv[2]};
    paths.insert(paths.end(), argv + 4, argv + argc);
    return hold(paths, std::wcstoul(argv[3], nullptr, 10));
  }
  if (argc == 3 && std::wcscmp(argv[1], L"lock") == 0) return lock(argv[2]);
  if (argc == 3 && std::wcscmp(argv[1], L"save") == 0) return save(argv[2]);
  return 1;
}

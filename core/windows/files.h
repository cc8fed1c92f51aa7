// Windows' own forms of the file steps every writer shares: the system's
// message for an error, and the moves and removals that wait out another
// process holding a name for a moment.
#pragma once

#ifdef _WIN32

#include <chrono>
#include <filesystem>
#include <string>

namespace corv::windows {

// How long a replace keeps trying while another process holds a name.
inline constexpr std::chrono::milliseconds kBusyWait{1500};
// How long the installer keeps trying: a virus scanner reads a new program
// it has just seen written for seconds, not for a moment.
inline constexpr std::chrono::milliseconds kScanWait{10000};

// The system's own text for Windows error `code`, in UTF-8, without its
// closing period and line end (as strerror texts come).
std::string system_message(unsigned long code);

// The errno value nearest to Windows error `code`.
int errno_of(unsigned long code);

// Gives the file `from` the name `to` in one step, replacing a file there
// (a read-only one too, as a POSIX rename does), written through to disk.
// A virus scanner, an indexer or an editor that has either name open
// without leave to delete makes the move fail for a moment: it is tried
// again until `wait` has passed. 0, else the Windows error of the last try.
unsigned long replace_waiting(const wchar_t* from, const wchar_t* to, std::chrono::milliseconds wait = kBusyWait);

// Gives the file or folder `from` the name `to` unless that name is taken,
// written through to disk. Windows refuses to move a folder while another
// process has a file in it open: refused with a denied access or a sharing
// violation, the move is tried again, less often as time goes on, until
// `wait` has passed. 0, else the Windows error of the last try.
unsigned long move_new_waiting(const wchar_t* from, const wchar_t* to, std::chrono::milliseconds wait);

// Removes `path` with everything in it, trying again as move_new_waiting
// does while another process holds something in it. A link in it is
// removed, never followed. 0 when nothing is left (also when there was
// nothing), else the Windows error of the last try.
unsigned long remove_all_waiting(const std::filesystem::path& path, std::chrono::milliseconds wait);

}  // namespace corv::windows

#endif  // _WIN32

// Windows' own forms of the file steps every writer shares: the system's
// message for an error, and the one-step replace that waits out another
// process holding a name for a moment.
#pragma once

#ifdef _WIN32

#include <chrono>
#include <string>

namespace corv::windows {

// How long a replace keeps trying while another process holds a name.
inline constexpr std::chrono::milliseconds kBusyWait{1500};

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

}  // namespace corv::windows

#endif  // _WIN32

// The few POSIX file and process calls the program's file code makes, in
// their Windows form, so that code builds for Windows as it is. Included
// ahead of every source of the program's libraries in the Windows build
// only; defined in posix.cpp, so that no source here sees <windows.h>
// and its macros. Each stands for the same promise where Windows can keep it; where a
// POSIX notion does not exist on Windows, the comment says what it becomes.
#pragma once

#if defined(_WIN32) && defined(__cplusplus)

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

// A path names no FIFO on Windows (pipes live in their own name space), so
// no open can block on one: a non-blocking open is an ordinary one. The
// regular-file checks after each open still refuse devices.
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
// The handle is not passed on to child processes.
#ifndef O_CLOEXEC
#define O_CLOEXEC _O_NOINHERIT
#endif
// Links need rights an ordinary account lacks on Windows; the open follows
// one if it is there.
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif
// "Executable" on Windows is "exists": the file type is checked elsewhere
// (the "MZ" of a release's program).
#ifndef X_OK
#define X_OK 0
#endif

// Binary always: the files are byte-exact, with LF line ends.
int open(const wchar_t* path, int flags, int mode = 0);
int access(const wchar_t* path, int mode);
int unlink(const wchar_t* path);
int mkdir(const wchar_t* path, int mode);
// Replaces an existing target in one step, as POSIX rename does (the C
// library's does not), written through to disk; waits a moment for another
// process that holds either name (core/windows/files.h).
int rename(const wchar_t* from, const wchar_t* to);
// Renames unless `to` exists (-1 with EEXIST then), written through to disk.
int rename_noreplace(const wchar_t* from, const wchar_t* to);
// A second name for a file; never replaces one (-1 with EEXIST when `to` is
// taken, EPERM where the file system has no hard links).
int link(const wchar_t* from, const wchar_t* to);
int fsync(int fd);
// Counts of any size, as POSIX takes them (the C library's take 32 bits;
// larger requests are cut to a short read or write, which callers loop on).
ssize_t read(int fd, void* buf, size_t count);
ssize_t write(int fd, const void* buf, size_t count);
// Windows has no file modes; the file keeps its folder's access rules.
int fchmod(int fd, int mode);
ssize_t pread(int fd, void* buf, size_t count, off_t offset);
struct tm* localtime_r(const time_t* when, struct tm* out);
int setenv(const char* name, const wchar_t* value, int overwrite);
int setenv(const char* name, const char* value, int overwrite);
int unsetenv(const char* name);
// Whether a process is alive: 0 when it is, -1 with ESRCH when it is not.
int kill(long long pid, int signal);
// A new folder of its own: the trailing XXXXXX of `pattern` (UTF-8) become
// random letters until the name is free.
char* mkdtemp(char* pattern);

#endif  // _WIN32 && __cplusplus

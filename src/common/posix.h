// The few POSIX file calls the game's own files use (open, fstat, lstat,
// rename, fsync, flock, kill(pid, 0)), on every system it builds for. On
// Linux and macOS these are the system's own headers. On Windows the same
// names take the wide path that std::filesystem::path holds (so file names
// are UTF-8 on the game's side and UTF-16 on the system's), a rename
// replaces its target and writes through (MoveFileExW), a lock is
// LockFileEx on the whole file, and the flags Windows has no use for
// (no named pipes or links among the game's files there) are zero.
#pragma once

#ifndef _WIN32

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#else

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <windows.h>

#include <cerrno>
#include <ctime>
#include <cwchar>

#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#ifndef O_DIRECTORY
#define O_DIRECTORY 0
#endif
#ifndef S_ISLNK
#define S_ISLNK(m) 0
#endif
#ifndef S_ISSOCK
#define S_ISSOCK(m) 0
#endif
#ifndef S_ISFIFO
#define S_ISFIFO(m) (((m) & _S_IFMT) == _S_IFIFO)
#endif
#ifndef S_ISBLK
#define S_ISBLK(m) 0
#endif
#define LOCK_EX 2
#define F_GETFL 3
#define F_SETFL 4

inline int open(const wchar_t* path, int flags, int mode = 0) {
    return ::_wopen(path, flags | _O_BINARY | _O_NOINHERIT, mode & (_S_IREAD | _S_IWRITE));
}
inline int stat(const wchar_t* path, struct stat* info) {
    static_assert(sizeof(struct stat) == sizeof(struct _stat));
    return ::_wstat(path, reinterpret_cast<struct _stat*>(info));
}
inline int lstat(const wchar_t* path, struct stat* info) { return stat(path, info); }
inline int unlink(const wchar_t* path) { return ::_wunlink(path); }
inline int chmod(const wchar_t* path, int mode) { return ::_wchmod(path, mode & (_S_IREAD | _S_IWRITE)); }
inline int rename(const wchar_t* from, const wchar_t* to) {
    if (::MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    errno = ::GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return -1;
}
inline int fsync(int fd) { return ::_commit(fd); }
inline int fcntl(int, int, int = 0) { return 0; }
inline int flock(int fd, int) {
    OVERLAPPED whole{};
    const HANDLE file = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) return 0;
    errno = EIO;
    return -1;
}
#ifndef ESRCH
#define ESRCH 3
#endif
// Only the question "is that process still running?" (signal 0).
inline int kill(long pid, int) {
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) {
        errno = ESRCH;
        return -1;
    }
    DWORD code = 0;
    const bool alive = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    ::CloseHandle(process);
    if (alive) return 0;
    errno = ESRCH;
    return -1;
}
inline std::tm* localtime_r(const std::time_t* time, std::tm* out) {
    return ::localtime_s(out, time) == 0 ? out : nullptr;
}

#endif

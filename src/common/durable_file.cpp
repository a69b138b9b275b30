/*
 * Replaces files by way of a temporary one, so that readers find either the old contents or the
 * new, and opens, reads and locks files after checking what is really at a path. replace_file()
 * runs the whole sequence: prepare_target() follows links, moves aside a file of the wrong kind
 * and clears old temporaries, write_durably() fills the new file, and a rename puts it in place
 * before the folder is synced. It takes no lock itself, so writers that must exclude each other
 * hold a FileLock around it.
 */
#include "common/durable_file.h"

#include "common/posix.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>

#include <fmt/core.h>

namespace common {

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

// Leaves a complete, flushed file at `tmp` and returns nothing, or removes it and returns the
// reason. The rename and the folder's sync are left to the caller.
std::optional<std::string> write_durably(const std::filesystem::path& tmp, std::string_view text,
                                         unsigned mode) {
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<int>(mode));
    if (fd < 0) return errno_text(errno);
    int err = 0;
    // open() applies the umask and does not change the mode of an existing file, so a mode other
    // than 0666 is set outright; 0666 stays subject to the umask.
    if (mode != 0666 && ::chmod(tmp.c_str(), static_cast<int>(mode)) != 0) err = errno;
    // write() may take less than asked: after 600 of 1000 bytes, the next round offers the other
    // 400. EINTR changes neither `done` nor `err`, so the same bytes are offered again.
    for (std::size_t done = 0; done < text.size() && err == 0;) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n >= 0) {
            done += static_cast<std::size_t>(n);
        } else if (errno != EINTR) {
            err = errno;
        }
    }
    // The data has to be on disk before the caller's rename, or a power cut could leave the final
    // name on an incomplete file.
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0) return std::nullopt;
    ::unlink(tmp.c_str());
    return errno_text(err);
}

std::optional<std::string> sync_directory(const std::filesystem::path& dir) {
#ifdef _WIN32
    // A rename there is written through (MoveFileExW); a folder has no handle to flush.
    (void)dir;
    return std::nullopt;
#endif
    // The parent path of a bare file name is empty, which means the current folder.
    const int fd = ::open(dir.empty() ? std::filesystem::path(".").c_str() : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno_text(errno);
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    // EINVAL is how a file system says that it cannot sync a folder, so it passes as success.
    if (rc != 0 && err != EINVAL) return errno_text(err);
    return std::nullopt;
}

// Reads from the current position and leaves closing to the caller. The limit is tested after a
// chunk is added, so a TooLarge text can exceed it: with a limit of 100, a 150-byte file read in
// one go comes back with all 150 bytes.
SmallRead read_small(int fd, std::size_t max_bytes) {
    SmallRead out;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            out.text.append(buffer, static_cast<std::size_t>(n));
            if (out.text.size() > max_bytes) {
                out.status = SmallRead::Status::TooLarge;
                return out;
            }
        } else if (n == 0) {
            return out;
        } else if (errno != EINTR) {
            out.status = SmallRead::Status::Failed;
            out.error = errno;
            return out;
        }
    }
}

namespace {

constexpr int MAX_LINK_HOPS = 40;

std::string shown(const std::filesystem::path& p) { return p.string(); }

// Whether the regular file at `path` reads as `kind` (an empty one does).
// Opens without following a link and without blocking.
bool reads_as(const std::filesystem::path& path, const FileKind& kind) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat info {};
    bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    // With `head_bytes` set, TooLarge only means that the file goes on, and its beginning is
    // judged. Without it, a file over `max_bytes` does not count as this kind.
    const SmallRead read = regular ? read_small(fd, kind.head_bytes > 0 ? kind.head_bytes : kind.max_bytes) : SmallRead{};
    ::close(fd);
    const bool whole = read.status == SmallRead::Status::Read;
    const bool head = kind.head_bytes > 0 && read.status == SmallRead::Status::TooLarge;
    if (!regular || !(whole || head)) return false;
    return read.text.empty() || kind.reads_as == nullptr || kind.reads_as(read.text);
}

// "<name>.bad-YYYYmmdd-HHMMSS" beside `file` (local time; "-2", "-3" ... when
// that name is taken), moved there; the new name, or nothing when it stayed.
std::optional<std::filesystem::path> keep_aside(const std::filesystem::path& file) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (::localtime_r(&now, &local) == nullptr) return std::nullopt;
    char stamp[32];
    if (std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local) == 0) return std::nullopt;
    const std::string base = file.string() + ".bad-" + stamp;
    // Tries the plain name, then "-2" to "-99", and then gives up, which makes prepare_target()
    // refuse the write.
    for (int n = 1; n < 100; ++n) {
        std::filesystem::path kept = n == 1 ? base : fmt::format("{}-{}", base, n);
        struct stat taken {};
        if (::lstat(kept.c_str(), &taken) == 0) continue;
        if (::rename(file.c_str(), kept.c_str()) != 0) return std::nullopt;
        return kept;
    }
    return std::nullopt;
}

// The process id in a temporary name's "<pid>" or "<pid>-<n>" part.
std::optional<long> pid_of(std::string_view part) {
    const std::size_t dash = part.find('-');
    std::string_view digits = part.substr(0, dash);
    if (digits.empty() || digits.size() > 9) return std::nullopt;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    // "4711" and "4711-0" both give 4711, while "4711-" gives nothing and its file is left alone.
    if (dash != std::string_view::npos) {
        std::string_view n = part.substr(dash + 1);
        if (n.empty()) return std::nullopt;
        for (char c : n) {
            if (c < '0' || c > '9') return std::nullopt;
        }
    }
    long pid = 0;
    for (char c : digits) pid = pid * 10 + (c - '0');
    return pid;
}

// Signal 0 only asks whether the process exists. A refusal for lack of permission means that it
// does, so ESRCH alone counts as gone.
bool running(long pid) { return pid > 0 && (::kill(static_cast<decltype(::getpid())>(pid), 0) == 0 || errno != ESRCH); }

}  // namespace

std::string_view file_type_name(unsigned mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a link";
    return "a file";
}

// Follows links one by one to the file that a write should replace, so that the later rename does
// not replace the link itself. The path returned need not exist yet; nothing on disk is changed.
std::variant<std::filesystem::path, std::string> write_target(const std::filesystem::path& path,
                                                              const FileKind& kind) {
    std::filesystem::path at = path;
    bool linked = false;
    // Reaches a file behind up to 40 links; a chain of 41 is reported as a loop.
    for (int hops = 0; hops <= MAX_LINK_HOPS; ++hops) {
        struct stat info {};
        if (::lstat(at.c_str(), &info) != 0) {
            if (errno != ENOENT) return fmt::format("{}: {}", shown(path), errno_text(errno));
            if (linked) return fmt::format("{} is a link to {}, which is not there; left alone", shown(path), shown(at));
            return at;  // a new file
        }
        if (S_ISREG(info.st_mode)) return at;
        if (!S_ISLNK(info.st_mode)) {
            if (linked) {
                return fmt::format("{} is a link to {}, {}, not a {}; left alone", shown(path), shown(at),
                                   file_type_name(info.st_mode), kind.name);
            }
            return fmt::format("{} is {}, not a {}; left alone", shown(path), file_type_name(info.st_mode), kind.name);
        }
        std::error_code ec;
        const std::filesystem::path to = std::filesystem::read_symlink(at, ec);
        if (ec) return fmt::format("{}: {}", shown(path), ec.message());
        // A relative link counts from the folder that holds it: /a/b pointing to c/d leads to
        // /a/c/d.
        at = to.is_absolute() ? to : at.parent_path() / to;
        linked = true;
    }
    return fmt::format("{} is a loop of links; left alone", shown(path));
}

// This changes the folder as well as finding the target, by renaming a file of the wrong kind and
// deleting old temporaries, so it belongs right before a write.
std::variant<std::filesystem::path, std::string> prepare_target(const std::filesystem::path& path,
                                                                const FileKind& kind) {
    auto found = write_target(path, kind);
    if (std::holds_alternative<std::string>(found)) return found;
    const std::filesystem::path target = std::get<std::filesystem::path>(found);
    struct stat info {};
    const bool exists = ::lstat(target.c_str(), &info) == 0;
    if (exists && !reads_as(target, kind)) {
        // Behind a link the file is someone else's to keep: never moved.
        if (target != path) {
            return fmt::format("{} is a link to {}, which is not a {}; left alone", shown(path), shown(target),
                               kind.name);
        }
        const auto kept = keep_aside(target);
        if (!kept) return fmt::format("{} is not a {} and could not be kept aside; left alone", shown(path), kind.name);
        fmt::print(stderr, "{} is not a {}; kept it as {}\n", shown(path), kind.name, shown(*kept));
    }
    remove_stale_temporaries(target.parent_path(), target);
    return target;
}

// The same folder keeps the rename within one file system, and the process id lets
// remove_stale_temporaries() tell whose file it is.
std::filesystem::path temporary_beside(const std::filesystem::path& target) {
    std::filesystem::path tmp = target;
    tmp += fmt::format(".{}.tmp", static_cast<long>(::getpid()));
    return tmp;
}

void remove_stale_temporaries(const std::filesystem::path& dir, const std::filesystem::path& target) {
    const std::string extension = target.extension().string();
    const std::string stem = target.stem().string();
    std::error_code ec;
    std::filesystem::directory_iterator it(dir.empty() ? std::filesystem::path(".") : dir, ec);
    if (ec) return;
    for (const auto& entry : it) {
        const std::string file_name = entry.path().filename().string();
        std::string_view name = file_name;
        if (!name.ends_with(".tmp")) continue;
        // Taken apart from the end: "records.txt.4711.tmp" gives process 4711 and the base
        // "records.txt". Any base with the target's extension matches, not just the target's own
        // name.
        std::string_view rest = name.substr(0, name.size() - 4);
        const std::size_t dot = rest.rfind('.');
        if (dot == std::string_view::npos) continue;
        const std::optional<long> pid = pid_of(rest.substr(dot + 1));
        std::string_view base = rest.substr(0, dot);
        if (base.starts_with('.')) base.remove_prefix(1);
        // Ours: the target's kind of name ("shot.png.4711-0.tmp" in a folder
        // of pictures), or the older "<stem>.<pid>.tmp" of the records.
        const bool ours = (!extension.empty() && base.size() > extension.size() && base.ends_with(extension)) ||
                          base == stem;
        // A running process may still be writing its temporary, and so may another thread of this
        // one, so those files stay.
        if (!pid || !ours || *pid == static_cast<long>(::getpid()) || running(*pid)) continue;
        struct stat info {};
        if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        ::unlink(entry.path().c_str());
    }
}

std::optional<std::string> replace_file(const std::filesystem::path& path, std::string_view bytes,
                                        const FileKind& kind, SyncFolder sync_folder) {
    auto prepared = prepare_target(path, kind);
    if (auto* refused = std::get_if<std::string>(&prepared)) return *refused;
    const std::filesystem::path target = std::get<std::filesystem::path>(prepared);
    const std::filesystem::path tmp = temporary_beside(target);
    if (auto err = write_durably(tmp, bytes, kind.mode)) return fmt::format("{}: {}", shown(tmp), *err);
    // The replaced file keeps who may read it, within what its kind allows.
    struct stat old {};
    // For a kind with mode 0600 the mask is 07711, so an old 0644 becomes 0600; for 0666 the mask
    // is 07777 and an old 0640 stays 0640. This comes before the rename, so the file never appears
    // under its final name with the wider mode.
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        ::chmod(tmp.c_str(), static_cast<int>(old.st_mode & 07777 & (kind.mode | 07111)));
    }
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        return fmt::format("{}: {}", shown(path), errno_text(err));
    }
    // The new file is in place and whole; a folder that cannot be synced
    // only means the rename might not outlive a power cut.
    if (auto err = (sync_folder ? sync_folder : sync_directory)(target.parent_path())) {
        fmt::print(stderr, "Saved {}, but its folder could not be synced: {}\n", target.filename().string(), *err);
    }
    return std::nullopt;
}

// Follows links; on success the caller owns `fd`. An absent file sets `missing` and no `problem`,
// which tells it apart from one that cannot be opened.
OpenedFile open_regular(const std::filesystem::path& path) {
    OpenedFile out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        out.missing = errno == ENOENT;
        if (!out.missing) out.problem = errno_text(errno);
        return out;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        out.problem = errno_text(errno);
        ::close(fd);
        return out;
    }
    if (!S_ISREG(info.st_mode)) {
        out.problem = fmt::format("is {}, not a file", file_type_name(info.st_mode));
        ::close(fd);
        return out;
    }
    // Reads from a regular file never block; the flag only kept the open from waiting.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    out.fd = fd;
    return out;
}

// Locks a file beside `file`, because replace_file() puts a new file under that name and a lock on
// the old one would not hold off whoever opens the new. Waits until the lock is free; a second
// take() in the same process waits too, as the lock belongs to the opened descriptor.
std::variant<FileLock, std::string> FileLock::take(const std::filesystem::path& file) {
    std::filesystem::path lock = file;
    lock += ".lock";
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd < 0) return fmt::format("{}: {}", shown(lock), errno_text(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fmt::format("{} is {}, not a lock file; left alone", shown(lock), file_type_name(info.st_mode));
    }
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        const int err = errno;
        ::close(fd);
        return fmt::format("{}: {}", shown(lock), errno_text(err));
    }
    return FileLock(fd);
}

// The source gives up the descriptor, or its destructor would close it and release the lock early.
FileLock::FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

}  // namespace common

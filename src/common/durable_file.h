// Writing a small file so that a crash or power cut leaves either the old
// file or the new one, never a torn one: the text goes to a temporary file
// that is flushed to disk, renamed over the old, and the folder synced.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace common {

// The system's text for an errno value ("No space left on device").
std::string errno_text(int err);

// Writes all of `text` to a new file at `tmp` and forces it to disk. A file
// it created and could not complete is removed again. `mode` other than 0666
// is set before the first byte is written (a private file is never readable
// by others). Returns nothing, or the system's error text.
std::optional<std::string> write_durably(const std::filesystem::path& tmp, std::string_view text,
                                         unsigned mode = 0666);

// Makes a rename in `dir` durable (the current folder when `dir` is empty). A
// file system that cannot sync a folder (EINVAL) has nothing more to offer
// and is not an error. Returns nothing, or the system's error text.
std::optional<std::string> sync_directory(const std::filesystem::path& dir);

// What reading a small file to its end gave.
struct SmallRead {
    enum class Status { Read, TooLarge, Failed };
    Status status = Status::Read;
    std::string text;  // everything read, when status is Read
    int error = 0;     // the errno of a failed read
};

// Reads the open descriptor `fd` to its end, retrying interrupted reads, and
// stops once more than `max_bytes` have come (an endless device or a huge
// file is no file of ours). The caller keeps and closes `fd`.
SmallRead read_small(int fd, std::size_t max_bytes);

}  // namespace common

namespace common {

// ---- The one rule for every file the game writes ----
//
// Records, settings, splits, journals, captures, screenshots, tokens and
// videos are all written the same way:
//   * the target is replaced only when it is missing or a regular file; a
//     folder, named pipe, device or socket is refused, in one line naming it;
//   * a symbolic link is followed only to a regular file that reads as that
//     kind of file (or is empty), and the file it names is replaced; a link to
//     anything else (or to nothing) is refused, and left as it is;
//   * a regular file there that does not read as that kind of file is first
//     kept aside beside it as "<name>.bad-YYYYmmdd-HHMMSS" (one line says so);
//   * the bytes go to a temporary file "<name>.<pid>.tmp" beside the target,
//     are forced to disk, renamed over it, and the folder is synced (one
//     writer of a file in a process at a time: the game saves its files from
//     one worker);
//   * temporary files of ours (that pattern, the target's extension, a
//     process that is no longer running) left in that folder are removed.

// What kind of file is written, for its messages and its check.
struct FileKind {
    std::string_view name;   // "records file", "journal", "PNG image"
    std::size_t max_bytes;   // the largest file of this kind; a bigger one is not one
    // Whether the bytes of an existing (non-empty) file read as this kind.
    bool (*reads_as)(std::string_view bytes);
    // Non-zero: only the file's first bytes (at least this many, when it has
    // them) are read and checked, whatever its size; a video is known by its
    // signature and may be far larger than `max_bytes`.
    std::size_t head_bytes = 0;
    // A new file's permission bits (before the umask); 0600 keeps the board's
    // tokens the player's alone, and a replaced file never gets wider ones.
    unsigned mode = 0666;
};

// Makes a folder sync fail in tests; by default `sync_directory`.
using SyncFolder = std::optional<std::string> (*)(const std::filesystem::path& dir);

// Where a write of `path` lands: `path` itself, or the regular file its
// links end at; or the one line saying why nothing may be written there
// ("settings.toml is a named pipe, not a file; left alone"). Reads nothing
// and changes nothing.
std::variant<std::filesystem::path, std::string> write_target(const std::filesystem::path& path,
                                                              const FileKind& kind);

// Everything above before the bytes are written: the target found, a file
// there that is not of this kind kept aside (or, behind a link, refused),
// stale temporaries of ours removed. Returns the file to rename over, or the
// one line saying why not.
std::variant<std::filesystem::path, std::string> prepare_target(const std::filesystem::path& path,
                                                                const FileKind& kind);

// The temporary name beside `target` ("<name>.<pid>.tmp").
std::filesystem::path temporary_beside(const std::filesystem::path& target);

// Removes the temporary files of ours in `dir` left by a process that is no
// longer running: "<base><extension>.<pid>[-<n>].tmp" (with or without a
// leading dot) and the older "<stem>.<pid>.tmp", regular files only.
void remove_stale_temporaries(const std::filesystem::path& dir, const std::filesystem::path& target);

// The whole rule: `bytes` replace the file at `path` (its folder must exist).
// Returns nothing, or one line (the old file then stays as it was). Once the
// rename is done the write has worked: a folder that cannot be synced is one
// line on standard error ("Saved <name>, but its folder could not be synced:
// <text>") and not an error.
std::optional<std::string> replace_file(const std::filesystem::path& path, std::string_view bytes,
                                        const FileKind& kind, SyncFolder sync_folder = nullptr);

// Opens a file for reading without ever blocking (a named pipe or a device in
// its place is refused at once): the descriptor of a regular file, or the one
// line saying why not ("is a named pipe, not a file"). ENOENT comes back as
// `missing`.
struct OpenedFile {
    int fd = -1;
    bool missing = false;
    std::string problem;  // empty when fd is open or the file is missing
};
OpenedFile open_regular(const std::filesystem::path& path);

// What a file at `mode` (st_mode) is, for messages: "a folder", "a named
// pipe", "a device", "a socket", "a link", "a file".
std::string_view file_type_name(unsigned mode);

// An advisory lock (flock) on "<file>.lock" beside `file`, held for the life
// of the value; two copies of the game saving the same file take turns.
class FileLock {
public:
    // Blocks until the lock is ours, or says why it cannot be taken.
    static std::variant<FileLock, std::string> take(const std::filesystem::path& file);
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&&) = delete;
    FileLock(const FileLock&) = delete;
    ~FileLock();

private:
    explicit FileLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace common

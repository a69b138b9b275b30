// Writing a small file so that a crash or power cut leaves either the old
// file or the new one, never a torn one: the text goes to a temporary file
// that is flushed to disk, renamed over the old, and the folder synced.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace common {

// The system's text for an errno value ("No space left on device").
std::string errno_text(int err);

// Writes all of `text` to a new file at `tmp` and forces it to disk. A file
// it created and could not complete is removed again. Returns nothing, or the
// system's error text.
std::optional<std::string> write_durably(const std::filesystem::path& tmp, std::string_view text);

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

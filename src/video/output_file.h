// Where the video goes: written under a temporary name in the same folder
// and renamed over the final name only once it is complete, so an
// interrupted or failed export leaves no partial file and never removes a
// file that was there before.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace video {

// Whether `out` can take a video, without touching it: a folder is refused
// with the system's EISDIR text, a FIFO, socket or device (where a WebM,
// which seeks back to write its sizes, cannot go) with ESPIPE's.
std::optional<std::string> check_output(const std::filesystem::path& out);

// A new empty file beside `out` (".NAME.XXXXXX.part"), removed again when
// this is dropped before `put_in_place`.
class TemporaryFile {
public:
    static std::variant<TemporaryFile, std::string> create(const std::filesystem::path& out);
    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    ~TemporaryFile();

    const std::filesystem::path& path() const { return path_; }
    // Forces the file to disk, renames it to `out` and syncs the folder.
    std::optional<std::string> put_in_place(const std::filesystem::path& out);

private:
    explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;  // empty once renamed or moved from
};

}  // namespace video

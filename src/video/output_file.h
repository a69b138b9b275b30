// Where the video goes: written under a temporary name in the same folder
// and renamed over the final name only once it is complete, so an
// interrupted or failed export leaves no partial file and never removes a
// file that was there before. What is at the final name follows the one
// rule for the game's files (common/durable_file.h).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace video {

// The file a video for `out` is renamed over, or the one line why none may
// be: a folder, named pipe, device or socket (where a WebM, which seeks back
// to write its sizes, cannot go either) is refused and left alone, and so is
// a link to anything but a WebM video or an empty file; a file there that is
// no WebM video is kept aside first, and temporaries of a killed export are
// removed.
std::variant<std::filesystem::path, std::string> output_target(const std::filesystem::path& out);

// A new empty file beside `out` ("NAME.<pid>.tmp"), removed again when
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

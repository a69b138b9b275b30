// Writing 8-bit RGBA images as PNG files.
//
// A picture is never written in place: it goes into a temporary file in the
// same folder, is forced to disk and only then renamed over the name asked
// for, so a full disk or a failed encode leaves whatever was there before.
// Only files the program made itself are ever removed. What is at the path
// already follows the one rule for the game's files (common/durable_file.h):
// a folder, named pipe, device or socket is refused at once; a symbolic link
// is written through only to a PNG image (or an empty file); a file there
// that is no PNG image is kept aside first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace render {

// Nothing when `path` names a PNG file (extension ".png", any letter case),
// else the message saying only PNG images are written.
std::optional<std::string> check_png_path(const std::string& path);

// One PNG file on its way to `path`. `create` checks all that can be checked
// before there is an image - the extension, what is at the path already, and
// that the folder takes a new file (the temporary file is made there) - so a
// caller can refuse before spending a frame on it.
class PngFile {
public:
    static std::variant<PngFile, std::string> create(const std::string& path);

    PngFile(PngFile&& other) noexcept;
    PngFile& operator=(PngFile&& other) noexcept;
    PngFile(const PngFile&) = delete;
    PngFile& operator=(const PngFile&) = delete;
    // Removes the temporary file unless `write` put it in place.
    ~PngFile();

    // Encodes width x height RGBA pixels (tightly packed, top row first),
    // in bands of rows deflated side by side on threads of their own, then
    // syncs and renames the file into place. Once only. Failures carry the
    // system's error text ("No space left on device").
    std::optional<std::string> write(std::uint32_t width, std::uint32_t height,
                                     const std::vector<std::uint8_t>& pixels);

private:
    PngFile() = default;
    void discard();

    std::string path_;                // as asked for, for messages
    std::filesystem::path target_;    // the file the path ends at, links followed
    std::filesystem::path temporary_;
    int fd_ = -1;
};

// `PngFile::create` then `write`: nothing on success, else the message.
std::optional<std::string> write_png(const std::string& path, std::uint32_t width,
                                     std::uint32_t height,
                                     const std::vector<std::uint8_t>& pixels);

}  // namespace render

// Writing 8-bit RGBA images as PNG files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace render {

// Nothing when `path` names a PNG file (extension ".png", any letter case),
// else the message saying only PNG images are written.
std::optional<std::string> check_png_path(const std::string& path);

// Writes width x height RGBA pixels (tightly packed, top row first) to
// `path`. Every failure - wrong extension, a pixel count that does not match
// the size, a file that cannot be opened or written, an encoder error - is
// returned as a message, and no partial file is left behind.
std::optional<std::string> write_png(const std::string& path, std::uint32_t width,
                                     std::uint32_t height,
                                     const std::vector<std::uint8_t>& pixels);

}  // namespace render

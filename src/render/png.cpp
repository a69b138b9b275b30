#include "render/png.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>
#include <png.h>

namespace render {

namespace {

// libpng reports errors by longjmp; the message is kept here on the way out.
struct EncodeState {
    char message[256] = {};
};

void on_png_error(png_structp png, png_const_charp text) {
    auto* state = static_cast<EncodeState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", text);
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// Plain C data only between setjmp and longjmp: nothing with a destructor.
bool encode(std::FILE* file, std::uint32_t width, std::uint32_t height,
            const std::uint8_t* pixels, EncodeState* state) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, state, on_png_error, on_png_warning);
    if (png == nullptr) {
        std::snprintf(state->message, sizeof state->message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(state->message, sizeof state->message, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The bytes are already sRGB-encoded.
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    const std::size_t row = 4 * static_cast<std::size_t>(width);
    for (std::uint32_t y = 0; y < height; ++y) {
        png_write_row(png, pixels + y * row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::optional<std::string> check_png_path(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (extension == ".png") return std::nullopt;
    return fmt::format("cannot write \"{}\": only PNG images (.png) can be written", path);
}

std::optional<std::string> write_png(const std::string& path, std::uint32_t width,
                                     std::uint32_t height,
                                     const std::vector<std::uint8_t>& pixels) {
    if (auto refused = check_png_path(path)) return refused;
    if (width == 0 || height == 0 ||
        pixels.size() != 4 * static_cast<std::size_t>(width) * height) {
        return fmt::format("cannot write \"{}\": {} bytes are not a {}x{} RGBA image", path,
                           pixels.size(), width, height);
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return fmt::format("cannot write \"{}\": {}", path, std::strerror(errno));
    }
    EncodeState state;
    const bool encoded = encode(file, width, height, pixels.data(), &state);
    const bool flushed = std::fflush(file) == 0 && std::ferror(file) == 0;
    const int flush_error = errno;
    const bool closed = std::fclose(file) == 0;
    if (encoded && flushed && closed) return std::nullopt;

    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    if (!encoded) return fmt::format("cannot write \"{}\": PNG encoder: {}", path, state.message);
    return fmt::format("cannot write \"{}\": {}", path, std::strerror(flush_error));
}

}  // namespace render

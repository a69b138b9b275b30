#include "render/png.h"

#include "common/posix.h"

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>
#include <png.h>

#include "common/durable_file.h"
#include "common/result.h"

namespace render {

namespace {

// libpng reports errors by longjmp; the message is kept here on the way out,
// and the system's error when it was the file that failed.
// The file rule's kind for pictures: an existing file is one when it starts
// with the PNG signature. A picture larger than any the game makes is not one
// of ours, and is kept aside rather than replaced.
constexpr std::string_view PNG_SIGNATURE{"\x89PNG\r\n\x1a\n", 8};
bool reads_as_png(std::string_view bytes) { return bytes.starts_with(PNG_SIGNATURE); }
const common::FileKind PNG_IMAGE{"PNG image", 256u << 20, reads_as_png};

struct EncodeState {
    int fd = -1;
    int write_error = 0;
    char message[256] = {};
};

void write_to_file(png_structp png, png_bytep data, png_size_t length) {
    auto* state = static_cast<EncodeState*>(png_get_io_ptr(png));
    while (length > 0) {
        const ssize_t n = ::write(state->fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            state->write_error = n < 0 ? errno : EIO;
            png_error(png, "write failed");
        }
        data += n;
        length -= static_cast<png_size_t>(n);
    }
}

void flush_nothing(png_structp) {}

void on_png_error(png_structp png, png_const_charp text) {
    auto* state = static_cast<EncodeState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", text);
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// Plain C data only between setjmp and longjmp: nothing with a destructor.
bool encode(std::uint32_t width, std::uint32_t height,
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
    png_set_write_fn(png, state, write_to_file, flush_nothing);
    // Fast settings: the lightest deflate level and one fixed filter (each
    // byte less its left neighbour) encode a frame about four times faster
    // than the defaults, for files a third or so larger; the pixels are the same.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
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

std::variant<PngFile, std::string> PngFile::create(const std::string& path) {
    if (auto refused = check_png_path(path)) return std::move(*refused);
    PngFile file;
    file.path_ = path;
    // The one rule for the game's files: what is there is checked (and kept
    // aside when it is no picture), links are followed only to a picture,
    // and temporaries a killed writer left are removed.
    auto target = common::prepare_target(path, PNG_IMAGE);
    if (auto* refused = std::get_if<std::string>(&target)) return std::move(*refused);
    file.target_ = std::get<std::filesystem::path>(target);
    static std::atomic<unsigned> made{0};
    const std::filesystem::path dir = file.target_.parent_path();
    const std::string name = fmt::format(".{}.{}-{}.tmp", file.target_.filename().string(),
                                         ::getpid(), made.fetch_add(1));
    file.temporary_ = dir.empty() ? std::filesystem::path(name) : dir / name;
    file.fd_ = ::open(file.temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file.fd_ < 0) {
        const int err = errno;
        file.temporary_.clear();
        return fmt::format("cannot write \"{}\": {}", path, std::strerror(err));
    }
    return file;
}

PngFile::PngFile(PngFile&& other) noexcept
    : path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      fd_(other.fd_) {
    other.temporary_.clear();
    other.fd_ = -1;
}

PngFile& PngFile::operator=(PngFile&& other) noexcept {
    if (this != &other) {
        discard();
        path_ = std::move(other.path_);
        target_ = std::move(other.target_);
        temporary_ = std::move(other.temporary_);
        fd_ = other.fd_;
        other.temporary_.clear();
        other.fd_ = -1;
    }
    return *this;
}

PngFile::~PngFile() { discard(); }

void PngFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

std::optional<std::string> PngFile::write(std::uint32_t width, std::uint32_t height,
                                          const std::vector<std::uint8_t>& pixels) {
    if (fd_ < 0) return fmt::format("cannot write \"{}\": already written", path_);
    if (width == 0 || height == 0 ||
        pixels.size() != 4 * static_cast<std::size_t>(width) * height) {
        return fmt::format("cannot write \"{}\": {} bytes are not a {}x{} RGBA image", path_,
                           pixels.size(), width, height);
    }
    EncodeState state;
    state.fd = fd_;
    int err = 0;
    if (!encode(width, height, pixels.data(), &state)) {
        if (state.write_error == 0) {
            const std::string message = state.message;
            discard();
            return fmt::format("cannot write \"{}\": PNG encoder: {}", path_, message);
        }
        err = state.write_error;
    }
    if (err == 0 && ::fsync(fd_) != 0) err = errno;
    if (::close(fd_) != 0 && err == 0) err = errno;
    fd_ = -1;
    if (err == 0 && ::rename(temporary_.c_str(), target_.c_str()) != 0) err = errno;
    if (err != 0) {
        discard();
        return fmt::format("cannot write \"{}\": {}", path_, std::strerror(err));
    }
    temporary_.clear();
    // Make the rename itself durable; a folder that cannot be synced has
    // nothing more to offer and the picture is already in place.
    (void)common::sync_directory(target_.parent_path());
    return std::nullopt;
}

std::optional<std::string> write_png(const std::string& path, std::uint32_t width,
                                     std::uint32_t height,
                                     const std::vector<std::uint8_t>& pixels) {
    auto made = PngFile::create(path);
    if (auto* error = common::failure(made)) return std::move(*error);
    return std::get<PngFile>(made).write(width, height, pixels);
}

}  // namespace render

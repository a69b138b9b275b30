#include "render/png.h"

#include "common/posix.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <zlib.h>

#include "common/durable_file.h"
#include "common/result.h"

namespace render {

namespace {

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

// All of `length` bytes to the file, or the system's error kept in `state`.
bool write_all(EncodeState& state, const std::uint8_t* data, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(state.fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            state.write_error = n < 0 ? errno : EIO;
            return false;
        }
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// One chunk: length, type, data and the CRC of type and data.
bool write_chunk(EncodeState& state, const char (&type)[5], const std::uint8_t* data, std::size_t length) {
    std::vector<std::uint8_t> head;
    put_u32(head, static_cast<std::uint32_t>(length));
    head.insert(head.end(), type, type + 4);
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, head.data() + 4, 4);
    if (length > 0) crc = crc32_z(crc, data, length);  // a null buffer would start the CRC afresh
    std::vector<std::uint8_t> tail;
    put_u32(tail, static_cast<std::uint32_t>(crc));
    return write_all(state, head.data(), head.size()) && write_all(state, data, length) &&
           write_all(state, tail.data(), tail.size());
}

// A band of rows deflated on its own: each row filtered (every byte less its
// left neighbour), deflated at the lightest level and the band ended on a
// byte boundary (a sync flush), the last band with the stream's end; the
// bands laid end to end are one deflate stream. Its Adler-32 goes into the
// stream's, with the number of bytes it covers.
struct Band {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::vector<std::uint8_t> out;
    uLong adler = 1;
    std::size_t filtered = 0;
    bool ok = false;
};

void deflate_band(const std::uint8_t* pixels, std::size_t row, bool final, Band& band) {
    z_stream zs{};
    if (deflateInit2(&zs, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    std::vector<std::uint8_t> line(row + 1);
    std::vector<std::uint8_t> chunk(1 << 16);
    band.adler = adler32(0L, Z_NULL, 0);
    bool ok = true;
    for (std::uint32_t y = band.first; y < band.last && ok; ++y) {
        const std::uint8_t* src = pixels + y * row;
        line[0] = 1;  // the filter that subtracts the left neighbour
        for (std::size_t i = 0; i < row; ++i) {
            line[1 + i] = static_cast<std::uint8_t>(src[i] - (i >= 4 ? src[i - 4] : 0));
        }
        band.adler = adler32_z(band.adler, line.data(), line.size());
        band.filtered += line.size();
        zs.next_in = line.data();
        zs.avail_in = static_cast<uInt>(line.size());
        const int flush = y + 1 < band.last ? Z_NO_FLUSH : final ? Z_FINISH : Z_SYNC_FLUSH;
        do {
            zs.next_out = chunk.data();
            zs.avail_out = static_cast<uInt>(chunk.size());
            if (deflate(&zs, flush) == Z_STREAM_ERROR) ok = false;
            band.out.insert(band.out.end(), chunk.data(), chunk.data() + (chunk.size() - zs.avail_out));
        } while (ok && zs.avail_out == 0);
    }
    deflateEnd(&zs);
    band.ok = ok;
}

// The bands a picture is deflated in, one a thread: at least 32 rows each,
// as many as there are cores, at most eight.
std::size_t band_count(std::uint32_t height) {
    const std::size_t cores = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    return std::clamp<std::size_t>(height / 32, 1, cores);
}

bool encode(std::uint32_t width, std::uint32_t height, const std::uint8_t* pixels, EncodeState* state) {
    const std::size_t row = 4 * static_cast<std::size_t>(width);
    std::vector<Band> bands(band_count(height));
    for (std::size_t b = 0; b < bands.size(); ++b) {
        bands[b].first = static_cast<std::uint32_t>(height * b / bands.size());
        bands[b].last = static_cast<std::uint32_t>(height * (b + 1) / bands.size());
    }
    {
        std::vector<std::jthread> threads;
        for (std::size_t b = 1; b < bands.size(); ++b) {
            try {
                threads.emplace_back(deflate_band, pixels, row, b + 1 == bands.size(), std::ref(bands[b]));
            } catch (const std::system_error&) {
                deflate_band(pixels, row, b + 1 == bands.size(), bands[b]);
            }
        }
        deflate_band(pixels, row, bands.size() == 1, bands[0]);
    }
    uLong adler = bands[0].adler;
    for (const Band& band : bands) {
        if (!band.ok) {
            std::snprintf(state->message, sizeof state->message, "out of memory");
            return false;
        }
        if (&band != &bands[0]) adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.filtered));
    }

    std::vector<std::uint8_t> header;
    put_u32(header, width);
    put_u32(header, height);
    // 8 bits a channel, RGBA, deflate, adaptive filters, not interlaced.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    // The bytes are already sRGB-encoded (perceptual intent).
    const std::uint8_t srgb = 0;
    // The zlib stream's header (deflate, 32 KiB window, fastest) goes before
    // the first band, its checksum after the last.
    bands.front().out.insert(bands.front().out.begin(), {0x78, 0x01});
    put_u32(bands.back().out, static_cast<std::uint32_t>(adler));
    if (!write_all(*state, reinterpret_cast<const std::uint8_t*>(PNG_SIGNATURE.data()), PNG_SIGNATURE.size()) ||
        !write_chunk(*state, "IHDR", header.data(), header.size()) || !write_chunk(*state, "sRGB", &srgb, 1)) {
        return false;
    }
    for (const Band& band : bands) {
        if (!write_chunk(*state, "IDAT", band.out.data(), band.out.size())) return false;
    }
    return write_chunk(*state, "IEND", nullptr, 0);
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

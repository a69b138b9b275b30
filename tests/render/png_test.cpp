// Writing captures as PNG files: exact size, top row first, and refusals
// returned as messages.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

#include "render/png.h"

namespace {

namespace fs = std::filesystem;

struct Decoded {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

Decoded decode(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Decoded out;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
    image.format = PNG_FORMAT_RGBA;
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) return {};
    out.width = image.width;
    out.height = image.height;
    return out;
}

class PngTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("ossuvane-png-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

// Three columns, two rows; every pixel different so a flip or a shift shows.
std::vector<std::uint8_t> two_rows() {
    return {255, 0, 0, 255,   0, 255, 0, 255,   0, 0, 255, 255,    // top row
            10, 20, 30, 40,   50, 60, 70, 80,   90, 100, 110, 120}; // bottom row
}

TEST_F(PngTest, KeepsTheSizeAndTheTopRowFirst) {
    const std::string path = (dir / "rows.png").string();
    ASSERT_EQ(render::write_png(path, 3, 2, two_rows()), std::nullopt);
    const Decoded image = decode(path);
    EXPECT_EQ(image.width, 3u);
    EXPECT_EQ(image.height, 2u);
    EXPECT_EQ(image.rgba, two_rows());
}

// A frame-sized image of flat areas, smooth gradients, noise and every
// alpha value comes back from the file byte for byte: the fast encoder
// settings change the file, never the pixels.
TEST_F(PngTest, AFrameSizedImageDecodesToTheSamePixels) {
    constexpr std::uint32_t W = 1440;
    constexpr std::uint32_t H = 900;
    std::vector<std::uint8_t> pixels(4 * std::size_t{W} * H);
    std::uint32_t noise = 0x9E3779B9u;
    for (std::uint32_t y = 0; y < H; ++y) {
        for (std::uint32_t x = 0; x < W; ++x) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            std::uint8_t* p = &pixels[4 * (std::size_t{y} * W + x)];
            if (y < H / 3) {  // sky-like gradient
                p[0] = static_cast<std::uint8_t>(x * 255 / (W - 1));
                p[1] = static_cast<std::uint8_t>(y);
                p[2] = 200;
                p[3] = 255;
            } else if (y < 2 * H / 3) {  // noise
                p[0] = static_cast<std::uint8_t>(noise);
                p[1] = static_cast<std::uint8_t>(noise >> 8);
                p[2] = static_cast<std::uint8_t>(noise >> 16);
                p[3] = static_cast<std::uint8_t>(noise >> 24);
            } else {  // flat blocks, alpha walking every value
                p[0] = (x / 64) % 2 ? 12 : 240;
                p[1] = 0;
                p[2] = (y / 32) % 2 ? 255 : 1;
                p[3] = static_cast<std::uint8_t>(x + y);
            }
        }
    }
    const std::string path = (dir / "frame.png").string();
    ASSERT_EQ(render::write_png(path, W, H, pixels), std::nullopt);
    const Decoded image = decode(path);
    EXPECT_EQ(image.width, W);
    EXPECT_EQ(image.height, H);
    EXPECT_TRUE(image.rgba == pixels) << "decoded pixels differ from those written";
    // Still compressed: the flat and smooth thirds shrink well.
    EXPECT_LT(fs::file_size(path), pixels.size() * 3 / 4);
}

// The rows are deflated in bands on several threads: pictures of one band,
// of bands that split unevenly and of a band a row narrower or wider than
// the next all come back pixel for pixel, with every chunk's checksum and
// the stream's own checked by the decoder.
TEST_F(PngTest, EveryBandOfRowsDecodesToTheSamePixels) {
    struct Size {
        std::uint32_t width;
        std::uint32_t height;
    };
    const Size sizes[] = {{1, 1}, {1, 300}, {3, 31}, {7, 32}, {5, 33}, {64, 64}, {1441, 97}, {640, 257}, {2, 4099}};
    std::uint32_t noise = 0x2545F491u;
    for (const Size size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        std::vector<std::uint8_t> pixels(4 * std::size_t{size.width} * size.height);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            // Runs of equal bytes between the noise, so the deflate finds matches.
            pixels[i] = (i / 64) % 3 == 0 ? static_cast<std::uint8_t>(noise) : static_cast<std::uint8_t>(i / 256);
        }
        const std::string path = (dir / "bands.png").string();
        ASSERT_EQ(render::write_png(path, size.width, size.height, pixels), std::nullopt);
        const Decoded image = decode(path);
        EXPECT_EQ(image.width, size.width);
        EXPECT_EQ(image.height, size.height);
        EXPECT_TRUE(image.rgba == pixels) << "decoded pixels differ from those written";
        // Every chunk's CRC, the end's too (which the decoder above never reads).
        std::ifstream in(path, std::ios::binary);
        const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto u32 = [&](std::size_t at) {
            return std::uint32_t{static_cast<std::uint8_t>(file[at])} << 24 |
                   std::uint32_t{static_cast<std::uint8_t>(file[at + 1])} << 16 |
                   std::uint32_t{static_cast<std::uint8_t>(file[at + 2])} << 8 | static_cast<std::uint8_t>(file[at + 3]);
        };
        std::string last;
        for (std::size_t at = 8; at + 12 <= file.size();) {
            const std::uint32_t length = u32(at);
            ASSERT_LE(at + 12 + length, file.size());
            last = file.substr(at + 4, 4);
            const auto* typed = reinterpret_cast<const Bytef*>(file.data() + at + 4);
            EXPECT_EQ(crc32(0L, typed, 4 + length), u32(at + 8 + length)) << "the CRC of " << last;
            at += 12 + length;
        }
        EXPECT_EQ(last, "IEND");
    }
}

TEST_F(PngTest, RefusesPathsWithoutThePngExtension) {
    for (const char* name : {"shot.jpg", "shot", "shot.png.bmp", ".png", "shot.pn"}) {
        const std::string path = (dir / name).string();
        const auto error = render::write_png(path, 3, 2, two_rows());
        ASSERT_TRUE(error.has_value()) << name;
        EXPECT_NE(error->find(".png"), std::string::npos) << *error;
        EXPECT_FALSE(fs::exists(path)) << name;
    }
    EXPECT_EQ(render::write_png((dir / "SHOT.PNG").string(), 3, 2, two_rows()), std::nullopt);
}

TEST_F(PngTest, FileSystemFailuresAreMessagesAndLeaveNoFile) {
    const std::string missing = (dir / "no-such-dir" / "shot.png").string();
    const auto error = render::write_png(missing, 3, 2, two_rows());
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("No such file or directory"), std::string::npos) << *error;

    // A directory in the way of the file.
    fs::create_directories(dir / "taken.png");
    EXPECT_TRUE(render::write_png((dir / "taken.png").string(), 3, 2, two_rows()).has_value());

    // A pixel array that is not the stated size is refused before anything is written.
    const std::string wrong = (dir / "wrong.png").string();
    EXPECT_TRUE(render::write_png(wrong, 4, 2, two_rows()).has_value());
    EXPECT_TRUE(render::write_png(wrong, 0, 0, {}).has_value());
    EXPECT_FALSE(fs::exists(wrong));
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every name in the folder, to see that nothing stray is left behind.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A noisy image that does not compress below a few kilobytes.
std::vector<std::uint8_t> noise(std::uint32_t side) {
    std::vector<std::uint8_t> px(4 * side * side);
    std::uint32_t x = 12345;
    for (auto& b : px) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x);
    }
    return px;
}

TEST_F(PngTest, AFailedWriteKeepsThePictureThatWasThereAndSaysWhy) {
    const fs::path path = dir / "shot.png";
    ASSERT_EQ(render::write_png(path.string(), 3, 2, two_rows()), std::nullopt);
    const std::string previous = slurp(path);
    // A file-size limit makes the disk "full" after 1 KiB for this process.
    struct rlimit old_limit {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    struct rlimit small = old_limit;
    small.rlim_cur = 1024;
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto error = render::write_png(path.string(), 64, 64, noise(64));
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find(std::strerror(EFBIG)), std::string::npos) << *error;
    EXPECT_EQ(error->find("encoder"), std::string::npos) << *error;
    EXPECT_EQ(slurp(path), previous);
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"shot.png"});

    // With room again the picture replaces the old one.
    ASSERT_EQ(render::write_png(path.string(), 64, 64, noise(64)), std::nullopt);
    EXPECT_EQ(decode(path.string()).rgba, noise(64));
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"shot.png"});
}

TEST_F(PngTest, WhatIsNotARegularFileIsRefusedAtOnceAndLeftAlone) {
    const fs::path pipe = dir / "pipe.png";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);  // nobody reads it: opening it to write would hang
    fs::create_directories(dir / "folder.png");
    fs::create_symlink("/dev/null", dir / "device.png");
    for (const char* name : {"pipe.png", "folder.png", "device.png"}) {
        const auto error = render::write_png((dir / name).string(), 3, 2, two_rows());
        ASSERT_TRUE(error.has_value()) << name;
        EXPECT_NE(error->find("not a PNG image; left alone"), std::string::npos) << *error;
        // Refused before a temporary file is made.
        auto made = render::PngFile::create((dir / name).string());
        EXPECT_TRUE(std::holds_alternative<std::string>(made)) << name;
    }
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_TRUE(fs::is_directory(dir / "folder.png"));
    EXPECT_TRUE(fs::is_symlink(dir / "device.png"));
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"device.png", "folder.png", "pipe.png"}));
}

TEST_F(PngTest, ALinkIsWrittenThroughAndAnUnfinishedFileRemovesOnlyItsOwn) {
    fs::create_directories(dir / "real");
    std::ofstream(dir / "real" / "target.png", std::ios::binary);  // empty until written
    fs::create_symlink("real/target.png", dir / "link.png");
    ASSERT_EQ(render::write_png((dir / "link.png").string(), 3, 2, two_rows()), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
    EXPECT_EQ(decode((dir / "real" / "target.png").string()).rgba, two_rows());

    // A file made and then given up (a frame that failed to draw) leaves
    // the old picture and nothing else.
    const fs::path path = dir / "kept.png";
    ASSERT_EQ(render::write_png(path.string(), 64, 64, noise(64)), std::nullopt);
    const std::string old = slurp(path);
    {
        auto made = render::PngFile::create(path.string());
        ASSERT_TRUE(std::holds_alternative<render::PngFile>(made));
        EXPECT_EQ(names_in(dir).size(), 4u) << "the temporary file is made up front";
    }
    EXPECT_EQ(slurp(path), old);
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"kept.png", "link.png", "real"}));
}

// Screenshots and captures follow the one rule for the game's files: a link
// only to a picture, a file that is no picture kept aside before the new
// one is written, and the temporary a killed capture left removed.
TEST_F(PngTest, WhatIsThereIsAPictureOrIsLeftAsItWas) {
    const std::string passwords = "root:x:0:0:root:/root:/bin/bash\n";
    struct Case {
        const char* what;
        bool link;                          // the path is a link to the file
        std::optional<std::string> there;   // what the file holds; none: nothing
        bool written;
        bool kept_aside;
    } cases[] = {
        {"a link to someone's text", true, passwords, false, false},
        {"a link to nothing", true, std::nullopt, false, false},
        {"a text file in the picture's place", false, passwords, true, true},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        const fs::path shot = dir / "shot.png";
        const fs::path file = c.link ? dir / "elsewhere.txt" : shot;
        if (c.there) std::ofstream(file, std::ios::binary) << *c.there;
        if (c.link) fs::create_symlink(file.filename(), shot);
        ::testing::internal::CaptureStderr();
        const auto error = render::write_png(shot.string(), 3, 2, two_rows());
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(!error.has_value(), c.written) << c.what << ": " << error.value_or("");
        if (c.written) {
            EXPECT_EQ(decode(shot.string()).rgba, two_rows()) << c.what;
        }
        if (c.link) {
            EXPECT_TRUE(fs::is_symlink(shot)) << c.what;
            EXPECT_EQ(fs::exists(file), c.there.has_value()) << c.what;
        }
        if (c.there && !c.written) {
            EXPECT_EQ(slurp(file), *c.there) << c.what;
        }
        std::vector<std::string> aside;
        for (const std::string& name : names_in(dir)) {
            if (name.starts_with("shot.png.bad-")) aside.push_back(name);
        }
        ASSERT_EQ(aside.size(), c.kept_aside ? 1u : 0u) << c.what;
        if (c.kept_aside) {
            EXPECT_EQ(slurp(dir / aside[0]), *c.there);
            EXPECT_NE(said.find("is not a PNG image; kept it as"), std::string::npos) << said;
        }
    }

    // A killed capture's temporary goes at the next picture in its folder.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const std::string stale = ".shot.png." + std::to_string(child) + "-0.tmp";
    std::ofstream(dir / stale, std::ios::binary) << "half a picture";
    ASSERT_EQ(render::write_png((dir / "next.png").string(), 3, 2, two_rows()), std::nullopt);
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"next.png"});
}

}  // namespace

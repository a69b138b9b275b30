// Writing captures as PNG files: exact size, top row first, and refusals
// returned as messages.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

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

}  // namespace

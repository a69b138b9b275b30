/*
 * Renders the window icon at three sizes and samples single pixels at positions scaled to the
 * size, so one set of colour and alpha bounds serves them all.
 */
#include "scene/icon.h"

#include <cstddef>
#include <cstdint>

#include <gtest/gtest.h>

namespace {

struct Pixel {
    int r, g, b, a;
};

Pixel at(const std::vector<std::uint8_t>& icon, std::uint32_t size, std::uint32_t x, std::uint32_t y) {
    // Rows follow each other without padding, four bytes a pixel: at size 16, pixel (8, 10) starts
    // at (10 * 16 + 8) * 4 = 672.
    const std::size_t i = (static_cast<std::size_t>(y) * size + x) * 4u;
    return {icon[i], icon[i + 1], icon[i + 2], icon[i + 3]};
}

TEST(WindowIcon, TheHeartGlowsOnTheHarbourTileWithClearCorners) {
    for (std::uint32_t size : {16u, 32u, 64u}) {
        const std::vector<std::uint8_t> icon = scene::window_icon(size);
        // at() indexes unchecked, so a wrong length must end the test here.
        ASSERT_EQ(icon.size(), std::size_t{size} * size * 4u);
        const Pixel corner = at(icon, size, 0, 0);
        EXPECT_EQ(corner.a, 0) << size << ": the rounded corners are clear";
        // The heart's middle (128, 166 of 256) is bright and warm.
        const Pixel heart = at(icon, size, size / 2, size * 166 / 256);
        EXPECT_EQ(heart.a, 255) << size;
        EXPECT_GT(heart.r, 200) << size;
        EXPECT_GT(heart.r, heart.b + 60) << size;
        // High on the tile is the dark blue sky.
        const Pixel sky = at(icon, size, size / 2, size / 8);
        EXPECT_EQ(sky.a, 255) << size;
        EXPECT_LT(sky.r, 60) << size;
        EXPECT_GT(sky.b, sky.r) << size;
    }
}

}  // namespace

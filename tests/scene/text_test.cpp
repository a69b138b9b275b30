#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "scene/palette.h"
#include "scene/scene.h"

namespace scene {
namespace {

constexpr float W = 1000.0f;
constexpr float H = 500.0f;

std::vector<Vertex> draw(std::string_view text, float x, float y, float size) {
    Scene s;
    s.text(text, HUD_WHITE, x, y, size, W, H);
    return s.ui;
}

TEST(Text, DashAtTheOriginFillsRowFourInDeviceCoordinates) {
    const std::vector<Vertex> v = draw("-", 0.0f, 0.0f, 2.0f);
    ASSERT_EQ(v.size(), 5u * 6u);
    // The leftmost lit pixel: device x -1 .. -1 + 4/1000, y 1 - 12/500 down to 1 - 16/500.
    const float x0 = -1.0f;
    const float x1 = 2.0f * 2.0f / W - 1.0f;
    const float y0 = 1.0f - 2.0f * 6.0f / H;
    const float y1 = 1.0f - 2.0f * 8.0f / H;
    EXPECT_FLOAT_EQ(x1, -1.0f + 4.0f / 1000.0f);
    EXPECT_FLOAT_EQ(y0, 1.0f - 12.0f / 500.0f);
    EXPECT_FLOAT_EQ(y1, 1.0f - 16.0f / 500.0f);
    const glm::vec2 corners[6] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].position, glm::vec3(corners[i], 0.0f)) << i;
        EXPECT_EQ(v[i].normal, glm::vec3(0.0f));
        EXPECT_EQ(v[i].color, HUD_WHITE);
    }
    // The row runs across all five columns.
    EXPECT_FLOAT_EQ(v[24].position.x, 2.0f * 8.0f / W - 1.0f);
    EXPECT_FLOAT_EQ(v[25].position.x, 2.0f * 10.0f / W - 1.0f);
}

TEST(Text, LitPixelsGiveSixVerticesEach) {
    struct Case {
        std::string text;
        std::size_t pixels;
    };
    const Case cases[] = {
        {"", 0},    {" ", 0},  {"a", 0},    {":", 0},     {"@", 0},   {"\n", 0},
        {".", 4},   {"-", 5},  {"1", 10},   {"/", 7},     {"SCORE", 80},
        {"\xC3\x89", 0},  // "É": outside the font
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(draw(c.text, 10.0f, 20.0f, 1.5f).size(), 6u * c.pixels);
    }
}

// A string draws as its last glyph placed `cells` advances to the right.
TEST(Text, CellsAreCountedByCodePoint) {
    struct Case {
        std::string prefix;
        std::size_t cells;
    };
    const Case cases[] = {
        {"A ", 2},
        {"a", 1},
        {"\xC3\x89", 1},          // two bytes, one code point
        {"\xE2\x80\x94", 1},      // em dash, three bytes
        {"\xF0\x9F\x94\xA9", 1},  // four bytes
        {"\xFF", 1},              // a stray byte is one blank cell
        {"\xC3", 1},              // a truncated sequence too
        {"\xC3\x41", 2},          // ...and does not swallow the "A" after it
        {":;<=>?@", 7},
    };
    const float x = 30.0f;
    const float y = 40.0f;
    const float s = 2.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        EXPECT_EQ(code_point_count(c.prefix), c.cells);
        std::vector<Vertex> prefix = draw(c.prefix, x, y, s);
        std::vector<Vertex> whole = draw(c.prefix + "B", x, y, s);
        std::vector<Vertex> alone = draw("B", x + s * 6.0f * static_cast<float>(c.cells), y, s);
        ASSERT_EQ(whole.size(), prefix.size() + alone.size());
        for (std::size_t i = 0; i < alone.size(); ++i) {
            EXPECT_FLOAT_EQ(whole[prefix.size() + i].position.x, alone[i].position.x);
            EXPECT_FLOAT_EQ(whole[prefix.size() + i].position.y, alone[i].position.y);
        }
    }
}

TEST(Text, GlyphsMatchTheirBitmaps) {
    // "7": 31 / 1 / 2 / 4 / 8 / 8 / 8 -> lit (row, column) cells in order.
    const std::vector<std::pair<int, int>> seven{
        {0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 4}, {2, 3}, {3, 2}, {4, 1}, {5, 1}, {6, 1}};
    const std::vector<Vertex> v = draw("7", 0.0f, 0.0f, 1.0f);
    ASSERT_EQ(v.size(), seven.size() * 6);
    for (std::size_t i = 0; i < seven.size(); ++i) {
        const auto [row, col] = seven[i];
        EXPECT_FLOAT_EQ(v[i * 6].position.x, 2.0f * static_cast<float>(col) / W - 1.0f);
        EXPECT_FLOAT_EQ(v[i * 6].position.y, 1.0f - 2.0f * static_cast<float>(row) / H);
    }
}

TEST(Text, RectangleCoversItsPixels) {
    Scene s;
    s.ui_rect(100.0f, 50.0f, 200.0f, 25.0f, HUD_CYAN, W, H);
    ASSERT_EQ(s.ui.size(), 6u);
    const glm::vec3 expected[6] = {{-0.8f, 0.8f, 0}, {-0.4f, 0.8f, 0}, {-0.4f, 0.7f, 0},
                                   {-0.8f, 0.8f, 0}, {-0.4f, 0.7f, 0}, {-0.8f, 0.7f, 0}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(glm::length(s.ui[i].position - expected[i]), 0.0f, 1e-6f) << i;
        EXPECT_EQ(s.ui[i].normal, glm::vec3(0.0f));
    }
    EXPECT_TRUE(s.world.empty());
}

}  // namespace
}  // namespace scene

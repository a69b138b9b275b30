#include <cmath>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "scene/palette.h"
#include "scene/scene.h"

namespace scene {
// Named: the unity build compiles this file together with others that have helpers of the same names.
namespace text_test {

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
        {"", 0},    {" ", 0},  {"\xC2\xA0", 0},  // spaces are blank
        {".", 4},   {"-", 5},  {"1", 10},   {"/", 7},     {"SCORE", 80},
        {"a", 18},  {"A", 18}, {":", 8},    {"[", 11},    {"]", 11},  {"+", 9},
        {"\xC2\xB0", 8},  // the degree sign
        // What the font lacks is a hollow box of 20 pixels, never a gap.
        {"\n", 20}, {"\xC3\x89", 20}, {"\xE2\x82\xAC", 20}, {"\xFF", 20},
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
        {"[C] ", 4},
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

TEST(Text, LowerCaseIsDrawnAsUpperCase) {
    const std::string lower = "abcdefghijklmnopqrstuvwxyz";
    const std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const std::vector<Vertex> a = draw(lower, 3.0f, 4.0f, 1.5f);
    const std::vector<Vertex> b = draw(upper, 3.0f, 4.0f, 1.5f);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].position, b[i].position) << i;
    EXPECT_EQ(missing_glyph_count(lower), 0u);
}

// Every printable ASCII character and the degree sign has a glyph of its
// own: lit (only the space is blank), not the hollow box, and not a copy of
// another character's bitmap (upper and lower case excepted).
TEST(Text, EveryPrintableCharacterHasItsOwnGlyph) {
    std::vector<std::string> chars;
    for (char c = ' '; c <= '~'; ++c) {
        if (c >= 'a' && c <= 'z') continue;
        chars.emplace_back(1, c);
    }
    chars.emplace_back("\xC2\xB0");
    const std::vector<Vertex> box = draw("\xE2\x82\xAC", 0.0f, 0.0f, 1.0f);
    std::vector<std::vector<Vertex>> seen;
    for (const std::string& c : chars) {
        SCOPED_TRACE(c);
        EXPECT_EQ(missing_glyph_count(c), 0u);
        const std::vector<Vertex> v = draw(c, 0.0f, 0.0f, 1.0f);
        EXPECT_EQ(v.empty(), c == " ");
        auto same = [&](const std::vector<Vertex>& other) {
            if (other.size() != v.size()) return false;
            for (std::size_t i = 0; i < v.size(); ++i) {
                if (other[i].position != v[i].position) return false;
            }
            return true;
        };
        EXPECT_FALSE(same(box)) << "drawn as the missing mark";
        if (!v.empty()) {
            for (const auto& other : seen) EXPECT_FALSE(same(other)) << "shares another bitmap";
        }
        seen.push_back(v);
    }
}

TEST(Text, MissingCharactersAreCountedAsTheyAreDrawn) {
    struct Case {
        std::string text;
        std::size_t missing;
    };
    const Case cases[] = {
        {"", 0},
        {"HOME/ANNA/.LOCAL/SHARE/OSSUVANE", 0},
        {"~/.config/ossuvane [F1] 100% 45\xC2\xB0 (a+b=c)? <x>, 'y' #1 !_", 0},
        {"/home/ren\xC3\xA9" "e", 1},  // an accented letter
        {"\t\n", 2},                    // control characters
        {"\xC3\x41\xFF", 2},            // two malformed bytes around an "A"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(missing_glyph_count(c.text), c.missing);
        Scene s;
        s.text(c.text, HUD_WHITE, 0.0f, 0.0f, 1.0f, W, H);
        s.text(c.text, HUD_WHITE, 0.0f, 10.0f, 1.0f, W, H);
        EXPECT_EQ(s.missing_glyphs, 2 * c.missing);
    }
}

// Text at any position and fractional pixel size lands on whole screen
// pixels, and a glyph has the same stroke widths in every cell.
TEST(Text, GlyphsSitOnWholePixels) {
    auto to_pixels = [](glm::vec3 p) { return glm::vec2((p.x + 1.0f) * W / 2.0f, (1.0f - p.y) * H / 2.0f); };
    const float sizes[] = {0.77f, 1.0f, 1.24f, 1.5f, 1.74f, 2.93f};
    for (float s : sizes) {
        for (float x : {0.0f, 10.3f, 77.5f, 101.8f}) {
            SCOPED_TRACE(testing::Message() << "size " << s << " x " << x);
            const std::vector<Vertex> v = draw("HH", x, 20.4f, s);
            ASSERT_FALSE(v.empty());
            for (const Vertex& vertex : v) {
                glm::vec2 p = to_pixels(vertex.position);
                ASSERT_NEAR(p.x, std::round(p.x), 1e-3f);
                ASSERT_NEAR(p.y, std::round(p.y), 1e-3f);
            }
            // Both "H"s have the same pixel widths, each at least one pixel.
            const std::size_t half = v.size() / 2;
            const float first = to_pixels(v[0].position).x;
            const float second = to_pixels(v[half].position).x;
            for (std::size_t i = 0; i < half; ++i) {
                glm::vec2 a = to_pixels(v[i].position);
                glm::vec2 b = to_pixels(v[half + i].position);
                EXPECT_NEAR(a.x - first, b.x - second, 1e-3f) << i;
                EXPECT_NEAR(a.y, b.y, 1e-3f) << i;
            }
            for (std::size_t q = 0; q < v.size(); q += 6) {
                glm::vec2 lo = to_pixels(v[q].position);
                glm::vec2 hi = to_pixels(v[q + 2].position);
                EXPECT_GE(hi.x - lo.x, 0.999f);
                EXPECT_GE(hi.y - lo.y, 0.999f);
            }
            // The cell still advances by six font pixels, to within a pixel.
            EXPECT_NEAR(second - first, 6.0f * s, 1.0f);
            EXPECT_NEAR(first, x, 0.51f);
        }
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

}  // namespace text_test
}  // namespace scene

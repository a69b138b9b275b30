#include <cmath>
#include <cstdint>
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
    ASSERT_EQ(v.size(), 6u) << "the row's five lit pixels are one run";
    // The run: device x -1 .. -1 + 20/1000, y 1 - 12/500 down to 1 - 16/500.
    const float x0 = -1.0f;
    const float x1 = 2.0f * 10.0f / W - 1.0f;
    const float y0 = 1.0f - 2.0f * 6.0f / H;
    const float y1 = 1.0f - 2.0f * 8.0f / H;
    EXPECT_FLOAT_EQ(x1, -1.0f + 20.0f / 1000.0f);
    EXPECT_FLOAT_EQ(y0, 1.0f - 12.0f / 500.0f);
    EXPECT_FLOAT_EQ(y1, 1.0f - 16.0f / 500.0f);
    const glm::vec2 corners[6] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].position, glm::vec3(corners[i], 0.0f)) << i;
        EXPECT_EQ(v[i].normal, glm::vec3(0.0f));
        EXPECT_EQ(v[i].color, HUD_WHITE);
    }
}

TEST(Text, RunsOfLitPixelsGiveSixVerticesEach) {
    struct Case {
        std::string text;
        std::size_t runs;
    };
    const Case cases[] = {
        {"", 0},    {" ", 0},  {"\xC2\xA0", 0},  // spaces are blank
        {".", 2},   {"-", 1},  {"1", 7},    {"/", 7},     {"SCORE", 47},
        {"a", 12},  {"A", 12}, {":", 4},    {"[", 7},     {"]", 7},   {"+", 5},
        {"\xC2\xB0", 6},  // the degree sign
        // What the font lacks is a hollow box of 12 runs, never a gap.
        {"\n", 12}, {"\xC3\x89", 12}, {"\xE2\x82\xAC", 12}, {"\xFF", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(draw(c.text, 10.0f, 20.0f, 1.5f).size(), 6u * c.runs);
    }
}

// The runs cover the screen pixels the font's lit pixels stand for, each
// once, and nothing else: the text looks as it did when every font pixel
// was a square of its own. Covered pixels are counted at their centres.
TEST(Text, RunsCoverEachLitPixelOnce) {
    constexpr int GW = 120;
    constexpr int GH = 24;
    constexpr float SW = static_cast<float>(GW);
    constexpr float SH = static_cast<float>(GH);
    const std::string text = "W#%&@0~$";
    const std::uint8_t rows[][7] = {{17, 17, 17, 21, 21, 21, 10}, {10, 10, 31, 10, 31, 10, 10},
                                    {24, 25, 2, 4, 8, 19, 3},     {12, 18, 20, 8, 21, 18, 13},
                                    {14, 17, 1, 13, 21, 21, 14},  {14, 17, 19, 21, 25, 17, 14},
                                    {0, 0, 8, 21, 2, 0, 0},       {4, 15, 20, 14, 5, 30, 4}};
    for (float size : {0.77f, 1.0f, 1.5f, 2.0f}) {
        for (float x : {0.0f, 3.4f}) {
            SCOPED_TRACE(testing::Message() << "size " << size << " x " << x);
            Scene s;
            s.text(text, HUD_WHITE, x, 1.6f, size, SW, SH);
            std::vector<int> covered(GW * GH, 0);
            for (std::size_t q = 0; q + 6 <= s.ui.size(); q += 6) {
                const float x0 = (s.ui[q].position.x + 1.0f) * SW / 2.0f;
                const float x1 = (s.ui[q + 2].position.x + 1.0f) * SW / 2.0f;
                const float y0 = (1.0f - s.ui[q].position.y) * SH / 2.0f;
                const float y1 = (1.0f - s.ui[q + 2].position.y) * SH / 2.0f;
                for (int py = 0; py < GH; ++py) {
                    for (int px = 0; px < GW; ++px) {
                        const float cx = static_cast<float>(px) + 0.5f;
                        const float cy = static_cast<float>(py) + 0.5f;
                        if (cx > x0 && cx < x1 && cy > y0 && cy < y1) ++covered[py * GW + px];
                    }
                }
            }
            // Each lit font pixel alone, as the one quad a square would be.
            std::vector<int> want(GW * GH, 0);
            for (std::size_t g = 0; g < text.size(); ++g) {
                for (int r = 0; r < 7; ++r) {
                    for (int c = 0; c < 5; ++c) {
                        if (!(rows[g][r] & (1u << (4 - c)))) continue;
                        // The cell's pixel edges: its origin on a whole pixel,
                        // each font pixel rounded on from it, at least one wide.
                        const float ox = std::round(x + size * 6.0f * static_cast<float>(g));
                        const float oy = std::round(1.6f);
                        auto edge = [size](float origin, int k) {
                            float e = origin;
                            for (int i = 1; i <= k; ++i) {
                                const float next = origin + std::round(size * static_cast<float>(i));
                                e = next < e + 1.0f ? e + 1.0f : next;
                            }
                            return e;
                        };
                        for (int py = static_cast<int>(edge(oy, r)); py < static_cast<int>(edge(oy, r + 1)); ++py) {
                            for (int px = static_cast<int>(edge(ox, c)); px < static_cast<int>(edge(ox, c + 1)); ++px) {
                                if (px < GW && py < GH) ++want[py * GW + px];
                            }
                        }
                    }
                }
            }
            int lit = 0;
            for (int i = 0; i < GW * GH; ++i) {
                ASSERT_EQ(covered[i], want[i]) << "pixel " << i % GW << ", " << i / GW;
                lit += want[i];
            }
            EXPECT_GT(lit, 100);
        }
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
    // "7": 31 / 1 / 2 / 4 / 8 / 8 / 8 -> the lit runs (row, first column,
    // one past the last) in order.
    struct Run {
        int row, first, end;
    };
    const std::vector<Run> seven{{0, 0, 5}, {1, 4, 5}, {2, 3, 4}, {3, 2, 3},
                                 {4, 1, 2}, {5, 1, 2}, {6, 1, 2}};
    const std::vector<Vertex> v = draw("7", 0.0f, 0.0f, 1.0f);
    ASSERT_EQ(v.size(), seven.size() * 6);
    for (std::size_t i = 0; i < seven.size(); ++i) {
        const Run& run = seven[i];
        EXPECT_FLOAT_EQ(v[i * 6].position.x, 2.0f * static_cast<float>(run.first) / W - 1.0f);
        EXPECT_FLOAT_EQ(v[i * 6 + 2].position.x, 2.0f * static_cast<float>(run.end) / W - 1.0f);
        EXPECT_FLOAT_EQ(v[i * 6].position.y, 1.0f - 2.0f * static_cast<float>(run.row) / H);
        EXPECT_FLOAT_EQ(v[i * 6 + 2].position.y, 1.0f - 2.0f * static_cast<float>(run.row + 1) / H);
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

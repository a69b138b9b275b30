// The on-screen layer: bitmap text from the built-in 5x7 font, and plain
// rectangles. Both write device-coordinate quads (z 0, normal 0) through one
// append point.
//
// The font knows only what the game writes: capitals, digits, "-", "." and
// "/". Every other code point, lower case and space included, is a blank
// cell. Text is counted by code point, so "É" is one cell, not two.
#include <array>
#include <cstdint>

#include "scene/scene.h"

namespace scene {
namespace {

// Glyph slots for the codes 45 ("-") to 90 ("Z"), seven rows from the top;
// bit 4 (16) is the leftmost column. The slots ":" to "@" are blank.
constexpr char32_t FIRST_GLYPH = U'-';
constexpr std::size_t GLYPH_COUNT = 46;
constexpr int GLYPH_ROWS = 7;
constexpr int GLYPH_COLUMNS = 5;
constexpr int CELL_ADVANCE = 6;  // five columns and one blank column

// clang-format off
constexpr std::array<std::array<std::uint8_t, GLYPH_ROWS>, GLYPH_COUNT> FONT{{
    { 0,  0,  0, 31,  0,  0,  0},  // -
    { 0,  0,  0,  0,  0,  6,  6},  // .
    { 1,  2,  2,  4,  8,  8, 16},  // /
    {14, 17, 19, 21, 25, 17, 14},  // 0
    { 4, 12,  4,  4,  4,  4, 14},  // 1
    {14, 17,  1,  2,  4,  8, 31},  // 2
    {30,  1,  1, 14,  1,  1, 30},  // 3
    { 2,  6, 10, 18, 31,  2,  2},  // 4
    {31, 16, 16, 30,  1,  1, 30},  // 5
    {14, 16, 16, 30, 17, 17, 14},  // 6
    {31,  1,  2,  4,  8,  8,  8},  // 7
    {14, 17, 17, 14, 17, 17, 14},  // 8
    {14, 17, 17, 15,  1,  1, 14},  // 9
    { 0,  0,  0,  0,  0,  0,  0},  // :
    { 0,  0,  0,  0,  0,  0,  0},  // ;
    { 0,  0,  0,  0,  0,  0,  0},  // <
    { 0,  0,  0,  0,  0,  0,  0},  // =
    { 0,  0,  0,  0,  0,  0,  0},  // >
    { 0,  0,  0,  0,  0,  0,  0},  // ?
    { 0,  0,  0,  0,  0,  0,  0},  // @
    {14, 17, 17, 31, 17, 17, 17},  // A
    {30, 17, 17, 30, 17, 17, 30},  // B
    {14, 17, 16, 16, 16, 17, 14},  // C
    {30, 17, 17, 17, 17, 17, 30},  // D
    {31, 16, 16, 30, 16, 16, 31},  // E
    {31, 16, 16, 30, 16, 16, 16},  // F
    {14, 17, 16, 23, 17, 17, 15},  // G
    {17, 17, 17, 31, 17, 17, 17},  // H
    {14,  4,  4,  4,  4,  4, 14},  // I
    { 7,  2,  2,  2, 18, 18, 12},  // J
    {17, 18, 20, 24, 20, 18, 17},  // K
    {16, 16, 16, 16, 16, 16, 31},  // L
    {17, 27, 21, 21, 17, 17, 17},  // M
    {17, 25, 25, 21, 19, 19, 17},  // N
    {14, 17, 17, 17, 17, 17, 14},  // O
    {30, 17, 17, 30, 16, 16, 16},  // P
    {14, 17, 17, 17, 21, 18, 13},  // Q
    {30, 17, 17, 30, 20, 18, 17},  // R
    {15, 16, 16, 14,  1,  1, 30},  // S
    {31,  4,  4,  4,  4,  4,  4},  // T
    {17, 17, 17, 17, 17, 17, 14},  // U
    {17, 17, 17, 17, 17, 10,  4},  // V
    {17, 17, 17, 21, 21, 21, 10},  // W
    {17, 17, 10,  4, 10, 17, 17},  // X
    {17, 17, 10,  4,  4,  4,  4},  // Y
    {31,  1,  2,  4,  8, 16, 31},  // Z
}};
// clang-format on

constexpr std::array<std::uint8_t, GLYPH_ROWS> BLANK{};

const std::array<std::uint8_t, GLYPH_ROWS>& glyph(char32_t ch) {
    if (ch < FIRST_GLYPH || ch - FIRST_GLYPH >= GLYPH_COUNT) return BLANK;
    return FONT[ch - FIRST_GLYPH];
}

// The next code point of a UTF-8 string, advancing `i`. A malformed sequence
// (stray continuation byte, truncated or overlong sequence) counts as one
// blank code point per offending byte, so bad text never swallows good text.
char32_t next_code_point(std::string_view s, std::size_t& i) {
    constexpr char32_t INVALID = 0xFFFD;
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char lead = byte(i);
    std::size_t extra = 0;
    char32_t cp = 0;
    char32_t min_value = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
        min_value = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
        min_value = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
        min_value = 0x10000;
    } else {
        ++i;
        return INVALID;
    }
    if (i + extra >= s.size()) {
        ++i;
        return INVALID;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
        unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return INVALID;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min_value || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return INVALID;
    }
    i += extra + 1;
    return cp;
}

// The one append point of the on-screen list: a device-coordinate rectangle
// from corner (x0, y0) to (x1, y1) as two triangles, each vertex built
// straight into the list.
void emit_ui_quad(std::vector<Vertex>& out, float x0, float y0, float x1, float y1,
                  glm::vec4 color) {
    constexpr glm::vec3 NO_NORMAL{0.0f, 0.0f, 0.0f};
    constexpr std::array<std::array<int, 2>, 6> CORNERS{{
        {0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}}};
    const float xs[2] = {x0, x1};
    const float ys[2] = {y0, y1};
    for (const auto& c : CORNERS) {
        out.emplace_back(glm::vec3(xs[c[0]], ys[c[1]], 0.0f), NO_NORMAL, color);
    }
}

}  // namespace

std::size_t code_point_count(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++n) next_code_point(text, i);
    return n;
}

void Scene::text(std::string_view text, glm::vec4 color, float x, float y, float pixel_size,
                 float screen_width, float screen_height) {
    float s = pixel_size;
    auto device_x = [&](float px) { return 2.0f * px / screen_width - 1.0f; };
    auto device_y = [&](float py) { return 1.0f - 2.0f * py / screen_height; };
    // Every glyph shares the rows' device y; each lit glyph works out its
    // columns' device x once.
    std::array<float, GLYPH_ROWS> top;
    std::array<float, GLYPH_ROWS> bottom;
    for (int r = 0; r < GLYPH_ROWS; ++r) {
        float y0 = y + s * static_cast<float>(r);
        top[r] = device_y(y0);
        bottom[r] = device_y(y0 + s);
    }
    std::size_t i = 0;
    for (int g = 0; i < text.size(); ++g) {
        const auto& rows = glyph(next_code_point(text, i));
        if (rows == BLANK) continue;
        std::array<float, GLYPH_COLUMNS> left;
        std::array<float, GLYPH_COLUMNS> right;
        for (int c = 0; c < GLYPH_COLUMNS; ++c) {
            float x0 = x + s * static_cast<float>(CELL_ADVANCE * g + c);
            left[c] = device_x(x0);
            right[c] = device_x(x0 + s);
        }
        for (int r = 0; r < GLYPH_ROWS; ++r) {
            for (int c = 0; c < GLYPH_COLUMNS; ++c) {
                if (!(rows[r] & (1u << (GLYPH_COLUMNS - 1 - c)))) continue;
                emit_ui_quad(ui, left[c], top[r], right[c], bottom[r], color);
            }
        }
    }
}

void Scene::ui_rect(float x, float y, float rw, float rh, glm::vec4 color, float screen_width,
                    float screen_height) {
    float x0 = x / screen_width * 2.0f - 1.0f;
    float x1 = (x + rw) / screen_width * 2.0f - 1.0f;
    float y0 = 1.0f - y / screen_height * 2.0f;
    float y1 = 1.0f - (y + rh) / screen_height * 2.0f;
    emit_ui_quad(ui, x0, y0, x1, y1, color);
}

}  // namespace scene

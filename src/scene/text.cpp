// The on-screen layer: bitmap text from the built-in 5x7 font, and plain
// rectangles. Both write device-coordinate quads (z 0, normal 0) through one
// append point.
//
// The font has every printable ASCII character and the degree sign; lower
// case is drawn as upper case. The spaces are blank cells, and any other code
// point (a control character, "É", a malformed byte) is drawn as a hollow box
// so that a path or a name the font cannot spell still shows where it is.
// Text is counted by code point, so "É" is one cell, not two.
#include <array>
#include <cmath>
#include <cstdint>

#include "scene/scene.h"
#include "scene/vertex_pairs.h"

namespace scene {
namespace {

// Glyph slots for the printable codes 32 (space) to 126 ("~"), seven rows
// from the top; bit 4 (16) is the leftmost column. Lower case is drawn as
// upper case, so its slots are never read. Outside the table the font has
// the degree sign and, for everything else, a hollow box: a character the
// font lacks shows as a mark rather than as a gap.
constexpr char32_t FIRST_GLYPH = U' ';
constexpr std::size_t GLYPH_COUNT = 95;
constexpr int GLYPH_ROWS = 7;
constexpr int GLYPH_COLUMNS = 5;
constexpr int CELL_ADVANCE = 6;  // five columns and one blank column

using Glyph = std::array<std::uint8_t, GLYPH_ROWS>;

// clang-format off
constexpr std::array<Glyph, GLYPH_COUNT> FONT{{
    { 0,  0,  0,  0,  0,  0,  0},  // space
    { 4,  4,  4,  4,  4,  0,  4},  // !
    {10, 10,  0,  0,  0,  0,  0},  // "
    {10, 10, 31, 10, 31, 10, 10},  // #
    { 4, 15, 20, 14,  5, 30,  4},  // $
    {24, 25,  2,  4,  8, 19,  3},  // %
    {12, 18, 20,  8, 21, 18, 13},  // &
    { 4,  4,  8,  0,  0,  0,  0},  // '
    { 2,  4,  8,  8,  8,  4,  2},  // (
    { 8,  4,  2,  2,  2,  4,  8},  // )
    { 0,  4, 21, 14, 21,  4,  0},  // *
    { 0,  4,  4, 31,  4,  4,  0},  // +
    { 0,  0,  0,  6,  6,  2,  4},  // ,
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
    { 0,  6,  6,  0,  6,  6,  0},  // :
    { 0,  6,  6,  0,  6,  2,  4},  // ;
    { 2,  4,  8, 16,  8,  4,  2},  // <
    { 0,  0, 31,  0, 31,  0,  0},  // =
    { 8,  4,  2,  1,  2,  4,  8},  // >
    {14, 17,  1,  2,  4,  0,  4},  // ?
    {14, 17,  1, 13, 21, 21, 14},  // @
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
    {14,  8,  8,  8,  8,  8, 14},  // [
    {16,  8,  8,  4,  2,  2,  1},  // backslash
    {14,  2,  2,  2,  2,  2, 14},  // ]
    { 4, 10, 17,  0,  0,  0,  0},  // ^
    { 0,  0,  0,  0,  0,  0, 31},  // _
    { 8,  4,  0,  0,  0,  0,  0},  // `
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},  // a-m: drawn as A-M
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},  // n-z: drawn as N-Z
    { 6,  4,  4,  8,  4,  4,  6},  // {
    { 4,  4,  4,  4,  4,  4,  4},  // |
    {12,  4,  4,  2,  4,  4, 12},  // }
    { 0,  0,  8, 21,  2,  0,  0},  // ~
}};
// clang-format on

constexpr Glyph DEGREE{12, 18, 18, 12, 0, 0, 0};
constexpr Glyph MISSING{31, 17, 17, 17, 17, 17, 31};
constexpr Glyph BLANK{};

constexpr char32_t NO_BREAK_SPACE = 0xA0;
constexpr char32_t DEGREE_SIGN = 0xB0;

const Glyph& glyph(char32_t ch) {
    if (ch >= U'a' && ch <= U'z') ch = ch - U'a' + U'A';
    if (ch >= FIRST_GLYPH && ch - FIRST_GLYPH < GLYPH_COUNT) return FONT[ch - FIRST_GLYPH];
    if (ch == NO_BREAK_SPACE) return BLANK;
    if (ch == DEGREE_SIGN) return DEGREE;
    return MISSING;
}

// The next code point of a UTF-8 string, advancing `i`. A malformed sequence
// (stray continuation byte, truncated or overlong sequence) counts as one
// replacement code point per offending byte, so bad text never swallows good text.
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
// from corner (x0, y0) to (x1, y1) as two triangles, written into room the
// caller made (`append_room`).
void emit_ui_quad(Vertex* out, float x0, float y0, float x1, float y1, glm::vec4 color) {
    pairs::write_quad(out, x0, y0, x1, y1, color);
}
constexpr std::size_t QUAD_VERTICES = 6;

// The lit stretches of one glyph row, left to right: each begins at a lit
// column after an unlit one (or the edge) and ends before the next unlit one.
struct RowRuns {
    std::array<std::uint8_t, 3> first;  // a 5-column row has at most three runs
    std::array<std::uint8_t, 3> end;    // one past the last lit column
    std::uint8_t count;
};

constexpr RowRuns row_runs(std::uint8_t bits) {
    RowRuns r{};
    for (int c = 0; c < GLYPH_COLUMNS;) {
        if (!(bits & (1u << (GLYPH_COLUMNS - 1 - c)))) {
            ++c;
            continue;
        }
        r.first[r.count] = static_cast<std::uint8_t>(c);
        while (c < GLYPH_COLUMNS && (bits & (1u << (GLYPH_COLUMNS - 1 - c)))) ++c;
        r.end[r.count] = static_cast<std::uint8_t>(c);
        ++r.count;
    }
    return r;
}

constexpr std::array<RowRuns, 1u << GLYPH_COLUMNS> make_row_runs() {
    std::array<RowRuns, 1u << GLYPH_COLUMNS> t{};
    for (std::size_t bits = 0; bits < t.size(); ++bits) t[bits] = row_runs(static_cast<std::uint8_t>(bits));
    return t;
}
constexpr std::array<RowRuns, 1u << GLYPH_COLUMNS> ROW_RUNS = make_row_runs();

// `std::round` (halves away from zero, the sign kept), inlined: the library
// call was a good part of the display's cost, a dozen for every glyph.
// Below 2^23 the whole part is exact as an integer and the fraction a - t is
// exact too; from 2^23 on (and for infinities and not-a-number) the value is
// its own rounding.
[[gnu::always_inline]] inline float round_half_away(float x) {
    const float a = std::fabs(x);
    if (!(a < 8388608.0f)) return x;
    float t = static_cast<float>(static_cast<std::int32_t>(a));
    if (a - t >= 0.5f) t += 1.0f;
    return std::copysign(t, x);
}

// The pixel edges of one glyph axis: `origin` on a whole pixel, then
// `count` font pixels of side `s`, each edge rounded to a whole pixel. Every
// font pixel keeps at least one screen pixel, so text below pixel size 1
// thickens rather than losing strokes.
template <std::size_t N>
std::array<float, N> pixel_edges(float origin, float s) {
    std::array<float, N> e;
    e[0] = round_half_away(origin);
    for (std::size_t k = 1; k < N; ++k) {
        e[k] = e[0] + round_half_away(s * static_cast<float>(k));
        if (s > 0.0f && e[k] < e[k - 1] + 1.0f) e[k] = e[k - 1] + 1.0f;
    }
    return e;
}

}  // namespace

std::size_t code_point_count(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++n) next_code_point(text, i);
    return n;
}

std::size_t missing_glyph_count(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (&glyph(next_code_point(text, i)) == &MISSING) ++n;
    }
    return n;
}

void Scene::text(std::string_view text, glm::vec4 color, float x, float y, float pixel_size,
                 float screen_width, float screen_height) {
    float s = pixel_size;
    auto device_x = [&](float px) { return 2.0f * px / screen_width - 1.0f; };
    auto device_y = [&](float py) { return 1.0f - 2.0f * py / screen_height; };
    // Glyphs sit on whole pixels and their font pixels' edges are rounded the
    // same way in every cell, so a letter's strokes have the same widths
    // wherever it is drawn. Every glyph shares the rows' device y; each lit
    // glyph works out its columns' device x once.
    const std::array<float, GLYPH_ROWS + 1> row_edges = pixel_edges<GLYPH_ROWS + 1>(y, s);
    std::array<float, GLYPH_ROWS + 1> rows_y;
    for (int r = 0; r <= GLYPH_ROWS; ++r) rows_y[r] = device_y(row_edges[r]);
    // At most three runs a row: room for the longest text is made once.
    Vertex* out = append_room(ui, text.size() * GLYPH_ROWS * 3 * QUAD_VERTICES);
    std::size_t i = 0;
    for (int g = 0; i < text.size(); ++g) {
        const Glyph& rows = glyph(next_code_point(text, i));
        if (&rows == &MISSING) ++missing_glyphs;
        if (rows == BLANK) continue;
        const float cell_x = x + s * static_cast<float>(CELL_ADVANCE * g);
        const std::array<float, GLYPH_COLUMNS + 1> column_edges =
            pixel_edges<GLYPH_COLUMNS + 1>(cell_x, s);
        std::array<float, GLYPH_COLUMNS + 1> columns_x;
        for (int c = 0; c <= GLYPH_COLUMNS; ++c) columns_x[c] = device_x(column_edges[c]);
        // One quad per horizontal run of lit font pixels: the pixels' edges
        // inside a run are shared, so the run covers exactly what its pixels did.
        for (int r = 0; r < GLYPH_ROWS; ++r) {
            const RowRuns& runs = ROW_RUNS[rows[r] & ((1u << GLYPH_COLUMNS) - 1)];
            for (int k = 0; k < runs.count; ++k) {
                emit_ui_quad(out, columns_x[runs.first[k]], rows_y[r], columns_x[runs.end[k]],
                             rows_y[r + 1], color);
                out += QUAD_VERTICES;
            }
        }
    }
    ui.resize(static_cast<std::size_t>(out - ui.data()));
}

void Scene::ui_rect(float x, float y, float rw, float rh, glm::vec4 color, float screen_width,
                    float screen_height) {
    float x0 = x / screen_width * 2.0f - 1.0f;
    float x1 = (x + rw) / screen_width * 2.0f - 1.0f;
    float y0 = 1.0f - y / screen_height * 2.0f;
    float y1 = 1.0f - (y + rh) / screen_height * 2.0f;
    emit_ui_quad(append_room(ui, QUAD_VERTICES), x0, y0, x1, y1, color);
}

}  // namespace scene

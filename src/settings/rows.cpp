/*
 * Holds the settings as one table of rows and does the work on them that is the same for each:
 * defaults, display text, stepping and range checks. Small builders fill a Row for each kind of
 * value, and each row carries an accessor that returns a pointer to its field in whatever Settings
 * it is given. The Settings constructor, shown(), step() and allowed() switch on the row's kind
 * and use the accessor that belongs to that kind, so a row's kind and accessor must agree. The
 * table is built once and then only read; the values live in the caller's Settings.
 */
#include "settings/rows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <fmt/format.h>

namespace settings {
namespace {

constexpr std::array<Choice, 6> FRAME_CAPS{{
    {0, "off", "OFF"}, {30, "", "30"}, {60, "", "60"}, {120, "", "120"}, {144, "", "144"}, {240, "", "240"},
}};
constexpr std::array<Choice, 1> RENDER_SCALE{{{0, "auto", "AUTO"}}};  // then 50..100
// The order is the one step() walks, not numeric: one step on from 4X is 2X, then OFF, then AUTO
// again. OFF is the value 1 because 0 is taken by AUTO.
constexpr std::array<Choice, 4> MULTISAMPLING{{{0, "auto", "AUTO"}, {4, "", "4X"}, {2, "", "2X"}, {1, "off", "OFF"}}};
constexpr std::array<Choice, 3> SHADOW_FILTER{{{0, "auto", "AUTO"}, {9, "full", "FULL"}, {1, "fast", "FAST"}}};
constexpr std::array<Choice, 2> WIDTH_CAP{{{1440, "", "1440"}, {1920, "", "1920"}}};
constexpr std::array<Choice, 4> COLOUR_VISION{{
    {0, "normal", "NORMAL"}, {1, "protan", "PROTAN"}, {2, "deutan", "DEUTAN"}, {3, "tritan", "TRITAN"},
}};
constexpr std::array<Choice, 3> GHOSTS{{
    {GHOST_MINE, "mine", "MY BEST"}, {GHOST_WORLD, "world", "WORLD'S BEST"}, {GHOST_OFF, "off", "OFF"},
}};
constexpr std::array<Choice, 3> SUBMITS{{
    {SUBMIT_ASK, "ask", "ASK"}, {SUBMIT_BESTS, "bests", "MY BESTS"}, {SUBMIT_OFF, "off", "OFF"},
}};

// The longest text a text row keeps.
constexpr std::size_t MAX_TEXT = 200;

// Printable ASCII without spaces, at most MAX_TEXT long.
bool plain_line(std::string_view text) {
    // Bytes above 0x7F fail whether char is signed (they are negative, so not above a space) or
    // unsigned, which keeps out UTF-8 text as well as spaces and control characters.
    return text.size() <= MAX_TEXT && std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

// A board's address: nothing (no board), or an http:// or https:// URL.
bool server_address(std::string_view text) {
    if (text.empty()) return true;
    const bool web = text.starts_with("http://") || text.starts_with("https://");
    return web && plain_line(text) && text.substr(text.find("//") + 2).size() > 0;
}

// The start of every builder: it sets what all kinds share, and the builder then adds the accessor
// and limits of its own kind.
Row base(std::string_view table, std::string_view key, std::string_view label, Kind kind, float initial) {
    return Row{.table = table, .key = key, .label = label, .kind = kind, .initial = initial};
}

// `r` taking lo..hi, stepped by `step` on the options screen and shown with `unit`.
Row ranged(Row r, float lo, float hi, float step, std::string_view unit) {
    // Works on its own copy of the row, so it can wrap another builder's result. On a choice row,
    // a `hi` above 0 is what tells choice_values() and allowed() that there is a range besides the
    // listed choices.
    r.lo = lo;
    r.hi = hi;
    r.step = step;
    r.unit = unit;
    return r;
}

Row number(std::string_view table, std::string_view key, std::string_view label, float initial, float lo,
           float hi, float step, int decimals, std::string_view unit, float* (*at)(Settings&)) {
    Row r = ranged(base(table, key, label, Kind::Number, initial), lo, hi, step, unit);
    // Must be enough decimals to write the step exactly, since step_float() rounds to them: a step
    // of 0.25 with one decimal would turn 2.25 into 2.3.
    r.decimals = decimals;
    r.number = at;
    return r;
}

Row percent(std::string_view table, std::string_view key, std::string_view label,
            std::uint32_t* (*at)(Settings&)) {
    // Percent rows share these limits and start at 100, so a setting of this kind has its full
    // effect until the player lowers it.
    Row r = ranged(base(table, key, label, Kind::Percent, 100.0f), 0.0f, 100.0f, 10.0f, "%");
    r.count = at;
    return r;
}

Row flag(std::string_view table, std::string_view key, std::string_view label, bool initial,
         bool* (*at)(Settings&)) {
    // The row keeps its default as a float whatever its kind; the constructor reads anything but 0
    // back as true.
    Row r = base(table, key, label, Kind::Flag, initial ? 1.0f : 0.0f);
    r.flag = at;
    return r;
}

// A choice row; `ranged` adds the whole numbers it takes besides its choices.
Row choice(std::string_view table, std::string_view key, std::string_view label, std::uint32_t initial,
           std::span<const Choice> choices, std::uint32_t* (*at)(Settings&)) {
    Row r = base(table, key, label, Kind::Choice, static_cast<float>(initial));
    // Only a view of the list, so the list must live as long as the row. The arrays above have
    // static storage; an empty list is fine if ranged() gives the row a range.
    r.choices = choices;
    r.count = at;
    return r;
}

Row text(std::string_view table, std::string_view key, std::string_view label, bool (*accepts)(std::string_view),
         std::string_view must, std::string* (*at)(Settings&)) {
    Row r = base(table, key, label, Kind::Text, 0.0f);
    // `accepts` decides in allowed() whether a value will do, and `must` is the same rule in
    // words, so change the two together.
    r.accepts = accepts;
    r.must = must;
    r.text = at;
    return r;
}

// A choice row that was a flag: `true` and `false` in an older file read as two of its choices.
Row was_flag(Row r, std::uint32_t when_true, std::uint32_t when_false) {
    r.when_true = when_true;
    r.when_false = when_false;
    return r;
}

// Built on the first call and never changed afterwards, so spans and row pointers taken from it
// stay good. Because of that first-call build, a Settings constructed during static initialisation
// finds the table ready too.
const std::vector<Row>& table() {
    static const std::vector<Row> rows{
        number("mouse", "sensitivity", "MOUSE SENSITIVITY", 1.0f, 0.1f, 10.0f, 0.1f, 1, "",
               [](Settings& s) { return &s.sensitivity; }),
        flag("mouse", "invert_y", "INVERT Y", false, [](Settings& s) { return &s.invert_y; }),
        number("view", "fov", "FIELD OF VIEW", 72.0f, 60.0f, 100.0f, 2.0f, 0, "°",
               [](Settings& s) { return &s.fov; }),
        percent("view", "head_motion", "HEAD BOB AND SHAKE", [](Settings& s) { return &s.head_motion; }),
        percent("view", "screen_flash", "SCREEN FLASH", [](Settings& s) { return &s.screen_flash; }),
        percent("audio", "master", "MASTER VOLUME", [](Settings& s) { return &s.master_volume; }),
        percent("audio", "music", "MUSIC VOLUME", [](Settings& s) { return &s.music_volume; }),
        percent("audio", "effects", "EFFECTS VOLUME", [](Settings& s) { return &s.effects_volume; }),
        flag("display", "vsync", "VSYNC", true, [](Settings& s) { return &s.vsync; }),
        choice("display", "frame_cap", "FRAME CAP", 0, FRAME_CAPS, [](Settings& s) { return &s.frame_cap; }),
        ranged(choice("display", "render_scale", "3-D RENDER SCALE", 0, RENDER_SCALE,
                      [](Settings& s) { return &s.quality.render_scale; }),
               50.0f, 100.0f, 5.0f, "%"),
        choice("display", "multisampling", "MULTISAMPLING", 0, MULTISAMPLING,
               [](Settings& s) { return &s.quality.multisampling; }),
        choice("display", "shadow_filter", "SHADOW FILTER", 0, SHADOW_FILTER,
               [](Settings& s) { return &s.quality.shadow_filter; }),
        flag("display", "full_screen", "FULL SCREEN", false, [](Settings& s) { return &s.full_screen; }),
        choice("display", "width_cap", "WIDTH CAP", 1440, WIDTH_CAP, [](Settings& s) { return &s.width_cap; }),
        flag("game", "pause_on_focus_loss", "PAUSE ON FOCUS LOSS", true,
             [](Settings& s) { return &s.pause_on_focus_loss; }),
        was_flag(choice("game", "ghost", "GHOST", GHOST_MINE, GHOSTS, [](Settings& s) { return &s.ghost; }),
                 GHOST_MINE, GHOST_OFF),
        flag("game", "lessons_after_win", "LEVEL 1 LESSONS AFTER A WIN", false,
             [](Settings& s) { return &s.lessons_after_win; }),
        ranged(choice("assists", "game_speed", "ASSIST: GAME SPEED", 100, {},
                               [](Settings& s) { return &s.game_speed; }),
                        50.0f, 100.0f, 10.0f, "%"),
        percent("assists", "damage_taken", "ASSIST: DAMAGE TAKEN", [](Settings& s) { return &s.damage_taken; }),
        flag("assists", "shells_need_tap", "ASSIST: CATCH SHELLS ONLY ON A TAP", false,
             [](Settings& s) { return &s.shells_need_tap; }),
        ranged(choice("assists", "catch_window", "ASSIST: CATCH WINDOW", 1, {},
                               [](Settings& s) { return &s.catch_window; }),
                        1.0f, 3.0f, 1.0f, "X"),
        flag("assists", "slower_salvoes", "ASSIST: SLOWER SALVOES", false,
             [](Settings& s) { return &s.slower_salvoes; }),
        text("online", "server", "ONLINE: BOARD", server_address, "must be empty or an http:// or https:// address",
             [](Settings& s) { return &s.server; }),
        choice("online", "submit", "ONLINE: SUBMIT RUNS", SUBMIT_ASK, SUBMITS, [](Settings& s) { return &s.submit; }),
        number("controller", "dead_zone", "STICK DEAD ZONE", 0.2f, 0.0f, 0.9f, 0.05f, 2, "",
               [](Settings& s) { return &s.dead_zone; }),
        number("controller", "look_speed", "STICK LOOK SPEED", 1.0f, 0.1f, 10.0f, 0.1f, 1, "",
               [](Settings& s) { return &s.look_speed; }),
        number("controller", "response_curve", "STICK RESPONSE CURVE", 2.0f, 1.0f, 3.0f, 0.25f, 2, "",
               [](Settings& s) { return &s.response_curve; }),
        ranged(choice("access", "hud_scale", "HUD AND TEXT SCALE", 100, {},
                               [](Settings& s) { return &s.hud_scale; }),
                        100.0f, 200.0f, 10.0f, "%"),
        flag("access", "sound_cues", "SOUND CUES ON SCREEN", false, [](Settings& s) { return &s.sound_cues; }),
        choice("access", "colour", "COLOUR VISION", 0, COLOUR_VISION, [](Settings& s) { return &s.colour; }),
        flag("access", "magnet_toggle", "MAGNET BUTTON TOGGLES", false,
             [](Settings& s) { return &s.magnet_toggle; }),
        flag("access", "anchor_toggle", "ANCHOR BUTTON TOGGLES", false,
             [](Settings& s) { return &s.anchor_toggle; }),
    };
    return rows;
}

// The values a choice row's options walk through: the listed choices, then
// its range by its step.
std::vector<std::uint32_t> choice_values(const Row& r) {
    std::vector<std::uint32_t> out;
    for (const Choice& c : r.choices) out.push_back(c.value);
    if (r.hi > 0.0f) {
        // A range needs a step of at least 1: a fraction would be cut to 0 here and the loop would
        // never end. The render scale gives 0, then 50, 55 and so on to 100, twelve values in all.
        const auto step = static_cast<std::uint32_t>(r.step);
        for (auto v = static_cast<std::uint32_t>(r.lo); v <= static_cast<std::uint32_t>(r.hi); v += step) {
            out.push_back(v);
        }
    }
    return out;
}

// The accessors only point into the value they are handed; reading through
// them changes nothing.
Settings& reading(const Settings& s) { return const_cast<Settings&>(s); }

// v moved one step on the grid of `step` within lo..hi, stored as the float
// nearest the number shown with `decimals` decimals: 13 steps of 0.1 are
// 1.3, not 13 * 0.1f = 1.3000001, so the file keeps what the player chose.
float step_float(float v, float step, float lo, float hi, int decimals, int dir) {
    // Rounding after the move also brings a value off the grid back onto it: 1.04 with a step of
    // 0.1 is 10.4 steps, 11.4 after one up, rounded to 11, so 1.1. The grid counts from 0, not
    // from `lo`.
    const float moved = std::round(v / step + static_cast<float>(dir)) * step;
    float scale = 1.0f;
    for (int i = 0; i < decimals; ++i) scale *= 10.0f;
    // The clamp comes last, so a step past the end stays there: 10.0 up by 0.1 gives 10.1 and goes
    // back to 10.0.
    return std::clamp(std::round(moved * scale) / scale, lo, hi);
}

}  // namespace

std::span<const Row> rows() { return table(); }

// Null means only that `v` is not a listed choice; it may still be a number within the row's
// range, which allowed() checks separately.
const Choice* choice_of(const Row& r, std::uint32_t v) {
    for (const Choice& c : r.choices) {
        if (c.value == v) return &c;
    }
    return nullptr;
}

// Defaults come from the table, so a new row sets its own field here. Building the table makes no
// Settings, so this can't call itself.
Settings::Settings() {
    for (const Row& r : rows()) {
        switch (r.kind) {
            case Kind::Number: *r.number(*this) = r.initial; break;
            case Kind::Flag: *r.flag(*this) = r.initial != 0.0f; break;
            case Kind::Percent:
            case Kind::Choice: *r.count(*this) = static_cast<std::uint32_t>(r.initial); break;
            case Kind::Text: r.text(*this)->clear(); break;
        }
    }
}

std::string shown(const Row& r, const Settings& s) {
    Settings& values = reading(s);
    switch (r.kind) {
        // The arguments are the value, its number of decimals and the unit, so a field of view of
        // 72 with no decimals reads "72°".
        case Kind::Number: return fmt::format("{:.{}f}{}", *r.number(values), r.decimals, r.unit);
        case Kind::Flag: return *r.flag(values) ? "ON" : "OFF";
        case Kind::Percent: return fmt::format("{}{}", *r.count(values), r.unit);
        case Kind::Choice: {
            const std::uint32_t v = *r.count(values);
            // A listed choice shows its own text and other numbers get the unit: a render scale of
            // 0 is "AUTO", 75 is "75%".
            if (const Choice* c = choice_of(r, v)) return std::string(c->shown);
            return fmt::format("{}{}", v, r.unit);
        }
        case Kind::Text: return r.text(values)->empty() ? std::string("NONE") : *r.text(values);
    }
    return {};
}

// `direction` is +1 or -1 for one step. Numbers and percentages stop at their ends, choices wrap
// round, and a flag flips either way.
void step(const Row& r, Settings& s, int direction) {
    switch (r.kind) {
        case Kind::Number: {
            float& v = *r.number(s);
            v = step_float(v, r.step, r.lo, r.hi, r.decimals, direction);
            break;
        }
        case Kind::Flag: {
            bool& v = *r.flag(s);
            v = !v;
            break;
        }
        case Kind::Percent: {
            std::uint32_t& v = *r.count(s);
            const int tens = static_cast<int>(r.step);
            // Worked out in signed ints so that a step down from 0 is -10 and clamps to 0, where
            // unsigned arithmetic would wrap to a huge value. The division first drops what is
            // over a whole ten: 45 up gives 50.
            const int moved = static_cast<int>(v) / tens * tens + direction * tens;
            v = static_cast<std::uint32_t>(std::clamp(moved, 0, static_cast<int>(r.hi)));
            break;
        }
        case Kind::Choice: {
            std::uint32_t& v = *r.count(s);
            const std::vector<std::uint32_t> values = choice_values(r);
            const std::size_t n = values.size();
            std::size_t at = 0;  // a value off the list steps from the first
            for (std::size_t i = 0; i < n; ++i) {
                if (values[i] == v) at = i;
            }
            // Adding n before the cast keeps the sum from going negative: with 4 values, one back
            // from index 0 is 0 + 4 + 3 = 7, and 7 % 4 = 3, the last. The list must not be empty,
            // or this divides by zero. A render scale of 57 is not on the list, so it counts as
            // index 0 and a step up gives 50.
            v = values[(at + n + static_cast<std::size_t>(direction + static_cast<int>(n))) % n];
            break;
        }
        case Kind::Text: break;  // typed in the file or given on the command line
    }
}

// Only tests the value and leaves it as it is; what happens to a refused one is up to the caller.
bool allowed(const Row& r, const Settings& s) {
    Settings& values = reading(s);
    switch (r.kind) {
        case Kind::Number: {
            const float v = *r.number(values);
            // NaN fails both comparisons and is refused, as are the infinities.
            return v >= r.lo && v <= r.hi;
        }
        case Kind::Flag: return true;
        case Kind::Percent: return *r.count(values) <= 100;
        case Kind::Choice: {
            const std::uint32_t v = *r.count(values);
            if (choice_of(r, v)) return true;
            // Any whole number in the range passes, not only those on the step: a render scale of
            // 57 is allowed although step() never lands on it.
            return r.hi > 0.0f && static_cast<float>(v) >= r.lo && static_cast<float>(v) <= r.hi;
        }
        case Kind::Text: return r.accepts(*r.text(values));
    }
    return false;
}

}  // namespace settings

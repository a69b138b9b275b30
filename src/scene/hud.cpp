// The display, appended to the on-screen list in the order it is composed:
// status panel, objective, weak-point labels, score and chain, the port's
// guidance, banner, beacon guidance, controls bar, held item, message, lift
// marker, crosshair and, last, the card over everything.
//
// Positions are pixels from the top-left of the drawable; every size and
// offset except the crosshair scales with `ui_scale`. World anchors are
// projected with the frame's camera and drawn only when on screen. Numbers go
// through the saturating count conversion before they are padded, so NaN or
// negative values print as zeros rather than as garbage.
#include "scene/hud.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "game/game.h"
#include "game/math.h"
#include "gravity/gravity.h"
#include "scene/guide_overlay.h"
#include "scene/palette.h"

namespace scene {
namespace {

constexpr float ANCHOR_LABEL_RANGE = 16.0f;

constexpr float PANEL_RIGHT = 362.0f;   // the status panel's right and bottom edges at scale 1
constexpr float PANEL_BOTTOM = 134.0f;
constexpr glm::vec4 PANEL{0.015f, 0.03f, 0.04f, 0.85f};
constexpr glm::vec4 BAR_BACK{0.12f, 0.18f, 0.2f, 1.0f};
constexpr glm::vec4 HEALTH_LOW{1.0f, 0.2f, 0.07f, 1.0f};
constexpr glm::vec4 LABEL_BAR_BACK{0.05f, 0.08f, 0.1f, 0.9f};
constexpr glm::vec4 HEART_ARMORED{0.4f, 0.5f, 0.55f, 1.0f};
constexpr glm::vec4 CONTROLS_BACK{0.012f, 0.025f, 0.035f, 0.88f};
constexpr glm::vec4 CONTROLS_DIM{0.4f, 0.56f, 0.6f, 1.0f};
constexpr glm::vec4 CARD_BACK{0.012f, 0.025f, 0.035f, 0.94f};
constexpr glm::vec4 GHOST_LABEL{0.45f, 0.75f, 1.0f, 1.0f};

constexpr float CARD_WIDTH = 650.0f;    // in ui_scale units, like every size below
constexpr float SPLITS_GAP = 16.0f;     // between the victory card and its splits table
constexpr float SPLITS_WIDTH = 330.0f;
constexpr float MARGIN = 16.0f;   // the least distance of a line from the window's edge
constexpr float COLUMN_X = 455.0f;  // the objective's column, from the right edge
// Every line has a dark band behind it and a 1-pixel shadow under it, dark
// enough to read over the moon, the heart, cyan light and the foundry's orange.
constexpr glm::vec4 TEXT_SHADOW{0.0f, 0.008f, 0.012f, 0.8f};
constexpr glm::vec4 TEXT_BAND{0.0f, 0.008f, 0.012f, 0.55f};
constexpr float BAND_PAD = 3.0f;  // the band's reach past the line, in ui_scale units
constexpr glm::vec4 CROSSHAIR_OUTLINE{0.0f, 0.008f, 0.012f, 0.75f};

// Two of the rules' texts the display holds back when they say more than
// happened.
constexpr std::string_view CHAIN_BROKEN = "CHAIN BROKEN";
constexpr std::string_view OUT_OF_REACH = "GET CLOSER TO METAL";

constexpr std::array<std::string_view, 4> WEAK_POINT_NAMES{"LEG DRIVE", "CANNON", "HEART",
                                                           "GRAVITY NODE"};

// The port's machinery, labelled when on screen; the hatch rides the giant.
struct Machinery {
    std::string_view label;
    glm::vec3 point;
};

// The crosshair, in pixels at HUD scale 1 around the cursor: (dx, dy, width,
// height).
constexpr std::array<std::array<float, 4>, 4> CROSSHAIR{{
    {-12.0f, 0.0f, 7.0f, 1.0f},
    {5.0f, 0.0f, 7.0f, 1.0f},
    {0.0f, -12.0f, 1.0f, 7.0f},
    {0.0f, 5.0f, 1.0f, 7.0f},
}};

std::string_view objective(const game::Game& game) {
    if (game.on_port() && !game.giant.heart_free) return "BOARD THE GIANT - OPEN SERVICE HATCH [C]";
    if (game.player.carrying_heart) return "REACH THE CYAN EXTRACTION BEACON";
    if (game.giant.heart_free) return "LIFT THE HEART WITH YOUR MAGNET";
    if (game.open()) return "BREAK THE EXPOSED HEART CASING";
    if (game.info().both_nodes) return "BREAK BOTH ARMOR NODES TO EXPOSE THE HEART";
    return "BREAK THE LEG OR TEAR OFF THE CANNON";
}

std::string_view harbor_hint(const game::Game& game) {
    constexpr std::string_view SHIELDED = "GRAVITY NODE SHIELDED / G - MAGNET ANCHOR";
    if (game.giant.hp[game::GRAVITY_NODE] <= 0.0f) return "GRAVITY OFFLINE - HATCH UNLOCKED";
    switch (game::harbor_phase(game)) {
        case game::HarborPhase::Surge: return "GRAVITY CHARGING - HOLD G AT ANCHOR";
        case game::HarborPhase::Rising: return "HARBOR RISING - RIDE THE BLUE QUAY";
        case game::HarborPhase::Exposed: return "NODE EXPOSED - CHARGED SALVAGE X1.65";
        case game::HarborPhase::Slam: return "SLAM INCOMING - HOLD G OR LEAVE BLUE LANE";
        case game::HarborPhase::Idle: break;
    }
    return SHIELDED;
}

std::string_view held_name(const game::Prop& prop) {
    if (prop.charged) return "CHARGED SALVAGE / DAMAGE X1.65";
    switch (prop.kind) {
        case game::PropKind::Scrap: return "SCRAP / FAST";
        case game::PropKind::Plate: return "ARMOR PLATE / HEAVY";
        case game::PropKind::Shell: return "LIVE SHELL / OVERHEATING";
        case game::PropKind::Heart: return "HEART / DELIVER TO BEACON";
    }
    return "SCRAP / FAST";
}

// The key words the HUD's texts use, and the name each one stands for.
std::optional<std::string_view> key_name(std::string_view word, const Prompts& p) {
    struct Word {
        std::string_view word;
        const std::string Prompts::*name;
    };
    static constexpr std::array<Word, 15> WORDS{{
        {"WASD", &Prompts::move},    {"MOUSE", &Prompts::look},   {"SHIFT", &Prompts::sprint},
        {"SPACE", &Prompts::jump},   {"E", &Prompts::dash},       {"C", &Prompts::use},
        {"G", &Prompts::anchor},     {"P", &Prompts::pause},      {"R", &Prompts::restart},
        {"ENTER", &Prompts::start},  {"LMB", &Prompts::lift},     {"RMB", &Prompts::drop},
        {"ESC", &Prompts::back},     {"O", &Prompts::options},    {"V", &Prompts::watch},
    }};
    for (const Word& w : WORDS) {
        if (w.name && w.word == word) return std::string_view(p.*w.name);
    }
    if (word.size() == 1 && word[0] >= '1' && game::level_in_range(static_cast<std::size_t>(word[0] - '1'))) {
        return std::string_view(p.levels[static_cast<std::size_t>(word[0] - '1')]);
    }
    return std::nullopt;
}

bool word_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The guidance shows at most this many lines at once.
constexpr std::size_t MAX_GUIDANCE_LINES = 2;

// A replay's own keys, for its bottom bar.
constexpr std::string_view REPLAY_KEYS = "SPACE PAUSE  LEFT / RIGHT SLOWER / FASTER  R START OVER";
constexpr std::string_view REPLAY_QUIT = "ESC QUIT";
constexpr std::string_view REPLAY_BACK = "ESC / V BACK TO THE CARD";

// The card, in ui_scale units: the room kept above it for a note on its top
// edge, the room under its last line, the width its heading leaves for the
// options entry, the records line's height under it, and how far the room
// between its lines may shrink to fit the window.
constexpr float CARD_NOTE_ROOM = 30.0f;
constexpr float CARD_BOTTOM_ROOM = 42.4f;
constexpr float OPTIONS_ENTRY_ROOM = 180.0f;
constexpr float RECORDS_HEIGHT = 22.0f;
constexpr float CARD_MIN_SQUEEZE = 0.2f;
constexpr float TABLE_MIN_SQUEEZE = 0.4f;  // the splits table's rows, likewise
constexpr float TABLE_FIT_SQUEEZE = 0.7f;  // ... but only as a last resort past this
constexpr float BAR_CLEAR = 6.0f;    // the least room between a card and the controls bar
constexpr float RECAP_LINE = 22.0f;  // the defeat card's recap: its line step and the gap above it
constexpr float RECAP_GAP = 6.0f;

// Where the card and the splits table beside it stand: centred together,
// the card narrower where both would not fit the window, its top at the same
// place whatever it says.
struct CardFrame {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float table_x = 0.0f;
    bool table_below = false;  // no room beside: the table stands under the card
};
CardFrame card_frame(float w, float h, float u, bool table) {
    const float margin = 16.0f * u;
    const float room = w - 2.0f * margin;
    const float beside = (SPLITS_GAP + SPLITS_WIDTH) * u;
    CardFrame f;
    f.table_below = table && (CARD_WIDTH * u + beside > room);
    const float aside = table && !f.table_below ? beside : 0.0f;
    f.width = std::min(CARD_WIDTH * u, room);
    f.x = (w - f.width - aside) / 2.0f;
    f.y = std::max(0.58f * h - 150.0f * u, margin + CARD_NOTE_ROOM * u);
    f.table_x = f.table_below ? f.x : f.x + f.width + SPLITS_GAP * u;
    return f;
}
// The "O OPTIONS" entry, at the card's top right beside the heading.
constexpr float ENTRY_BOTTOM = 44.0f;  // its bottom edge under the card's top
Area entry_of(const CardFrame& f, float u) {
    return Area{f.x + f.width - 200.0f * u, f.y + 20.0f * u, 170.0f * u, (ENTRY_BOTTOM - 20.0f) * u};
}

// The options panel, in ui_scale units: its widest and narrowest widths, its
// distance from the window's and the status panel's edges, and the heights of
// its heading and help line around the rows.
constexpr float OPTIONS_WIDTH = 820.0f;
constexpr float OPTIONS_MIN_WIDTH = 560.0f;
constexpr float OPTIONS_MARGIN = 16.0f;
constexpr float OPTIONS_HEAD = 70.0f;
constexpr float OPTIONS_FOOT = 60.0f;
constexpr glm::vec4 OPTIONS_BACK{0.012f, 0.025f, 0.035f, 0.96f};
constexpr glm::vec4 OPTIONS_SELECTED{0.06f, 0.16f, 0.2f, 0.95f};

// A band across a card left open for the crosshair, in pixels.
struct Gap {
    float top = 0.0f;
    float bottom = 0.0f;  // == top: none
    bool meets(float y0, float y1) const { return bottom > top && y0 < bottom && top < y1; }
    float height() const { return bottom - top; }
};

// The display of one frame: the target list, the frame's camera and sizes.
struct Hud {
    Scene& scene;
    const game::Game& game;
    const Camera& camera;
    float w;
    float h;
    float u;
    float scale;  // the player's HUD scale, 1..2
    const Prompts& prompts;
    std::vector<LineBox>* record = nullptr;  // every line drawn, for the layout's checks
    Area* entry_out = nullptr;               // where the card's options entry was drawn
    std::vector<Area>* panels_out = nullptr;  // every panel drawn behind a card or the options
    bool on_card = false;                    // lines drawn now belong to a card or panel

    // A text of the game's with its key words naming the player's controls.
    std::string keys(std::string_view s) const { return name_keys(s, prompts); }

    // Screen rectangles the world labels must not cover: the panels and fixed
    // lines first, then each label as it is placed.
    struct Box {
        float x0, y0, x1, y1;
    };
    std::vector<Box> taken;
    // Where no world label shows at all: the card drawn over the scene (a
    // label under it would show through), or the whole screen under the
    // options. A label that could only go there, or over a panel or a fixed
    // line, is not drawn.
    std::vector<Box> no_labels;

    // One line on its dark band, with its shadow one pixel down and to the right.
    void text(std::string_view s, glm::vec4 color, float x, float y, float size) {
        if (s.empty()) return;
        const float pad = std::max(std::round(BAND_PAD * u), 1.0f);
        glm::vec4 band = TEXT_BAND;
        band.a *= color.a;
        rect(std::round(x) - pad, std::round(y) - pad, text_width(s, size) + 2.0f * pad + 1.0f,
             7.0f * size + 2.0f * pad + 1.0f, band);
        glm::vec4 shadow = TEXT_SHADOW;
        shadow.a *= color.a;
        scene.text(s, shadow, x + 1.0f, y + 1.0f, size, w, h);
        scene.text(s, color, x, y, size, w, h);
        if (record) record->push_back({x, y, x + text_width(s, size), y + 7.0f * size, on_card, std::string(s)});
    }
    // The most characters of size `size` that fit in `width` (at least one).
    static std::size_t fitting(float width, float size) {
        const float n = std::floor(width / (6.0f * size));
        return n >= 1.0f ? static_cast<std::size_t>(n) : 1;
    }
    // A text that runs past `width` broken into lines at its spaces.
    static std::vector<std::string> wrapped(std::string_view s, float width, float size) {
        return wrap_text(s, fitting(width, size));
    }
    static float line_step(float size) { return 9.0f * size; }
    static float block_height(std::size_t lines, float size) {
        return lines == 0 ? 0.0f : line_step(size) * static_cast<float>(lines - 1) + 7.0f * size;
    }
    // Lines one under the other from (x, y); returns the block's height.
    float text_lines(const std::vector<std::string>& lines, glm::vec4 color, float x, float y, float size) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            text(lines[i], color, x, y + line_step(size) * static_cast<float>(i), size);
        }
        return block_height(lines.size(), size);
    }
    static float text_width(std::string_view s, float size) {
        return 6.0f * size * static_cast<float>(code_point_count(s));
    }
    void take(float x, float y, float rw, float rh) { taken.push_back({x, y, x + rw, y + rh}); }
    void take_text(std::string_view s, float x, float y, float size) {
        take(x, y, text_width(s, size), 7.0f * size);
    }
    // Where a label of size rw x rh wanted at (x, y) goes: the nearest
    // height, straight above or below, at which it covers nothing already
    // taken (just past some box's edge, or where it was), on screen if it can
    // be; then it is taken too. A label with no free place stays put.
    glm::vec2 place(float x, float y, float rw, float rh) {
        const float gap = 2.0f * u;
        auto free_at = [&](float top) {
            for (const Box& b : taken) {
                if (x < b.x1 && b.x0 < x + rw && top < b.y1 && b.y0 < top + rh) return false;
            }
            return true;
        };
        float best = y;
        if (!free_at(y)) {
            float best_move = std::numeric_limits<float>::infinity();
            for (const Box& b : taken) {
                for (float top : {b.y1 + gap, b.y0 - gap - rh}) {
                    float move = std::fabs(top - y);
                    if (!(move < best_move) || top < 0.0f || top + rh > h || !free_at(top)) continue;
                    best = top;
                    best_move = move;
                }
            }
        }
        take(x, best, rw, rh);
        return {x, best};
    }
    // Where a world label of size rw x rh wanted at (x, y) goes (`place`),
    // or nothing when even there it would cover what is on screen or a card.
    std::optional<glm::vec2> place_label(float x, float y, float rw, float rh) {
        const glm::vec2 at = place(x, y, rw, rh);
        const Box mine = taken.back();
        auto meets = [&](const Box& b) { return mine.x0 < b.x1 && b.x0 < mine.x1 && mine.y0 < b.y1 && b.y0 < mine.y1; };
        bool covers = std::any_of(no_labels.begin(), no_labels.end(), meets);
        for (std::size_t i = 0; i + 1 < taken.size() && !covers; ++i) covers = meets(taken[i]);
        if (!covers) return at;
        taken.pop_back();
        return std::nullopt;
    }
    // A world label's line, nudged clear of what is already on screen and
    // kept inside the window's margins.
    void label(std::string_view s, glm::vec4 color, float x, float y, float size) {
        const std::optional<glm::vec2> at =
            place_label(inside(x, text_width(s, size)), y, text_width(s, size), 7.0f * size);
        if (at) text(s, color, at->x, at->y, size);
    }
    // x moved so that a line of width rw starting there stays inside the margins.
    float inside(float x, float rw) const {
        const float lo = MARGIN * u;
        const float hi = w - MARGIN * u - rw;
        return hi >= lo ? std::clamp(x, lo, hi) : lo;
    }
    // The nearest height from y, going down or up, where a box of rw x rh
    // covers nothing taken (each taken box it meets pushes it past that box).
    float free_from(float x, float y, float rw, float rh, bool down) const {
        const float gap = 2.0f * u;
        for (bool moved = true; moved;) {
            moved = false;
            for (const Box& b : taken) {
                if (x < b.x1 && b.x0 < x + rw && y < b.y1 && b.y0 < y + rh) {
                    y = down ? b.y1 + gap : b.y0 - gap - rh;
                    moved = true;
                }
            }
        }
        return y;
    }
    float free_below(float x, float y, float rw, float rh) const { return free_from(x, y, rw, rh, true); }
    float free_above(float x, float y, float rw, float rh) const { return free_from(x, y, rw, rh, false); }
    // Once the run is won or lost, the fight's guidance no longer applies.
    bool fight_over() const {
        return game.run.phase == game::Phase::Won || game.run.phase == game::Phase::Lost;
    }
    void rect(float x, float y, float rw, float rh, glm::vec4 color) {
        scene.ui_rect(x, y, rw, rh, color, w, h);
        if (on_card && panels_out) panels_out->push_back(Area{x, y, rw, rh});
    }
    // A bar filled to `filled` of its `full` width; a value outside the bar
    // (or not a number) is drawn empty or full rather than off the panel.
    void bar(float x, float y, float filled, float full, float rh, glm::vec4 color) {
        float width = filled;
        if (!(width >= 0.0f)) width = 0.0f;
        if (width > full) width = full;
        rect(x, y, width, rh, color);
    }
    // Pixel position of a world point, or nothing when it lies behind the eye
    // (where the projection would mirror it or run to infinity).
    std::optional<glm::vec2> project(glm::vec3 p) const {
        glm::vec4 clip = camera.vp() * glm::vec4(p, 1.0f);
        if (!(clip.w > 0.0f)) return std::nullopt;
        glm::vec2 s = camera.screen(p, w, h);
        if (!std::isfinite(s.x) || !std::isfinite(s.y)) return std::nullopt;
        return s;
    }
    // Pixel position of a world label: its anchor must be on screen.
    std::optional<glm::vec2> label_at(glm::vec3 anchor, glm::vec3 raise) const {
        if (!camera.visible(anchor)) return std::nullopt;
        return project(anchor + raise);
    }

    void add_status_panel() {
        rect(22.0f * u, 22.0f * u, 340.0f * u, 112.0f * u, PANEL);
        text("OSSUVANE", HUD_WHITE, 36.0f * u, 34.0f * u, 2.4f * u);
        text(game.info().title, HUD_CYAN, 36.0f * u, 60.0f * u, 1.3f * u);
        rect(36.0f * u, 82.0f * u, 230.0f * u, 7.0f * u, BAR_BACK);
        glm::vec4 c = game.player.health > 30.0f ? HUD_CYAN : HEALTH_LOW;
        bar(36.0f * u, 82.0f * u, 230.0f * u * game.player.health / 100.0f, 230.0f * u, 7.0f * u, c);
        text(health_text(game), HUD_WHITE, 280.0f * u, 80.0f * u, 1.5f * u);
    }

    // ---- the frame's fixed lines, laid out before anything is drawn --------
    //
    // The guidance (the objective, the harbour's hint, the port's route hint
    // and the rules' message) shows at most two lines at once, the most
    // pressing first. The objective, the latest split, the boat's timer and
    // the harbour's hint stack in a column at the top right, clear of the
    // status panel; the held item, the route hint and the message stack
    // above the controls bar. A line too long for its room wraps at its
    // spaces, so every line stays whole inside the window at any scale.
    struct Block {
        std::vector<std::string> lines;
        float x = 0.0f;
        float y = 0.0f;
        float size = 0.0f;
        bool shown() const { return !lines.empty(); }
        float width() const {
            float widest = 0.0f;
            for (const std::string& l : lines) widest = std::max(widest, text_width(l, size));
            return widest;
        }
        float height() const { return block_height(lines.size(), size); }
    };
    struct Plan {
        Block objective;
        Block split;
        Block escape;
        Block harbor;
        Block bar[2];
        Block dash;
        float bar_top = 0.0f;
        Block held;
        float throw_y = 0.0f;
        Block route;
        Block message;
    } plan;

    // The guidance to show: the two most pressing of those that apply.
    struct Chosen {
        bool objective = false, harbor = false, route = false, message = false;
    };
    Chosen choose_guidance() const {
        struct Candidate {
            int priority;
            bool Chosen::*flag;
        };
        std::vector<Candidate> c;
        const bool fighting = !fight_over();
        // The harbour's phase (the port's clock), then what just happened,
        // then the goal, then the port's next step.
        if (message_shown()) c.push_back({1, &Chosen::message});
        if (fighting) c.push_back({2, &Chosen::objective});
        if (fighting && game.on_port()) {
            c.push_back({0, &Chosen::harbor});
            if (!game.port_hint().empty()) c.push_back({3, &Chosen::route});
        }
        std::stable_sort(c.begin(), c.end(), [](const Candidate& a, const Candidate& b) { return a.priority < b.priority; });
        Chosen chosen;
        for (std::size_t i = 0; i < c.size() && i < MAX_GUIDANCE_LINES; ++i) chosen.*(c[i].flag) = true;
        return chosen;
    }
    bool message_shown() const {
        if (game.run.phase != game::Phase::Fight || !(game.display.message_time > 0.0f)) return false;
        // Said on every press of the magnet that finds nothing, also while
        // the magnet already holds something.
        return !(game.player.held && game.display.message.starts_with(OUT_OF_REACH));
    }

    Block block(std::string_view s, float x, float y, float width, float size) const {
        return Block{wrapped(s, width, size), x, y, size};
    }
    void take_block(const Block& b) {
        if (b.shown()) take(b.x, b.y, b.width(), b.height());
    }

    void lay_out(const RaceView& race, const Overlay* overlay) {
        const Chosen chosen = choose_guidance();
        take(22.0f * u, 22.0f * u, (PANEL_RIGHT - 22.0f) * u, (PANEL_BOTTOM - 22.0f) * u);

        // The column at the top right: beside the status panel, or under it
        // on a window too narrow for both.
        float cx = std::max(w - COLUMN_X * u, (PANEL_RIGHT + MARGIN) * u);
        float cy = 32.0f * u;
        if (w - MARGIN * u - cx < 160.0f * u) {
            cx = MARGIN * u;
            cy = (PANEL_BOTTOM + MARGIN) * u;
        }
        const float cw = w - MARGIN * u - cx;
        const float gap = 8.0f * u;
        auto stack = [&](std::string_view s, float size) {
            Block b = block(s, cx, cy, cw, size);
            cy += b.height() + gap;
            take_block(b);
            return b;
        };
        if (chosen.objective) plan.objective = stack(keys(objective(game)), 1.55f * u);
        if (const std::optional<std::string> split = split_line(race)) {
            // Room for the difference after it, on the same line.
            plan.split = stack(*split + " +00.00", 1.4f * u);
            std::string& last = plan.split.lines.back();
            last.erase(last.rfind(' ') == std::string::npos ? 0 : last.rfind(' '));
            if (last.empty()) plan.split.lines.pop_back();
        }
        if (game.on_port() && !fight_over() && game.port.heart_at) plan.escape = stack(escape_text(game), 1.6f * u);
        if (chosen.harbor) plan.harbor = stack(keys(harbor_hint(game)), 1.25f * u);

        // The controls bar: its lines wrap short of the dash's state on the right.
        const bool replay = overlay && !overlay->replay_label.empty();
        const std::string first = replay ? std::string(REPLAY_KEYS) : keys("WASD MOVE  MOUSE LOOK  HOLD LMB LIFT / RELEASE THROW");
        const std::string second = replay ? std::string(overlay->replay_returns_to_card ? REPLAY_BACK : REPLAY_QUIT)
                                          : keys("SPACE JUMP  E DASH  SHIFT SPRINT  RMB DROP  ESC / P PAUSE  R RESTART");
        const std::string dash = replay ? std::string() : std::string(game.player.dash_cooldown <= 0.0f ? "DASH READY" : "DASH CHARGING");
        const float dash_width = text_width("DASH CHARGING", 1.3f * u);
        const float bar_width = w - 24.0f * u - (replay ? 24.0f * u : dash_width + 48.0f * u);
        plan.bar[0] = block(first, 24.0f * u, 0.0f, bar_width, 1.55f * u);
        plan.bar[1] = block(second, 24.0f * u, 0.0f, bar_width, 1.2f * u);
        const float bar_height = std::max(70.0f * u, 24.0f * u + plan.bar[0].height() + 12.0f * u +
                                                         plan.bar[1].height() + 15.0f * u);
        plan.bar_top = h - bar_height;
        plan.bar[0].y = plan.bar_top + 24.0f * u;
        plan.bar[1].y = plan.bar[0].y + plan.bar[0].height() + 12.0f * u;
        if (!dash.empty()) {
            plan.dash = Block{{dash}, w - 24.0f * u - dash_width, h - 24.0f * u, 1.3f * u};
        }
        take(0.0f, plan.bar_top, w, bar_height);

        // Above the bar, from the bottom up: the throw's charge, the held
        // item's name, the route hint; the message in the middle.
        float by = plan.bar_top - 13.0f * u;
        const float bw = w - 48.0f * u;
        if (game.player.held && !fight_over()) {
            plan.throw_y = by - 4.0f * u;
            take(24.0f * u, plan.throw_y, 200.0f * u, 4.0f * u);
            Block held = block(held_name(game.objects.props.at(*game.player.held)), 24.0f * u, 0.0f, bw, 1.7f * u);
            held.y = plan.throw_y - 8.0f * u - held.height();
            by = held.y;
            take_block(held);
            plan.held = held;
        }
        if (chosen.route) {
            Block route = block(keys(game.port_hint()), 24.0f * u, 0.0f, bw, 1.35f * u);
            route.y = free_above(route.x, by - 8.0f * u - route.height(), route.width(), route.height());
            take_block(route);
            plan.route = route;
        }
        if (chosen.message) {
            const std::string message = keys(game.display.message);
            Block m = block(message, 0.0f, 0.0f, w - 2.0f * MARGIN * u, 1.4f * u);
            m.x = std::round((w - m.width()) / 2.0f);
            m.y = free_above(m.x, h - 140.0f * u - std::max(0.0f, m.height() - 7.0f * 1.4f * u), m.width(), m.height());
            take_block(m);
            plan.message = m;
        }
        if (game.giant.heart_free && !fight_over()) {
            glm::vec2 tag = beacon_tag_at();
            take_text(beacon_text(game), tag.x, tag.y, 1.5f * u);
        }
    }

    void draw_block(const Block& b, glm::vec4 color) {
        if (b.shown()) text_lines(b.lines, color, b.x, b.y, b.size);
    }

    void add_objective() { draw_block(plan.objective, HUD_ORANGE); }

    void add_weak_point_labels() {
        if (fight_over()) return;
        std::size_t count = game.on_port() ? 4 : 3;
        for (std::size_t i = 0; i < count; ++i) {
            float hp = i < 3 ? game.giant.hp[i] : game.giant.hp[game::GRAVITY_NODE];
            float max = i < 3 ? game.info().node_hp[i] : game::GRAVITY_NODE_HP;
            if (!(hp > 0.0f)) continue;
            auto at = label_at(game.weak_point(i), glm::vec3(0.0f, 2.1f, 0.0f));
            if (!at) continue;
            glm::vec4 c = HUD_ORANGE;
            if (game.player.target && *game.player.target == i) {
                c = HUD_WHITE;  // the aim assist has locked this point
            } else if (i == game::CORE && !game.open()) {
                c = HEART_ARMORED;
            }
            // The name and its bar move together when nudged.
            const float name_width = text_width(WEAK_POINT_NAMES[i], 1.1f * u);
            const std::optional<glm::vec2> p = place_label(at->x - 35.0f * u, at->y - 13.0f * u,
                                                           std::max(name_width, 67.0f * u), 17.0f * u);
            if (!p) continue;
            float sx = p->x + 35.0f * u;
            float sy = p->y + 13.0f * u;
            text(WEAK_POINT_NAMES[i], c, sx - 35.0f * u, sy - 13.0f * u, 1.1f * u);
            rect(sx - 32.0f * u, sy, 64.0f * u, 4.0f * u, LABEL_BAR_BACK);
            bar(sx - 32.0f * u, sy, 64.0f * u * hp / max, 64.0f * u, 4.0f * u, c);
        }
    }

    void add_score() {
        text(score_text(game), HUD_WHITE, 36.0f * u, 105.0f * u, 1.5f * u);
        bar(36.0f * u, 124.0f * u, 230.0f * u * game.score.chain_time / game::CHAIN_WINDOW, 230.0f * u,
            3.0f * u, HUD_ORANGE);
    }

    void add_port_guidance() {
        if (fight_over()) return;
        draw_block(plan.harbor, HUD_CYAN);
        float lift = game.harbor_lift();
        for (std::size_t i = 0; i < game.port_info().anchors.size(); ++i) {
            glm::vec3 a = game::anchor_point(game, i, lift);
            if (!(game::distance(a, game.player.pos) < ANCHOR_LABEL_RANGE)) continue;
            auto at = label_at(a, glm::vec3(0.0f, 1.0f, 0.0f));
            if (at) label(keys("G - ANCHOR"), HUD_CYAN, at->x - 25.0f * u, at->y, 1.15f * u);
        }
        draw_block(plan.route, HUD_CYAN);
        draw_block(plan.escape, HUD_ORANGE);
        const game::PortInfo& port = game.port_info();
        const std::array<Machinery, 4> machinery{{{"CRANE [C]", port.crane.lever},
                                                 {"PLATE BRIDGE [RMB]", port.sockets.east},
                                                 {"CANAL BRIDGE [RMB]", port.sockets.canal},
                                                 {"SERVICE HATCH [C]", game.hatch()}}};
        for (const Machinery& m : machinery) {
            auto at = label_at(m.point, glm::vec3(0.0f, 1.5f, 0.0f));
            if (at) label(keys(m.label), HUD_CYAN, at->x - 50.0f * u, at->y, 1.1f * u);
        }
    }

    void add_banner(const HudMemory* memory) {
        if (game.run.phase != game::Phase::Fight || !(game.display.banner_time > 0.0f)) return;
        if (game.display.banner == CHAIN_BROKEN &&
            (memory ? memory->chain_banner_hidden() : game.score.max_chain == 0)) {
            return;
        }
        const std::string banner = keys(game.display.banner);
        Block b = block(banner, 0.0f, 0.0f, w - 2.0f * MARGIN * u, 2.0f * u);
        b.x = w / 2.0f - b.width() / 2.0f;
        const glm::vec2 at = place(b.x, 0.38f * h, b.width(), b.height());
        b.y = at.y;
        draw_block(b, HUD_ORANGE);
    }

    // The compass tag's top-left: it slides toward the beacon's side of the
    // screen and drops below the status panel where it would run into it.
    glm::vec2 beacon_tag_at() const {
        const glm::vec3 beacon = game.info().beacon;
        glm::vec3 ground(beacon.x, 0.0f, beacon.z);
        glm::vec3 b = game::unit_or_zero(ground - game.player.pos);
        glm::vec3 view = camera.look_at - camera.eye;
        glm::vec3 f = game::unit_or_zero(glm::vec3(view.x, 0.0f, view.z));
        if (f == glm::vec3(0.0f)) f = glm::vec3(0.0f, 0.0f, -1.0f);
        glm::vec3 r(-f.z, 0.0f, f.x);  // the camera's horizontal right
        // The compass tag slides toward the beacon's side of the screen; on a
        // drawable too narrow for its margins it stays in the middle.
        float x = w / 2.0f + 0.4f * w * glm::dot(r, b);
        float lo = 80.0f * u;
        float hi = w - 80.0f * u;
        x = lo <= hi ? std::clamp(x, lo, hi) : w / 2.0f;
        const float tag_width = text_width(beacon_text(game), 1.5f * u);
        const float left = inside(x - 40.0f * u, tag_width);
        float y = 125.0f * u;
        if (left < PANEL_RIGHT * u) y = PANEL_BOTTOM * u + 6.0f * u;
        return {left, free_below(left, y, tag_width, 7.0f * 1.5f * u)};
    }

    void add_beacon_guidance() {
        if (!game.giant.heart_free || fight_over()) return;
        const glm::vec3 beacon = game.info().beacon;
        glm::vec2 tag = beacon_tag_at();
        text(beacon_text(game), HUD_CYAN, tag.x, tag.y, 1.5f * u);
        glm::vec3 mark(beacon.x, 2.0f, beacon.z);
        if (camera.visible(mark)) {
            if (auto at = project(mark)) label("EXTRACT", HUD_CYAN, at->x - 30.0f * u, at->y, 1.5f * u);
        }
    }

    // The bottom bar: the game's keys, or a replay's own (which are fixed)
    // with the replay's label at the top.
    void add_controls_bar(const Overlay* overlay) {
        rect(0.0f, plan.bar_top, w, h - plan.bar_top, CONTROLS_BACK);
        draw_block(plan.bar[0], HUD_WHITE);
        draw_block(plan.bar[1], CONTROLS_DIM);
        draw_block(plan.dash, HUD_CYAN);
        if (!overlay || overlay->replay_label.empty()) return;
        const std::string_view label = overlay->replay_label;
        const float size = 2.0f * u;
        const float x = std::round((w - text_width(label, size)) / 2.0f);
        const float y = std::round(12.0f * u);
        rect(x - 10.0f * u, y - 7.0f * u, text_width(label, size) + 20.0f * u, 7.0f * size + 14.0f * u, CARD_BACK);
        text(label, HUD_WHITE, x, y, size);
    }

    void add_held_item() {
        if (!plan.held.shown()) return;
        draw_block(plan.held, HUD_ORANGE);
        bar(24.0f * u, plan.throw_y, 200.0f * u * game.player.hold_time / game::FULL_HOLD, 200.0f * u, 4.0f * u, HUD_CYAN);
    }

    void add_message() { draw_block(plan.message, HUD_ORANGE); }

    // The sounds shown: captions stacked at the right under the top column,
    // each fading with its sound, and a marker around the crosshair toward
    // each sound that has a place.
    void add_cues(const std::vector<Cue>& cues, float cx, float cy) {
        if (game.run.phase != game::Phase::Fight) return;
        const float size = 1.4f * u;
        float y = 0.42f * h;
        for (auto it = cues.rbegin(); it != cues.rend(); ++it) {
            const Cue& cue = *it;
            const float fade = 0.35f + 0.65f * std::clamp(cue.left, 0.0f, 1.0f);
            const std::string caption = cue_caption(cue);
            Block b = block(caption, 0.0f, 0.0f, w - 2.0f * MARGIN * u, size);
            b.x = w - MARGIN * u - b.width();
            b.y = free_below(b.x, y, b.width(), b.height());
            if (b.y + b.height() > plan.bar_top) break;
            take_block(b);
            glm::vec4 c = HUD_WHITE;
            c.a = fade;
            draw_block(b, c);
            y = b.y + b.height() + 4.0f * u;
            if (!cue.directed) continue;
            const float r = 46.0f * u;
            const float mx = std::round(cx + std::sin(cue.bearing) * r);
            const float my = std::round(cy - std::cos(cue.bearing) * r);
            const float side = std::max(std::round(8.0f * u), 3.0f);
            glm::vec4 m = HUD_ORANGE;
            m.a = fade;
            glm::vec4 outline = CROSSHAIR_OUTLINE;
            outline.a *= fade;
            rect(mx - side / 2.0f - 1.0f, my - side / 2.0f - 1.0f, side + 2.0f, side + 2.0f, outline);
            rect(mx - side / 2.0f, my - side / 2.0f, side, side, m);
        }
    }

    void add_lift_marker(float cursor_x, float cursor_y) {
        if (game.run.phase != game::Phase::Fight || game.player.held) return;
        Aim a = camera.aim(game, cursor_x, cursor_y, w, h);
        std::optional<std::size_t> i = game.candidate(a.point);
        if (!i) return;
        // The candidate may lie off screen, but never behind the eye.
        auto at = project(game.objects.props.at(*i).pos);
        if (!at) return;
        float sx = at->x;
        float sy = at->y;
        rect(sx - 18.0f * u, sy - 12.0f * u, 2.0f * u, 24.0f * u, HUD_CYAN);
        rect(sx + 18.0f * u, sy - 12.0f * u, 2.0f * u, 24.0f * u, HUD_CYAN);
        text("LIFT", HUD_CYAN, sx - 12.0f * u, sy - 26.0f * u, 1.2f * u);
    }

    // Four bars on whole pixels at the HUD scale, each inside a 1-pixel dark
    // outline drawn first.
    void add_crosshair(float cx, float cy) {
        glm::vec4 c = game.player.target ? HUD_ORANGE : HUD_CYAN;
        std::array<std::array<float, 4>, 4> bars;
        for (std::size_t i = 0; i < bars.size(); ++i) {
            const auto& r = CROSSHAIR[i];
            bars[i] = {std::round(cx + r[0] * u), std::round(cy + r[1] * u),
                       std::max(std::round(r[2] * u), 1.0f), std::max(std::round(r[3] * u), 1.0f)};
        }
        for (const auto& b : bars) rect(b[0] - 1.0f, b[1] - 1.0f, b[2] + 2.0f, b[3] + 2.0f, CROSSHAIR_OUTLINE);
        for (const auto& b : bars) rect(b[0], b[1], b[2], b[3], c);
    }

    // The splits table stands beside the victory card; the two are centred together.
    static bool has_splits_table(const game::Game& game, bool paused, const RaceView& race) {
        return card_has_splits_table(game, paused, race);
    }

    // The card's lines from the top, each with the room above it (in
    // ui_scale units) when there is room to spare; the last entry is the
    // room under the last line.
    struct CardLine {
        std::string text;
        glm::vec4 color;
        float size;  // in ui_scale units
        float above;
    };

    std::vector<CardLine> card_lines(bool paused, const RaceView& race, const Overlay* overlay) const {
        using game::Phase;
        const Phase phase = game.run.phase;
        const bool port = game.on_port();
        std::string_view heading = paused                 ? "PAUSED"
                                   : phase == Phase::Won   ? "HEART SECURED"
                                   : phase == Phase::Title ? "STEAL THE HEART OF A GIANT"
                                                           : "SALVAGE MACHINE LOST";
        std::string_view sub = paused                 ? "P TO RESUME"
                               : phase == Phase::Won   ? "THE COLOSSARD FALLS SILENT."
                               : phase == Phase::Title ? game.info().briefing
                                                       : "SPACE TO JUMP WAVES. E TO DASH. PLATES BLOCK SHOTS.";
        std::string_view tip = port                    ? "G HOLD ANCHOR / C USE / RMB PLACE BRIDGE"
                               : phase == Phase::Title ? "LOOK AT METAL AND HOLD LMB - AIM AT A GOLDEN JOINT"
                                                       : "TAP LMB JUST BEFORE IMPACT FOR A PERFECT CATCH";
        std::string_view action = paused               ? "P RESUME / R RESTART"
                                  : phase == Phase::Won ? "ENTER NEXT LEVEL / R RETRY"
                                                        : "ENTER / R TO BEGIN";
        const bool watch = race.can_watch && !paused && (phase == Phase::Won || phase == Phase::Lost);
        std::string actions = keys(watch ? std::string(action) + " / V WATCH" : std::string(action));
        const bool board = overlay && !overlay->leaderboard.empty() && !paused &&
                           (phase == Phase::Title || phase == Phase::Won);
        if (board) actions += " / " + std::string(overlay->leaderboard);
        return {
            {std::string(heading), HUD_WHITE, 2.6f, 28.0f},
            {keys(sub), HUD_CYAN, 1.6f, 23.8f},
            {keys(tip), HUD_WHITE, 1.5f, 30.8f},
            {result_text(game), HUD_WHITE, 1.5f, 23.5f},
            {stats_text(game), HUD_ORANGE, 1.4f, 21.5f},
            {keys(level_keys_text()), HUD_CYAN, 1.5f, 23.2f},
            {actions, HUD_ORANGE, 1.8f, 23.5f},
        };
    }

    // The card's lines wrapped to its width (the heading short of the
    // options entry beside it) and spaced to fit above `bottom`: the room
    // between lines shrinks before anything would leave its room. Lines that
    // would fall in `gap` (the crosshair's band, on a pause card split around
    // it) move below it, and those after them too.
    struct CardText {
        std::vector<Block> blocks;
        float height = 0.0f;
    };
    CardText lay_out_card(const std::vector<CardLine>& lines, const CardFrame& f, float bottom,
                          float most_squeeze = 1.0f, Gap gap = {}) const {
        CardText t;
        float text_height = 0.0f;
        float room = CARD_BOTTOM_ROOM;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const float inner = f.width - 60.0f * u - (i == 0 ? OPTIONS_ENTRY_ROOM * u : 0.0f);
            t.blocks.push_back(block(lines[i].text, f.x + 30.0f * u, 0.0f, inner, lines[i].size * u));
            text_height += t.blocks.back().height();
            room += lines[i].above;
        }
        const float pad = std::max(std::round(BAND_PAD * u), 1.0f);
        auto place = [&](float squeeze) {
            float y = f.y;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                y += lines[i].above * u * squeeze;
                // The lines under the heading stay clear of the options entry beside it.
                if (i == 1) y = std::max(y, f.y + ENTRY_BOTTOM * u + pad + 1.0f);
                if (gap.meets(y - pad, y + t.blocks[i].height() + pad)) y = gap.bottom + pad + 1.0f;  // + its rounding
                t.blocks[i].y = y;
                y += t.blocks[i].height();
            }
            t.height = y + CARD_BOTTOM_ROOM * u * squeeze - f.y;
        };
        float squeeze = std::clamp((bottom - f.y - text_height) / (room * u), CARD_MIN_SQUEEZE, most_squeeze);
        place(squeeze);
        if (f.y + t.height > bottom && gap.meets(f.y, f.y + t.height)) {
            // The band takes its height out of the room between the lines.
            squeeze = std::clamp((bottom - f.y - text_height - gap.height()) / (room * u), CARD_MIN_SQUEEZE, most_squeeze);
            place(squeeze);
        }
        return t;
    }

    // Where the card goes and how its lines fall, for drawing it and for
    // keeping the world's labels off it. A card that does not fit between the
    // top of the window and the controls bar at the player's scale is laid
    // out smaller, step by step, until it does: `unit` is the card's own.
    struct CardPlan {
        float unit = 1.0f;
        bool table = false;    // the splits table beside or under it
        bool records = false;  // the records line under it
        bool video = false;    // the video export's line under it
        CardFrame f;
        CardText t;
        float table_squeeze = 1.0f;
        Gap gap;                      // the crosshair's band the card is split around
        std::vector<std::string> note;  // the note on its top edge, wrapped
        float note_height = 0.0f;
        Block under;                  // the records or the video line under it
        float under_y = 0.0f;
        float under_height = 0.0f;
        std::vector<Block> recap;     // the defeat card's recap under all that
        std::size_t recap_tip = 0;    // its first line of the tip
        float recap_y = 0.0f;
        float recap_height = 0.0f;
        float bottom = 0.0f;          // the lowest edge of everything the card draws
        bool fits = false;
    };
    // The least the card's unit goes down to, as a part of the HUD's unit at 100 %.
    static constexpr float CARD_LEAST_UNIT = 0.6f;
    static constexpr float CARD_UNIT_STEP = 0.05f;  // of the HUD's unit at 100 %

    std::optional<CardPlan> card_plan = std::nullopt;  // the frame's card, planned once
    std::optional<Area> card_box = std::nullopt;       // all it covers, its note and lines under it too

    const CardPlan& plan_card(bool paused, const RaceView& race, const Overlay* overlay) {
        if (!card_plan) card_plan = plan_card_anew(paused, race, overlay);
        return *card_plan;
    }
    CardPlan plan_card_anew(bool paused, const RaceView& race, const Overlay* overlay) {
        const float hud = u;
        const float base = ui_scale(w, h);
        CardPlan c;
        for (float cu = hud;; cu -= CARD_UNIT_STEP * base) {
            const float unit = std::max(cu, CARD_LEAST_UNIT * base);
            u = unit;
            c = plan_card_at(paused, race, overlay, hud);
            u = hud;
            if (c.fits || unit <= CARD_LEAST_UNIT * base) break;
        }
        return c;
    }

    // The card at the unit `u` holds now; `hud` is the HUD's own unit, which
    // the crosshair and its clear area keep.
    CardPlan plan_card_at(bool paused, const RaceView& race, const Overlay* overlay, float hud) const {
        CardPlan c;
        c.unit = u;
        c.table = has_splits_table(game, paused, race);
        CardFrame& f = c.f;
        f = card_frame(w, h, u, c.table);
        const float limit = plan.bar_top - BAR_CLEAR * hud;  // nothing of the card comes nearer the bar
        // A paused fight stays in sight: the card stands left of the
        // crosshair, or where that leaves it too narrow, across the window
        // with the crosshair's band left open between its lines.
        const float clear = CROSSHAIR_CLEAR * hud;
        const float beside = w / 2.0f - clear - MARGIN * u;
        if (paused && beside >= PAUSE_CARD_MIN_WIDTH * u) {
            f.width = std::min(f.width, beside);
            f.x = w / 2.0f - clear - f.width;
        } else if (paused) {
            c.gap = Gap{std::floor(h / 2.0f - clear), std::ceil(h / 2.0f + clear)};
        }
        // The note on its top edge, wrapped to the card's width.
        const Guidance* guidance = overlay ? overlay->guidance : nullptr;
        if (guidance && !paused && game.run.phase != game::Phase::Fight && !guidance->card_note.empty()) {
            c.note = wrapped(keys(guidance->card_note), f.width - 60.0f * u, 1.6f * u);
            c.note_height = std::max(CARD_NOTE_ROOM * u, block_height(c.note.size(), 1.6f * u) + 18.0f * u);
            f.y = std::max(f.y, MARGIN * u + c.note_height);
        }
        c.records = records_shown(paused, overlay);
        c.video = overlay && !paused && (game.run.phase == game::Phase::Won || game.run.phase == game::Phase::Lost) &&
                  !overlay->video_export.empty();
        std::string under;
        if (c.records) under = records_line(overlay->records_file);
        if (c.video) {
            under = game.run.phase == game::Phase::Won && !overlay->online.empty()
                        ? fmt::format("{}   {}", overlay->online, overlay->video_export)
                        : std::string(overlay->video_export);
        }
        if (!under.empty()) {
            c.under = block(under, f.x + 30.0f * u, 0.0f, f.width - 60.0f * u, 1.1f * u);
            c.under_height = std::max(RECORDS_HEIGHT * u, c.under.height() + 14.0f * u);
        }
        if (guidance && !paused && game.run.phase == game::Phase::Lost) {
            for (std::size_t i = 0; i < guidance->recap.size(); ++i) {
                if (i + 1 == guidance->recap.size()) c.recap_tip = c.recap.size();
                for (std::string& line : wrapped(keys(guidance->recap[i]), f.width - 60.0f * u, 1.15f * u)) {
                    c.recap.push_back(Block{{std::move(line)}, f.x + 30.0f * u, 0.0f, 1.15f * u});
                }
            }
            if (!c.recap.empty()) c.recap_height = RECAP_LINE * u * static_cast<float>(c.recap.size()) + 12.0f * u;
        }
        const float after = c.under_height + (c.recap.empty() ? 0.0f : RECAP_GAP * u + c.recap_height);
        float bottom = limit - after;
        float& table_squeeze = c.table_squeeze;
        CardText& t = c.t;
        const float top_least = MARGIN * u + c.note_height;
        if (!f.table_below) {
            // A card too tall for its place rises (as far as its note lets it)
            // before the room between its lines closes up.
            const float natural = lay_out_card(card_lines(paused, race, overlay), f, std::numeric_limits<float>::infinity(), 1.0f, c.gap).height;
            f.y = std::max(top_least, std::min(f.y, bottom - natural));
        }
        if (f.table_below) {
            // The card and the table under it share the room: both close up
            // their rows alike, and the pair rises to fit.
            for (table_squeeze = 1.0f; table_squeeze > TABLE_MIN_SQUEEZE; table_squeeze -= 0.05f) {
                t = lay_out_card(card_lines(paused, race, overlay), f, limit, table_squeeze);
                if (t.height + SPLITS_GAP * u + table_height(table_squeeze) + after <= limit - top_least) break;
            }
            table_squeeze = std::max(table_squeeze, TABLE_MIN_SQUEEZE);
            const float total = t.height + SPLITS_GAP * u + table_height(table_squeeze) + after;
            f.y = std::max(top_least, std::min(f.y, limit - total));
            bottom = limit;
        }
        t = lay_out_card(card_lines(paused, race, overlay), f, bottom, f.table_below ? table_squeeze : 1.0f, c.gap);
        // What stands under the card, each below the band where it would meet it.
        float y = f.y + t.height;
        if (c.table && f.table_below) y += SPLITS_GAP * u + table_height(table_squeeze);
        if (c.under_height > 0.0f) {
            if (c.gap.meets(y, y + c.under_height)) y = c.gap.bottom;
            c.under_y = y;
            c.under.y = y + 7.0f * u;
            y += c.under_height;
        }
        if (!c.recap.empty()) {
            y += RECAP_GAP * u;
            c.recap_y = y;
            for (std::size_t i = 0; i < c.recap.size(); ++i) {
                c.recap[i].y = y + 9.0f * u + RECAP_LINE * u * static_cast<float>(i);
            }
            y += c.recap_height;
        }
        c.bottom = y;
        const float table_bottom = c.table && !f.table_below ? f.y + table_height(table_squeeze) : 0.0f;
        // A table closed up past TABLE_FIT_SQUEEZE would crowd its rows: the card shrinks first.
        c.fits = std::max(c.bottom, table_bottom) <= limit + 0.5f && f.y - c.note_height >= MARGIN * u - 0.5f &&
                 widest(c) <= w - 2.0f * MARGIN * u + 0.5f && !(c.table && table_squeeze < TABLE_FIT_SQUEEZE);
        return c;
    }
    // The widest thing the card stands on: itself and the table beside it.
    float widest(const CardPlan& c) const {
        return c.table && !c.f.table_below ? c.f.table_x + SPLITS_WIDTH * u - c.f.x : c.f.width;
    }

    // No world label over the card about to be drawn (its note above it and
    // what stands under it too), nor anywhere under the options.
    void keep_labels_off_cards(bool paused, const RaceView& race, const Overlay* overlay) {
        if (overlay && overlay->options) {
            no_labels.push_back({0.0f, 0.0f, w, h});
            return;
        }
        if (!paused && game.run.phase == game::Phase::Fight) return;
        const CardPlan& c = plan_card(paused, race, overlay);
        const float right = c.table && !c.f.table_below ? c.f.table_x + SPLITS_WIDTH * c.unit : c.f.x + c.f.width;
        const float top = c.f.y - std::max(c.note_height, CARD_NOTE_ROOM * c.unit);
        const float bottom = std::max(c.bottom, c.f.y + c.t.height + RECORDS_HEIGHT * c.unit);
        no_labels.push_back({c.f.x, top, right, bottom});
        card_box = Area{c.f.x, top, right - c.f.x, bottom - top};
    }

    void add_card(bool paused, const RaceView& race, const Overlay* overlay) {
        const CardPlan& c = plan_card(paused, race, overlay);
        const float hud = u;
        u = c.unit;  // the card draws at its own unit
        const CardFrame& f = c.f;
        const CardText& t = c.t;
        on_card = true;
        if (!c.note.empty()) {
            const float top = f.y - c.note_height;
            rect(f.x, top, f.width, c.note_height, CARD_BACK);
            rect(f.x, top, 6.0f * u, c.note_height, HUD_ORANGE);
            text_lines(c.note, HUD_ORANGE, f.x + 30.0f * u, top + 9.0f * u, 1.6f * u);
        }
        if (c.gap.meets(f.y, f.y + t.height)) {
            rect(f.x, f.y, f.width, c.gap.top - f.y, CARD_BACK);
            rect(f.x, c.gap.bottom, f.width, f.y + t.height - c.gap.bottom, CARD_BACK);
        } else {
            rect(f.x, f.y, f.width, t.height, CARD_BACK);
        }
        rect(f.x, f.y, f.width, 2.0f * u, HUD_ORANGE);
        const std::vector<CardLine> lines = card_lines(paused, race, overlay);
        for (std::size_t i = 0; i < t.blocks.size(); ++i) draw_block(t.blocks[i], lines[i].color);
        if (c.table) {
            const float table_y = f.table_below ? f.y + t.height + SPLITS_GAP * u : f.y;
            add_splits_table(race, f.table_x, table_y, c.table_squeeze);
        }
        const Area entry = entry_of(f, u);
        if (entry_out) *entry_out = entry;
        rect(entry.x, entry.y, entry.width, entry.height, OPTIONS_SELECTED);
        text(keys("O OPTIONS"), HUD_WHITE, entry.x + 10.0f * u, entry.y + 7.0f * u, 1.4f * u);
        // The title card names the build in its bottom corner, as --version does.
        if (overlay && !paused && game.run.phase == game::Phase::Title && !overlay->version.empty()) {
            const float size = 1.1f * u;
            text(overlay->version, CONTROLS_DIM, f.x + f.width - 30.0f * u - text_width(overlay->version, size),
                 f.y + t.height - 7.0f * size - 10.0f * u, size);
        }
        if (c.under_height > 0.0f) {
            rect(f.x, c.under_y, f.width, c.under_height, CARD_BACK);
            draw_block(c.under, c.records ? CONTROLS_DIM : HUD_WHITE);
        }
        if (!c.recap.empty()) {
            rect(f.x, c.recap_y, f.width, c.recap_height, CARD_BACK);
            // The tip, the recap's last line however it wrapped, in orange.
            for (std::size_t i = 0; i < c.recap.size(); ++i) draw_block(c.recap[i], i >= c.recap_tip ? HUD_ORANGE : HUD_WHITE);
        }
        on_card = false;
        u = hud;
    }

    bool records_shown(bool paused, const Overlay* overlay) const {
        return overlay && (paused || game.run.phase == game::Phase::Title) && !overlay->records_file.empty();
    }

    void add_screenshot_notice(const Overlay& overlay) {
        if (!overlay.screenshot_saved) return;
        constexpr std::string_view NOTICE = "SCREENSHOT SAVED";
        const float size = 1.6f * u;
        const float x = std::round((w - text_width(NOTICE, size)) / 2.0f);
        const float y = std::round(140.0f * u);
        rect(x - 12.0f * u, y - 8.0f * u, text_width(NOTICE, size) + 24.0f * u, 7.0f * size + 16.0f * u, CARD_BACK);
        text(NOTICE, HUD_WHITE, x, y, size);
    }

    // This run's splits beside the best run's, with the difference, and the
    // sum of the best segments ever played on the level.
    // The table's height with its rows closed up by `q` (1: as designed).
    float table_height(float q) const { return 300.0f * u * q; }
    void add_splits_table(const RaceView& race, float x0, float y0, float q) {
        rect(x0, y0, SPLITS_WIDTH * u, table_height(q), CARD_BACK);
        rect(x0, y0, SPLITS_WIDTH * u, 2.0f * u, HUD_ORANGE);
        const float name_x = x0 + 18.0f * u;
        const float run_x = x0 + 150.0f * u;
        const float best_x = x0 + 207.0f * u;
        const float delta_x = x0 + 264.0f * u;
        text("SPLITS", HUD_WHITE, name_x, y0 + 20.0f * u * q, 1.6f * u);
        text("RUN", HUD_CYAN, run_x, y0 + 24.0f * u * q, 1.1f * u);
        text("BEST", HUD_CYAN, best_x, y0 + 24.0f * u * q, 1.1f * u);
        float y = y0 + 52.0f * u * q;
        for (std::size_t i = 0; i < race.row_count && i < race.rows.size(); ++i) {
            const SplitRow& row = race.rows[i];
            text(row.name, HUD_WHITE, name_x, y, 1.15f * u);
            text(row.ms ? split_time_text(*row.ms) : "-", HUD_WHITE, run_x, y, 1.15f * u);
            text(row.best ? split_time_text(*row.best) : "-", CONTROLS_DIM, best_x, y, 1.15f * u);
            if (row.ms && row.best) {
                const std::int64_t d =
                    static_cast<std::int64_t>(*row.ms) - static_cast<std::int64_t>(*row.best);
                text(split_delta_text(d), split_delta_color(d), delta_x, y, 1.15f * u);
            }
            y += 22.0f * u * q;
        }
        const std::string sum = race.sum_of_best
                                    ? "SUM OF BEST " + split_time_text(*race.sum_of_best)
                                    : std::string("SUM OF BEST -");
        text(sum, HUD_ORANGE, name_x, y0 + 262.0f * u * q, 1.3f * u);
    }

    // The latest split's name and time while it is shown: its first seconds
    // of the fight.
    std::optional<std::string> split_line(const RaceView& race) const {
        if (!race.split || game.run.phase != game::Phase::Fight) return std::nullopt;
        const RaceView::Split& split = *race.split;
        const float since = game.run.clock - static_cast<float>(split.ms) / 1000.0f;
        if (!(since >= 0.0f && since < SPLIT_SHOW_SECONDS)) return std::nullopt;
        return fmt::format("{} {}", split.name, split_time_text(split.ms));
    }

    // The latest split under the objective, with its difference to the best run.
    void add_split(const RaceView& race) {
        const std::optional<std::string> shown = split_line(race);
        if (!shown) return;
        const RaceView::Split& split = *race.split;
        const Block& b = plan.split;
        draw_block(b, HUD_WHITE);
        const std::string& line = b.lines.back();
        const float x = b.x;
        const float y = b.y + line_step(b.size) * static_cast<float>(b.lines.size() - 1);
        if (split.delta) {
            const float n = static_cast<float>(code_point_count(line)) + 1.0f;
            // On a whole pixel, so its glyphs are shaped like the time's.
            text(split_delta_text(*split.delta), split_delta_color(*split.delta),
                 std::round(x + 6.0f * 1.4f * u * n), y, 1.4f * u);
        }
    }

    // "BEST 12M" toward the ghost while it is ahead and out of sight, and
    // "WORLD 9M ALEX" toward the world's ghost while it is out of sight,
    // placed like the beacon's compass tag.
    void add_ghost_labels(const RaceView& race) {
        if (game.run.phase != game::Phase::Fight) return;
        if (race.ghost && race.ghost_ahead) add_ghost_label(race.ghost->player.pos, "BEST", "", 146.0f);
        if (race.world_ghost) add_ghost_label(race.world_ghost->player.pos, "WORLD", race.world_name, 166.0f);
    }

    void add_ghost_label(const glm::vec3& at, std::string_view what, std::string_view name, float top) {
        if (camera.visible(at + glm::vec3(0.0f, 1.0f, 0.0f))) return;
        glm::vec3 b = game::unit_or_zero(glm::vec3(at.x - game.player.pos.x, 0.0f, at.z - game.player.pos.z));
        glm::vec3 view = camera.look_at - camera.eye;
        glm::vec3 f = game::unit_or_zero(glm::vec3(view.x, 0.0f, view.z));
        if (f == glm::vec3(0.0f)) f = glm::vec3(0.0f, 0.0f, -1.0f);
        glm::vec3 r(-f.z, 0.0f, f.x);
        float x = w / 2.0f + 0.4f * w * glm::dot(r, b);
        float lo = 80.0f * u;
        float hi = w - 80.0f * u;
        x = lo <= hi ? std::clamp(x, lo, hi) : w / 2.0f;
        std::string label = fmt::format("{} {}M", what, game::to_count(game::distance(at, game.player.pos)));
        if (!name.empty()) label += " " + std::string(name);
        // Nudged like a world label, so it never sits on the compass tag.
        this->label(label, GHOST_LABEL, x - 30.0f * u, top * u, 1.3f * u);
    }

    void add_options(const OptionsScreen& o) {
        const OptionsLayout l = options_layout(w, h, scale);
        const float hud = u;
        u = l.unit;  // the panel draws at its own unit
        if (l.rows_before_gap < l.visible_rows) {
            const float upper = l.y + l.row_height * static_cast<float>(l.rows_before_gap);
            rect(l.x, l.top, l.width, upper - l.top, OPTIONS_BACK);
            rect(l.x, upper + l.gap, l.width, l.bottom - upper - l.gap, OPTIONS_BACK);
        } else {
            rect(l.x, l.top, l.width, l.bottom - l.top, OPTIONS_BACK);
        }
        rect(l.x, l.top, l.width, 2.0f * u, HUD_ORANGE);
        text(o.heading, HUD_WHITE, l.x + 30.0f * u, l.top + 24.0f * u, 2.4f * u);
        // The values stand in one column, right of the longest label shown.
        float value_x = l.x + 0.55f * l.width;
        for (std::size_t k = 0; k < l.visible_rows && o.first + k < o.rows.size(); ++k) {
            value_x = std::max(value_x, l.x + 30.0f * u + text_width(o.rows[o.first + k].label, 1.4f * u) + 12.0f * u);
        }
        for (std::size_t k = 0; k < l.visible_rows && o.first + k < o.rows.size(); ++k) {
            const std::size_t i = o.first + k;
            const float y = l.row_y(k);
            const bool selected = i == o.selected;
            if (selected) rect(l.x + 16.0f * u, y, l.width - 32.0f * u, l.row_height, OPTIONS_SELECTED);
            const glm::vec4 c = selected ? HUD_WHITE : HUD_CYAN;
            const float ty = y + (l.row_height - 7.0f * 1.4f * u) / 2.0f;
            text(o.rows[i].label, c, l.x + 30.0f * u, ty, 1.4f * u);
            if (!o.rows[i].value.empty()) {
                const std::string value = selected ? "< " + o.rows[i].value + " >" : o.rows[i].value;
                text(value, selected ? HUD_ORANGE : HUD_WHITE, value_x, ty, 1.4f * u);
            }
        }
        if (o.first > 0) text("+ MORE ABOVE", CONTROLS_DIM, l.x + l.width - 170.0f * u, l.top + 30.0f * u, 1.1f * u);
        if (o.first + l.visible_rows < o.rows.size()) {
            text("+ MORE BELOW", CONTROLS_DIM, l.x + l.width - 170.0f * u, l.bottom - 48.0f * u, 1.1f * u);
        }
        text(o.footer, HUD_ORANGE, l.x + 30.0f * u, l.bottom - 30.0f * u, 1.3f * u);
        u = hud;
    }
};

}  // namespace

std::string name_keys(std::string_view text, const Prompts& prompts) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (!word_char(text[i])) {
            out += text[i++];
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && word_char(text[end])) ++end;
        const std::string_view word = text.substr(i, end - i);
        const std::optional<std::string_view> name = key_name(word, prompts);
        out += name ? *name : word;
        i = end;
    }
    // Two words naming the same control ("ESC / P" on a controller) say it once.
    for (std::size_t at = out.find(" / "); at != std::string::npos; at = out.find(" / ", at + 1)) {
        const std::size_t left = out.rfind(' ', at == 0 ? 0 : at - 1);
        const std::size_t begin = left == std::string::npos ? 0 : left + 1;
        const std::string before = out.substr(begin, at - begin);
        const std::size_t after_end = out.find(' ', at + 3);
        const std::string after = out.substr(at + 3, after_end == std::string::npos ? std::string::npos : after_end - at - 3);
        if (!before.empty() && before == after) out.erase(at, 3 + after.size());
    }
    return out;
}

Area card_area(float width, float height, bool beside_splits, float hud_scale) {
    const float u = hud_unit(width, height, hud_scale);
    const CardFrame f = card_frame(width, height, u, beside_splits);
    return Area{f.x, f.y, f.width, 300.0f * u};
}

Area options_entry(float width, float height, bool beside_splits, float hud_scale) {
    const float u = hud_unit(width, height, hud_scale);
    return entry_of(card_frame(width, height, u, beside_splits), u);
}

bool card_has_splits_table(const game::Game& game, bool paused, const RaceView& race) {
    return !paused && game.run.phase == game::Phase::Won && race.row_count > 0;
}

std::vector<std::string> wrap_text(std::string_view text, std::size_t max_chars) {
    std::vector<std::string> lines;
    if (max_chars == 0) max_chars = 1;
    std::string line;
    std::size_t line_count = 0;
    std::size_t i = 0;
    auto flush = [&] {
        lines.push_back(line);
        line.clear();
        line_count = 0;
    };
    while (i < text.size()) {
        std::size_t end = text.find(' ', i);
        if (end == std::string_view::npos) end = text.size();
        std::string_view word = text.substr(i, end - i);
        std::size_t n = code_point_count(word);
        if (!word.empty()) {
            if (line_count > 0 && line_count + 1 + n > max_chars) flush();
            // A word longer than a line is cut at the line's end.
            while (n > max_chars) {
                std::size_t at = 0;
                for (std::size_t k = 0; k < max_chars - line_count; ++k) {
                    ++at;
                    while (at < word.size() && (static_cast<unsigned char>(word[at]) & 0xC0u) == 0x80u) ++at;
                }
                line += std::string(word.substr(0, at));
                flush();
                word = word.substr(at);
                n = code_point_count(word);
            }
            if (line_count > 0) {
                line += ' ';
                ++line_count;
            }
            line += std::string(word);
            line_count += n;
        } else if (line_count > 0 && line_count < max_chars) {
            // Runs of spaces inside a line are kept ("SCORE 000000   X1").
            line += ' ';
            ++line_count;
        }
        i = end + 1;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty() || lines.empty()) lines.push_back(line);
    if (lines.size() == 1 && lines[0].empty() && text.empty()) lines.clear();
    return lines;
}

namespace {

// The options panel at the unit `u`; `hud` is the HUD's own, which the
// crosshair and its clear band keep. With `band`, a panel over the
// crosshair splits its rows around the band (and may find room for none).
OptionsLayout options_at(float width, float height, float u, float hud, bool band) {
    OptionsLayout l;
    l.unit = u;
    l.row_height = 28.0f * u;
    // The panel keeps clear of the status panel and its score line: beside
    // it where the window is wide enough, otherwise below it.
    const float margin = OPTIONS_MARGIN * u;
    const float beside = PANEL_RIGHT * u + margin;
    l.width = std::min(OPTIONS_WIDTH * u, width);
    l.x = std::max((width - l.width) / 2.0f, beside);
    l.width = std::min(l.width, width - margin - l.x);
    // Right of the crosshair where that leaves it room, so a paused fight
    // stays in sight behind the options.
    const float clear = CROSSHAIR_CLEAR * hud;
    const float right_of_centre = width / 2.0f + clear;
    if (width - margin - right_of_centre >= OPTIONS_MIN_WIDTH * u && right_of_centre > l.x) {
        l.x = right_of_centre;
        l.width = std::min(OPTIONS_WIDTH * u, width - margin - l.x);
    }
    float top_limit = margin;
    if (l.width < OPTIONS_MIN_WIDTH * u) {
        l.width = std::min(OPTIONS_WIDTH * u, width);
        l.x = (width - l.width) / 2.0f;
        top_limit = PANEL_BOTTOM * u + margin;
    }
    const float head = OPTIONS_HEAD * u;
    const float foot = OPTIONS_FOOT * u;
    auto finish = [&] {
        l.top = l.y - head;
        l.bottom = l.row_y(l.visible_rows == 0 ? 0 : l.visible_rows - 1) + l.row_height + foot;
        return l;
    };
    const bool spans_crosshair = l.x < width / 2.0f + clear && l.x + l.width > width / 2.0f - clear;
    if (spans_crosshair && band) {
        // The rows go above the crosshair's band as far as they fit, then on below it.
        const float band_top = std::floor(height / 2.0f - clear);
        const float band_bottom = std::ceil(height / 2.0f + clear);
        const float lowest = height - margin - foot;  // the last row's bottom, at most
        std::size_t above = 0;
        l.y = top_limit + head;
        if (l.y <= band_top) {
            above = static_cast<std::size_t>(std::max(std::floor((band_top - l.y) / l.row_height), 0.0f));
        }
        if (above == 0) l.y = band_bottom + head;  // no row above it: the heading too stands below the band
        const float first_below = above > 0 ? band_bottom : l.y;
        const float below = std::max(std::floor((lowest - first_below) / l.row_height), 0.0f);
        l.visible_rows = std::min<std::size_t>(above + static_cast<std::size_t>(below), 18);
        if (above > 0 && above < l.visible_rows) {
            l.rows_before_gap = above;
            l.gap = band_bottom - (l.y + l.row_height * static_cast<float>(above));
        }
        return finish();
    }
    // Room for the heading above and the help line below.
    const float room = height - top_limit - margin - head - foot;
    const float rows = std::floor(room / l.row_height);
    l.visible_rows = rows >= 1.0f ? std::min<std::size_t>(static_cast<std::size_t>(rows), 18) : 1;
    const float list = l.row_height * static_cast<float>(l.visible_rows);
    // Centred in the window, but never above the limit.
    l.y = std::max((height - list) / 2.0f, top_limit + head);
    return finish();
}

// The fewest rows the panel shows before it is laid out smaller.
constexpr std::size_t OPTIONS_LEAST_ROWS = 5;

}  // namespace

OptionsLayout options_layout(float width, float height, float hud_scale) {
    const float hud = hud_unit(width, height, hud_scale);
    const float base = ui_scale(width, height);
    OptionsLayout l;
    for (float u = hud;; u -= 0.05f * base) {
        const float unit = std::max(u, base);
        l = options_at(width, height, unit, hud, true);
        if (l.visible_rows >= OPTIONS_LEAST_ROWS) return l;
        // A window with no room for the band at 100 %: the panel as it can be.
        if (unit <= base) return l.visible_rows > 0 ? l : options_at(width, height, unit, hud, false);
    }
}

float ui_scale(float width, float height) {
    return std::max(std::min(width / 1280.0f, height / 720.0f), 0.7f);
}

float hud_unit(float width, float height, float hud_scale) {
    const float scale = hud_scale >= 1.0f && hud_scale <= 2.0f ? hud_scale : 1.0f;
    return ui_scale(width, height) * scale;
}

std::string health_text(const game::Game& game) {
    return fmt::format("{:03}", game::to_count(game.player.health));
}

std::string score_text(const game::Game& game) {
    std::uint32_t multiplier = game.chain_bonus() + 1u;
    return fmt::format("SCORE {:06}   X{}   CHAIN {}", game.score.points, multiplier, game.score.chain);
}

std::string escape_text(const game::Game& game) {
    float since = game.port.heart_at ? game.run.clock - *game.port.heart_at : 0.0f;
    float remaining = game.port.heart_at ? *game.port.heart_at + game::BOAT_WAIT_SECONDS - game.run.clock : 0.0f;
    std::string_view gantry = since < game::GANTRY_SECONDS ? "FAILING" : "GONE";
    return fmt::format("BOAT LEAVES IN {:02}S / GANTRY {}",
                       game::to_count(std::max(remaining, 0.0f)), gantry);
}

std::string beacon_text(const game::Game& game) {
    const glm::vec3 beacon = game.info().beacon;
    float d = game::distance(glm::vec3(beacon.x, 0.0f, beacon.z), game.player.pos);
    return fmt::format("BEACON {}M", game::to_count(d));
}

std::string result_text(const game::Game& game) {
    if (game.run.phase == game::Phase::Won) {
        return fmt::format("RANK {}  SCORE {}  TIME {:.1f}S  BEST {}", game::rank(game),
                           game.score.points, game.run.clock, std::max(game.display.best, game.score.points));
    }
    return fmt::format("BEST {} / JUMP DAMAGE X1.25 / PERFECT X1.8", game.display.best);
}

std::string level_keys_text() {
    std::string text;
    for (std::size_t k = 0; k < game::LEVEL_COUNT; ++k) {
        text += fmt::format("{}{} {}", k == 0 ? "" : " / ", k + 1, game::LEVELS[k].card_name);
    }
    return text;
}

std::string stats_text(const game::Game& game) {
    return fmt::format("MAX CHAIN {}  PERFECT {}  AIR HITS {}", game.score.max_chain,
                       game.score.perfect_catches, game.score.air_hits);
}

void add_hud(Scene& scene, const game::Game& game, const Camera& camera, bool paused,
             float width, float height, float cursor_x, float cursor_y) {
    add_hud(scene, game, camera, paused, width, height, cursor_x, cursor_y, RaceView{});
}

namespace {

void compose_hud(Scene& scene, const game::Game& game, const Camera& camera, bool paused, float width,
                 float height, float cursor_x, float cursor_y, const RaceView& race, const Overlay* overlay,
                 std::vector<LineBox>* record, Area* entry = nullptr, HudLayout* layout = nullptr) {
    // Nothing can be laid out on an empty or undefined drawable.
    if (!(width > 0.0f && height > 0.0f) || !std::isfinite(width) || !std::isfinite(height)) {
        return;
    }
    static const Prompts DEFAULT_PROMPTS;
    const Prompts& prompts = overlay && overlay->prompts ? *overlay->prompts : DEFAULT_PROMPTS;
    const float scale = overlay ? overlay->hud_scale : 1.0f;
    Hud hud{scene, game, camera, width, height, hud_unit(width, height, scale), scale, prompts, record, entry,
            layout ? &layout->panels : nullptr, false, {}, {}, {}, {}, {}};
    hud.lay_out(race, overlay);
    if (layout) layout->bar_top = hud.plan.bar_top;
    hud.keep_labels_off_cards(paused, race, overlay);
    hud.add_status_panel();
    hud.add_objective();
    hud.add_split(race);
    hud.add_weak_point_labels();
    hud.add_score();
    if (game.on_port()) hud.add_port_guidance();
    hud.add_banner(overlay ? overlay->memory : nullptr);
    hud.add_beacon_guidance();
    hud.add_ghost_labels(race);
    hud.add_controls_bar(overlay);
    hud.add_held_item();
    hud.add_message();
    if (overlay && overlay->cues) hud.add_cues(*overlay->cues, cursor_x, cursor_y);
    hud.add_lift_marker(cursor_x, cursor_y);
    hud.add_crosshair(cursor_x, cursor_y);
    if (overlay && overlay->options) {
        hud.on_card = true;
        hud.add_options(*overlay->options);
        hud.on_card = false;
    } else if (paused || game.run.phase != game::Phase::Fight) {
        hud.add_card(paused, race, overlay);
    }
    if (overlay && overlay->guidance && !overlay->options) {
        add_guidance(scene, game, camera, paused, width, height, prompts, *overlay->guidance, scale,
                     hud.card_box ? &*hud.card_box : nullptr);
    }
    if (overlay) hud.add_screenshot_notice(*overlay);
}

}  // namespace

void add_hud(Scene& scene, const game::Game& game, const Camera& camera, bool paused,
             float width, float height, float cursor_x, float cursor_y, const RaceView& race,
             const Overlay* overlay) {
    compose_hud(scene, game, camera, paused, width, height, cursor_x, cursor_y, race, overlay, nullptr);
}

std::optional<Area> drawn_options_entry(const game::Game& game, const Camera& camera, bool paused, float width,
                                        float height, const RaceView& race, const Overlay* overlay) {
    Scene scene;
    Area entry{};
    entry.width = -1.0f;
    compose_hud(scene, game, camera, paused, width, height, width / 2.0f, height / 2.0f, race, overlay, nullptr,
                &entry);
    if (!(entry.width > 0.0f)) return std::nullopt;
    return entry;
}

std::vector<LineBox> hud_lines(const game::Game& game, const Camera& camera, bool paused, float width,
                               float height, float cursor_x, float cursor_y, const RaceView& race,
                               const Overlay* overlay) {
    return hud_layout(game, camera, paused, width, height, cursor_x, cursor_y, race, overlay).lines;
}

HudLayout hud_layout(const game::Game& game, const Camera& camera, bool paused, float width, float height,
                     float cursor_x, float cursor_y, const RaceView& race, const Overlay* overlay) {
    Scene scene;
    HudLayout layout;
    compose_hud(scene, game, camera, paused, width, height, cursor_x, cursor_y, race, overlay, &layout.lines,
                nullptr, &layout);
    return layout;
}

std::string cue_caption(const Cue& cue) {
    if (!cue.directed) return fmt::format("[{}]", cue.name);
    constexpr float AHEAD = 0.5235988f;   // 30 degrees
    constexpr float BEHIND = 2.6179938f;  // 150 degrees
    const float b = cue.bearing;
    std::string_view where = std::fabs(b) < AHEAD    ? "AHEAD"
                             : std::fabs(b) > BEHIND ? "BEHIND"
                             : b > 0.0f              ? "RIGHT"
                                                     : "LEFT";
    return fmt::format("[{} - {}]", cue.name, where);
}

void HudMemory::see(const game::Game& game) {
    const bool chain_banner = game.display.banner == CHAIN_BROKEN && game.display.banner_time > 0.0f;
    const bool began = chain_banner && (!seen_ || !chain_banner_ || game.display.banner_time > banner_time_);
    if (began) hide_chain_banner_ = seen_ ? chain_ == 0 : game.score.max_chain == 0;
    seen_ = true;
    chain_ = game.score.chain;
    banner_time_ = game.display.banner_time;
    chain_banner_ = chain_banner;
}

std::string records_line(std::string_view records_file) {
    constexpr std::string_view LEAD = "RECORDS IN ";
    constexpr std::string_view CUT = "...";
    const std::size_t room = RECORDS_LINE_LENGTH - LEAD.size();
    std::size_t count = code_point_count(records_file);
    if (count <= room) return std::string(LEAD) + std::string(records_file);
    // Keep the end, the file's own name; drop whole code points from the start.
    std::size_t at = 0;
    while (count > room - CUT.size() && at < records_file.size()) {
        ++at;
        while (at < records_file.size() && (static_cast<unsigned char>(records_file[at]) & 0xC0u) == 0x80u) ++at;
        --count;
    }
    return std::string(LEAD) + std::string(CUT) + std::string(records_file.substr(at));
}

}  // namespace scene

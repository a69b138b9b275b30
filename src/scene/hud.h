// The on-screen display: status panel, objective, weak-point labels, score,
// port hints, messages, the lift marker, the crosshair and the full-screen
// cards. Laid out every frame from the drawable size, so it has no state.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/rules.h"
#include "scene/camera.h"
#include "scene/race.h"
#include "scene/scene.h"
#include "scene/vision.h"

namespace game {
struct Game;
}

namespace scene {

// The level keys' default names: "1", "2", ... one per level.
inline std::array<std::string, game::LEVEL_COUNT> default_level_keys() {
    std::array<std::string, game::LEVEL_COUNT> keys;
    for (std::size_t k = 0; k < game::LEVEL_COUNT; ++k) keys[k] = std::to_string(k + 1);
    return keys;
}

// What the HUD calls the player's controls. The rules' messages and the HUD's
// own hints name the default keys ("[C]", "HOLD G", "E TO DASH"); as they are
// drawn, each key word is replaced by the name in `names` for the action it
// stands for. Words the HUD knows: WASD (the four moves), SHIFT, SPACE, E, C,
// G, P, R, ENTER, the level digits 1.., MOUSE (look), LMB (lift and throw), RMB (drop), ESC, O.
struct Prompts {
    std::string move = "WASD";
    std::string look = "MOUSE";
    std::string sprint = "SHIFT";
    std::string jump = "SPACE";
    std::string dash = "E";
    std::string use = "C";
    std::string anchor = "G";
    std::string pause = "P";
    std::string restart = "R";
    std::string start = "ENTER";
    std::array<std::string, game::LEVEL_COUNT> levels = default_level_keys();  // the level keys, by level index
    std::string lift = "LMB";
    std::string drop = "RMB";
    std::string back = "ESC";
    std::string options = "O";
    std::string watch = "V";  // the run just played, from its card
    std::string video = "X";  // the run just played to a video file, from its card
    std::string leaderboard = "L";  // the level's board, from the title and victory cards
    std::string yes = "Y";    // the victory card's question to submit to the board
    std::string no = "N";
};

// The text with every key word replaced by its name (whole words only).
std::string name_keys(std::string_view text, const Prompts& prompts);

// The options screen, laid out by the window app and drawn over everything.
struct OptionsScreen {
    struct Row {
        std::string label;
        std::string value;  // empty for an entry with no value (RESET, BACK)
    };
    std::string heading;
    std::vector<Row> rows;
    std::size_t selected = 0;
    std::size_t first = 0;  // the first row shown (the list scrolls)
    std::string footer;     // the help line, or "PRESS A KEY FOR ..." while capturing
};

// Row layout of the options screen for a drawable size: where row `i` (of
// those shown) lies, so clicks can be matched to rows. Where the panel
// cannot stand beside the crosshair it spans it, its rows split around the
// crosshair's band; where even that leaves too few rows at the player's
// scale, the panel is laid out smaller (never below 100 %).
struct OptionsLayout {
    float x = 0.0f;
    float y = 0.0f;  // top of the first row shown
    float width = 0.0f;
    float row_height = 0.0f;
    std::size_t visible_rows = 0;
    float unit = 1.0f;    // the panel's own HUD unit
    float top = 0.0f;     // the panel's top edge, over its heading
    float bottom = 0.0f;  // its bottom edge, under its help line
    // The rows shown above the crosshair's band; those after them stand
    // `gap` pixels lower, below it.
    std::size_t rows_before_gap = std::numeric_limits<std::size_t>::max();
    float gap = 0.0f;
    float row_y(std::size_t k) const {
        return y + row_height * static_cast<float>(k) + (k >= rows_before_gap ? gap : 0.0f);
    }
    // The shown row under a point, if any.
    std::optional<std::size_t> row_at(float px, float py) const {
        if (!(px >= x && px < x + width)) return std::nullopt;
        for (std::size_t k = 0; k < visible_rows; ++k) {
            if (py >= row_y(k) && py < row_y(k) + row_height) return k;
        }
        return std::nullopt;
    }
};
OptionsLayout options_layout(float width, float height, float hud_scale = 1.0f);

// The "O OPTIONS" entry on the title, pause, win and loss cards, in pixels
// (the victory card moves aside for a splits table beside it).
struct Area {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    bool contains(float px, float py) const {
        return px >= x && px < x + width && py >= y && py < y + height;
    }
};
Area options_entry(float width, float height, bool beside_splits = false, float hud_scale = 1.0f);
// The title, pause, win and loss card itself (without the splits table), as
// designed: its left, top and width; its height follows what it says (300
// units at most). As drawn, the pause card stands left of the crosshair when
// it can, and a card too tall for the window rises and may be drawn smaller.
Area card_area(float width, float height, bool beside_splits = false, float hud_scale = 1.0f);
// The pause card leaves the crosshair and this much around it (HUD units)
// in sight: standing left of the screen's centre on a window with room for
// it there at least PAUSE_CARD_MIN_WIDTH wide, otherwise across the window
// with a band this high above and below the crosshair left open between its
// lines. The options stand right of it, or split around the band, the same way.
constexpr float CROSSHAIR_CLEAR = 48.0f;
constexpr float PAUSE_CARD_MIN_WIDTH = 420.0f;
// Whether the card has the splits table beside it: the victory card of a run
// with splits.
bool card_has_splits_table(const game::Game& game, bool paused, const RaceView& race);

struct Guidance;  // scene/guide_overlay.h

// What the display remembers of the frames before, for the rules' messages
// that say more than happened. The rules flash "CHAIN BROKEN" on every hurt,
// with or without a chain to break; the display shows it only when the chain
// it showed the frame before the banner began was above 0. Fed once per
// drawn frame, before the frame is built.
class HudMemory {
public:
    void see(const game::Game& game);
    // Whether this frame's "CHAIN BROKEN" banner broke no chain.
    bool chain_banner_hidden() const { return hide_chain_banner_; }

private:
    bool seen_ = false;
    std::uint32_t chain_ = 0;  // the chain shown on the last frame seen
    float banner_time_ = 0.0f;
    bool chain_banner_ = false;  // the last frame seen showed "CHAIN BROKEN"
    bool hide_chain_banner_ = false;
};

// One sound as the display shows it.
struct Cue {
    std::string_view name;  // "CANNON"
    bool directed = false;  // the caption and a marker say where it came from
    float bearing = 0.0f;   // radians from the view direction, positive to the right
    float left = 1.0f;      // how much of it is left, 1 .. 0: it fades with the sound
};
// "[CANNON - LEFT]", "[LOW HEALTH]": ahead within 30 degrees, behind past 150.
std::string cue_caption(const Cue& cue);

struct Overlay {
    const Prompts* prompts = nullptr;        // null: the default keys
    // Null: a single frame (a capture, a replay), which hides "CHAIN BROKEN"
    // only when the fight never had a chain.
    const HudMemory* memory = nullptr;
    const OptionsScreen* options = nullptr;  // null: no options screen
    // Where the best results are kept, as the player would type it
    // ("~/.local/share/ossuvane/records-v1.txt"); shown in one line under the
    // title and pause cards. Empty (a tour, a timed run, no home): no line.
    std::string_view records_file;
    // The build as --version prints it ("ossuvane 1.0.0"), in the title
    // card's corner. Empty: none.
    std::string_view version;
    // "SCREENSHOT SAVED" at the top of the screen for this frame.
    bool screenshot_saved = false;
    // The window's help for the player (null: none, as in captures and
    // playback). Its card note and the defeat card's recap are laid out as
    // lines of the card.
    const Guidance* guidance = nullptr;
    // A replay being watched: its label ("REPLAY 1X PAUSED") at the top and
    // the replay's own keys in the bottom bar in place of the game's. Empty:
    // live play.
    std::string_view replay_label;
    bool replay_returns_to_card = false;  // Escape goes back to the card, not out
    // The player's HUD and text scale, 1 (100 %) to 2 (200 %); anything else is 1.
    float hud_scale = 1.0f;
    // The player's colour vision: the accents the frame is drawn in.
    Vision vision = Vision::Normal;
    // How the video export of the run just played goes ("EXPORTING VIDEO
    // 120/1200 FRAMES ..."), in one line under the victory and defeat cards.
    // Empty: no export asked for.
    std::string_view video_export;
    // The title and victory cards offer the level's board: "L LEADERBOARD"
    // after their keys. Empty: no board named.
    std::string_view leaderboard;
    // What the board says of the run just won ("SUBMITTING...", "WORLD RANK
    // 12 OF 340"), on the same line before the export's. Empty: nothing.
    std::string_view online;
    // Sounds shown on screen (access.sound_cues): captions at the right and
    // markers around the crosshair toward each sound. Null: none.
    const std::vector<Cue>* cues = nullptr;
};

// A line of text as the display laid it out, in pixels: for checking that
// no two lines meet and none leaves the window. `card` marks the lines of a
// card or the options screen, which stand over the fight's display.
struct LineBox {
    float x0, y0, x1, y1;
    bool card;
    std::string text;
};
// Where `add_hud` draws the card's "O OPTIONS" entry for this frame, for
// matching clicks; nothing when no card is shown.
std::optional<Area> drawn_options_entry(const game::Game& game, const Camera& camera, bool paused, float width,
                                        float height, const RaceView& race, const Overlay* overlay);
// The lines `add_hud` draws for this frame, in drawing order.
std::vector<LineBox> hud_lines(const game::Game& game, const Camera& camera, bool paused, float width,
                               float height, float cursor_x, float cursor_y, const RaceView& race,
                               const Overlay* overlay);

// What `add_hud` laid out for this frame, for the layout's checks: every
// line, the panels drawn behind the card (its note, the lines under it, the
// splits table) or the options, and the top edge of the controls bar.
struct HudLayout {
    std::vector<LineBox> lines;
    std::vector<Area> panels;
    float bar_top = 0.0f;
};
HudLayout hud_layout(const game::Game& game, const Camera& camera, bool paused, float width, float height,
                     float cursor_x, float cursor_y, const RaceView& race, const Overlay* overlay);

// The text broken into lines of at most `max_chars` code points at its
// spaces (a longer word is cut); runs of spaces inside a line are kept.
std::vector<std::string> wrap_text(std::string_view text, std::size_t max_chars);

// The line under the title and pause cards, at most `RECORDS_LINE_LENGTH`
// code points: "RECORDS IN <file>", the start of a long path cut to "...".
constexpr std::size_t RECORDS_LINE_LENGTH = 84;
std::string records_line(std::string_view records_file);

// The last stage of `Scene::build`: appends the whole display to `ui`.
// Pixel sizes are the drawable's; the crosshair sits at the cursor.
void add_hud(Scene& scene, const game::Game& game, const Camera& camera, bool paused,
             float width, float height, float cursor_x, float cursor_y);
// The same with the race's additions: the ghost's label, the latest split
// under the objective and the splits table beside the victory card.
void add_hud(Scene& scene, const game::Game& game, const Camera& camera, bool paused,
             float width, float height, float cursor_x, float cursor_y, const RaceView& race,
             const Overlay* overlay = nullptr);

// Every HUD size and offset is a multiple of this (never below 0.7).
float ui_scale(float width, float height);
// The same times the player's HUD scale (1..2; anything else counts as 1).
float hud_unit(float width, float height, float hud_scale);

// The formatted lines, exposed so they can be checked on their own.
std::string health_text(const game::Game& game);   // "100", "007"
std::string score_text(const game::Game& game);    // "SCORE 000000   X1   CHAIN 0"
std::string escape_text(const game::Game& game);   // "BOAT LEAVES IN 64S / GANTRY FAILING"
std::string beacon_text(const game::Game& game);   // "BEACON 12M"
std::string result_text(const game::Game& game);   // the card's result line
std::string level_keys_text();                     // the card's level keys: "1 QUARTER / 2 FOUNDRY ..."
std::string stats_text(const game::Game& game);    // "MAX CHAIN 3  PERFECT 1  AIR HITS 0"

}  // namespace scene

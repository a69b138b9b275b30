// The player's settings: how the mouse and the controller feel, what is seen
// and heard, and which key does what.
//
// Settings only change what enters the game as input (the look, the keys) and
// how the game is drawn and heard; never its rules, but for the assists,
// which the play core sets on a fight as it starts and journals with it. The verification run, the
// capture and every other headless run never read them.
//
// They live in settings.toml in the config folder (see `paths`). Reading it
// never stops the game: a file that cannot be read or does not parse gives
// one line and every default; a key of the wrong type or out of range gives
// one line naming the file, the line and the key
// ("settings.toml:7: mouse.sensitivity must be between 0.1 and 10") and the
// default for that key only. Keys the game does not know are kept when the
// file is written back. The file is written only when a setting changes, and
// atomically (a temporary file, synced, renamed over the old one); a file that
// could not be read whole is first moved aside to "<name>.bak", so nothing the
// player wrote is ever lost.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/keys.h"

namespace settings {

// How the 3-D image is made; the HUD is always drawn at full resolution.
// Grows with the renderer's quality options.
struct Quality {
    // 3-D render scale: 0 is "auto", else 50..100 percent of the render size
    // in each direction.
    std::uint32_t render_scale{};
    // Multisampling of the 3-D image: 0 is "auto", else 4, 2 or 1 (off)
    // samples a pixel, at most what the driver makes.
    std::uint32_t multisampling{};
    // Shadow filter: 0 is "auto", 9 the full 3 x 3 filter ("full"), 1 a
    // single tap ("fast").
    std::uint32_t shadow_filter{};
    // "auto" is the renderer's automatic quality for whichever of the three
    // say so: full quality on a GPU; on a software rasteriser no
    // multisampling, the fast shadow filter and a render scale that holds
    // the frame time.
    bool operator==(const Quality&) const = default;
};

// `game.ghost`: no ghost, the player's own best run, or the board's fastest.
constexpr std::uint32_t GHOST_OFF = 0;
constexpr std::uint32_t GHOST_MINE = 1;
constexpr std::uint32_t GHOST_WORLD = 2;

// `online.submit`: ask once on the first win, send every personal best, or never.
constexpr std::uint32_t SUBMIT_ASK = 0;
constexpr std::uint32_t SUBMIT_BESTS = 1;
constexpr std::uint32_t SUBMIT_OFF = 2;

// The values; their defaults, ranges and names are the rows of
// settings/rows.h, which the constructor applies (the zeros below are only
// what a row then overwrites).
struct Settings {
    // [mouse]
    float sensitivity{};  // times 0.0022 rad per count
    bool invert_y{};      // mouse and right stick: pushing forward looks down

    // [view]
    float fov{};                   // base vertical field of view, degrees
    std::uint32_t head_motion{};   // head bob and shake, percent
    std::uint32_t screen_flash{};  // impact and lightning flashes, percent

    // [audio], percent
    std::uint32_t master_volume{};
    std::uint32_t music_volume{};    // the pattern: thump, ticks, bass, opening swell
    std::uint32_t effects_volume{};  // impacts, magnet hum, alarm

    // [display]
    bool vsync{};
    std::uint32_t frame_cap{};  // frames per second; 0 is no cap
    Quality quality{};
    bool full_screen{};
    std::uint32_t width_cap{};  // render width cap, 1440 or 1920 (key Q)

    // [game]
    bool pause_on_focus_loss{};
    std::uint32_t ghost{};  // which ghost runs beside the live one: GHOST_OFF, _MINE, _WORLD (key H)
    bool lessons_after_win{};  // level 1's lessons even once it is won

    // [assists]: opt-in help that changes the fight, so an assisted run is
    // journaled as one and its records are kept apart (see game/assists.h)
    std::uint32_t game_speed{};    // percent of the game's own pace, 50..100 in tens
    std::uint32_t damage_taken{};  // percent of every hit's damage
    bool shells_need_tap{};        // the magnet takes a live shell only on a tap
    std::uint32_t catch_window{};  // the catch's timing window, times 1..3
    bool slower_salvoes{};         // shells fly slower

    // [online]: a shared leaderboard, off until the player names its server
    std::string server;       // the board's address ("https://host", "http://127.0.0.1:7305"); empty: off
    std::uint32_t submit{};   // SUBMIT_ASK, SUBMIT_BESTS or SUBMIT_OFF

    // [controller]
    float dead_zone{};       // radial, of full deflection
    float look_speed{};      // times 3 rad/s at full right-stick deflection
    float response_curve{};  // look rate grows with deflection to this power

    // [access]
    std::uint32_t hud_scale{};  // HUD and text scale, percent, 100..200
    bool sound_cues{};          // captions and direction markers for the fight's sounds
    std::uint32_t colour{};     // accents for colour vision: 0 normal, 1 protan, 2 deutan, 3 tritan
    bool magnet_toggle{};       // the magnet's button toggles instead of being held
    bool anchor_toggle{};       // the anchor lock's button toggles instead of being held

    // [keys]
    Bindings keys = default_bindings();

    // Every setting at its default.
    Settings();
    bool operator==(const Settings&) const = default;
};

// What reading a settings file gave.
struct Loaded {
    Settings settings;
    std::vector<std::string> problems;  // one line each, no newline
    // The text as read, kept so a write-back keeps the keys the game does not
    // know; empty when there was no usable file.
    std::string text;
    // The file exists but could not be used whole (unreadable, too large, not
    // UTF-8, not TOML): the first save moves it aside first.
    bool keep_aside = false;
    // Reading resolved what the file says (two actions on one key): the
    // file is to be written back at once, so it is said only once.
    bool resolved = false;
};

// Settings from the text of a file; `name` is what the problem lines call it.
Loaded parse(std::string_view text, std::string_view name);

// Reads `file`. A missing file is no problem: every default, nothing said.
Loaded load(const std::filesystem::path& file);

// The text to write: `original` (a file as read, possibly empty) with every
// setting set to its value in `s`; other keys and tables stay as they were.
std::string format(const Settings& s, std::string_view original);

// Writes `s` to `file` atomically, creating the folder; with `keep_aside`
// the existing file is renamed to "<file>.bak" first. Returns the error.
std::optional<std::string> save(const std::filesystem::path& file, const Settings& s,
                                std::string_view original, bool keep_aside);

// The render scale that `auto` stands for (100 % until the renderer can judge
// the frame's cost) as a fraction, 0.5..1.
float render_fraction(const Quality& q);

}  // namespace settings

// The controls: every action of the game and the keys, mouse buttons and
// controller buttons that have it, in one table (CONTROLS).
//
// Keys are USB HID usage codes, which are also SDL's scancodes: the position
// of a key on the keyboard, whatever letter the player's layout prints on it.
// This table is the one place that says which action a key or a button has;
// the window shell turns its events into actions through it, the HUD names
// the bound keys, the settings file stores one code per rebindable action and
// the README lists the defaults. Escape is on a fixed row (Leave): it always
// backs out (pause, close a screen, cancel a capture, quit), so no binding can
// lock the player in. Which action of several a control's press means (Space
// jumps, selects on the options screen, pauses a replay) is the play core's
// choice by where the player is. A new action is one row.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/fixed_text.h"
#include "game/rules.h"

namespace settings {

using Key = std::uint16_t;  // USB HID usage code = SDL_Scancode; 0 is no key

// Codes the game names itself (the defaults and the fixed keys).
namespace keys {
constexpr Key NONE = 0;
constexpr Key A = 4;
constexpr Key C = 6;
constexpr Key D = 7;
constexpr Key E = 8;
constexpr Key F = 9;
constexpr Key G = 10;
constexpr Key H = 11;
constexpr Key L = 15;
constexpr Key M = 16;
constexpr Key N = 17;
constexpr Key O = 18;
constexpr Key P = 19;
constexpr Key Q = 20;
constexpr Key R = 21;
constexpr Key S = 22;
constexpr Key V = 25;
constexpr Key W = 26;
constexpr Key X = 27;
constexpr Key Y = 28;
constexpr Key DIGIT_1 = 30;
constexpr Key RETURN = 40;
constexpr Key ESCAPE = 41;
constexpr Key BACKSPACE = 42;
constexpr Key SPACE = 44;
constexpr Key F12 = 69;
constexpr Key RIGHT = 79;
constexpr Key LEFT = 80;
constexpr Key DOWN = 81;
constexpr Key UP = 82;
constexpr Key KEYPAD_ENTER = 88;
constexpr Key LEFT_SHIFT = 225;
constexpr Key LAST = 511;  // highest code a binding may use
}  // namespace keys

// Controller buttons, as the game names them (SDL's game-controller layout:
// South is A on most pads and cross on PlayStation ones). The triggers count
// as buttons once pulled past half their travel.
enum class Pad : std::uint8_t {
    None,
    South,
    East,
    West,
    North,
    Back,
    Start,
    LeftStick,
    LeftShoulder,
    RightShoulder,
    LeftTrigger,
    RightTrigger,
    DpadUp,
    DpadDown,
    DpadLeft,
    DpadRight,
};

enum class Mouse : std::uint8_t { None, Left, Right };

// Where a controller button has the row's action: a button such as South
// jumps in a fight and starts on a card.
enum class Where : std::uint8_t {
    Anywhere,  // in play, on a card and on the options screen
    Fight,     // while the level's fight is on (paused or not)
    Card,      // on the title, win and loss cards
    Menu,      // on the options screen
};

struct PadUse {
    Pad button = Pad::None;
    Where where = Where::Anywhere;
};

enum class Action : std::uint8_t {
    // Rebindable: the rows with a name in the settings file's [keys].
    Forward,
    Back,
    Left,
    Right,
    Sprint,     // held
    Jump,
    Dash,
    Use,        // crane lever, service hatch
    Anchor,     // held: lock onto a cyan anchor
    Pause,
    Restart,
    Start,      // start; after a win, the next level
    Level1,     // Level1 + n switches to level index n (not while fighting): one per level
    LevelLast = Level1 + game::LEVEL_COUNT - 1,
    FullScreen,
    Mute,
    WidthCap,   // render width cap 1440 / 1920
    Options,    // the options screen
    Ghost,      // the ghost: my best, the world's best, none
    WatchLastRun,
    ExportVideo,  // on the victory or defeat card: the run just played to a video file
    SubmitYes,    // the victory card's question: my bests go to the board from now on
    SubmitNo,     // ... or never
    Leaderboard,  // on the title and victory cards: the level's board
    // Fixed: always on the same keys and buttons.
    Lift,           // held: the magnet; letting go throws
    Drop,           // drop what the magnet holds
    Leave,          // Escape: pause a fight; close a screen, cancel a capture; quit
    Screenshot,     // the frame on screen as a PNG
    MenuUp,         // the options screen: choose
    MenuDown,
    MenuLeft,       // change
    MenuRight,
    MenuSelect,     // the selected row's action
    ReplayPause,    // watching a journal: pause and go on
    ReplaySlower,   // half the speed
    ReplayFaster,   // twice the speed
    ReplayRestart,  // from the start
    ReplayStop,     // back to the card the run was watched from
};

// One row: an action and every control that has it. A rebindable row's
// first key is its default binding, which the player's binding replaces; the
// other keys, the mouse button and the controller buttons are fixed.
struct Binding {
    Action action;
    std::string_view id;     // the name in the settings file's [keys] table; empty: fixed
    std::string_view label;  // on the options screen
    Key key;                 // default key (a fixed row: its key); NONE for none
    std::array<Key, 2> more_keys{};         // fixed keys besides
    std::array<PadUse, 3> pad{};            // controller buttons
    Mouse mouse = Mouse::None;
};

using keys::NONE;

// The rows of the level keys: "level_N" / "LEVEL N" on digit key N, one per
// level of the table.
using LevelText = common::FixedText<12>;
constexpr std::array<LevelText, game::LEVEL_COUNT> level_texts(std::string_view prefix) {
    std::array<LevelText, game::LEVEL_COUNT> texts{};
    for (std::size_t k = 0; k < game::LEVEL_COUNT; ++k) texts[k].add(prefix).add(k + 1);
    return texts;
}
inline constexpr std::array<LevelText, game::LEVEL_COUNT> LEVEL_IDS = level_texts("level_");
inline constexpr std::array<LevelText, game::LEVEL_COUNT> LEVEL_LABELS = level_texts("LEVEL ");

// The rows before the level keys and after them, in action order.
inline constexpr Binding BEFORE_LEVEL_KEYS[] = {
    {Action::Forward, "forward", "MOVE FORWARD", keys::W},
    {Action::Back, "back", "MOVE BACK", keys::S},
    {Action::Left, "left", "MOVE LEFT", keys::A},
    {Action::Right, "right", "MOVE RIGHT", keys::D},
    {Action::Sprint, "sprint", "SPRINT", keys::LEFT_SHIFT, {}, {{{Pad::LeftStick}}}},
    {Action::Jump, "jump", "JUMP", keys::SPACE, {}, {{{Pad::South, Where::Fight}}}},
    {Action::Dash, "dash", "DASH", keys::E, {}, {{{Pad::East}}}},
    {Action::Use, "use", "USE", keys::C, {}, {{{Pad::West}}}},
    {Action::Anchor, "anchor", "HOLD ANCHOR", keys::G, {},
     {{{Pad::North}, {Pad::LeftShoulder}, {Pad::RightShoulder}}}},
    {Action::Pause, "pause", "PAUSE", keys::P, {}, {{{Pad::Start, Where::Fight}}}},
    {Action::Restart, "restart", "RESTART", keys::R, {}, {{{Pad::Back}, {Pad::Start, Where::Card}}}},
    {Action::Start, "start", "START / NEXT LEVEL", keys::RETURN, {}, {{{Pad::South, Where::Card}}}},
};
inline constexpr Binding AFTER_LEVEL_KEYS[] = {
    {Action::FullScreen, "full_screen", "FULL SCREEN", keys::F},
    {Action::Mute, "mute", "MUTE", keys::M},
    {Action::WidthCap, "width_cap", "WIDTH CAP", keys::Q},
    // North opens the options off a fight; in a fight it holds the anchor.
    {Action::Options, "options", "OPTIONS", keys::O, {}, {{{Pad::North}}}},
    {Action::Ghost, "ghost", "GHOST MINE / WORLD / OFF", keys::H},
    {Action::WatchLastRun, "watch_last_run", "WATCH LAST RUN", keys::V},
    {Action::ExportVideo, "export_video", "EXPORT VIDEO", keys::X, {}, {{{Pad::DpadUp, Where::Card}}}},
    {Action::SubmitYes, "submit_yes", "SUBMIT TO THE BOARD: YES", keys::Y, {}, {{{Pad::LeftShoulder, Where::Card}}}},
    {Action::SubmitNo, "submit_no", "SUBMIT TO THE BOARD: NO", keys::N, {}, {{{Pad::RightShoulder, Where::Card}}}},
    {Action::Leaderboard, "leaderboard", "LEADERBOARD", keys::L, {}, {{{Pad::DpadRight, Where::Card}}}},
    {Action::Lift, "", "LIFT / THROW", NONE, {}, {{{Pad::RightTrigger}}}, Mouse::Left},
    {Action::Drop, "", "DROP", NONE, {}, {{{Pad::LeftTrigger}}}, Mouse::Right},
    {Action::Leave, "", "BACK", keys::ESCAPE, {},
     {{{Pad::East, Where::Menu}, {Pad::Start, Where::Menu}, {Pad::Back, Where::Menu}}}},
    {Action::Screenshot, "", "SCREENSHOT", keys::F12},
    {Action::MenuUp, "", "UP", keys::UP, {}, {{{Pad::DpadUp, Where::Menu}}}},
    {Action::MenuDown, "", "DOWN", keys::DOWN, {}, {{{Pad::DpadDown, Where::Menu}}}},
    {Action::MenuLeft, "", "LEFT", keys::LEFT, {}, {{{Pad::DpadLeft, Where::Menu}}}},
    {Action::MenuRight, "", "RIGHT", keys::RIGHT, {}, {{{Pad::DpadRight, Where::Menu}}}},
    {Action::MenuSelect, "", "SELECT", keys::RETURN, {keys::KEYPAD_ENTER, keys::SPACE},
     {{{Pad::South, Where::Menu}}}},
    {Action::ReplayPause, "", "PAUSE REPLAY", keys::SPACE},
    {Action::ReplaySlower, "", "SLOWER", keys::LEFT},
    {Action::ReplayFaster, "", "FASTER", keys::RIGHT},
    {Action::ReplayRestart, "", "REPLAY FROM THE START", keys::R},
    {Action::ReplayStop, "", "STOP WATCHING", keys::V},
};

constexpr std::size_t ACTION_COUNT = std::size(BEFORE_LEVEL_KEYS) + game::LEVEL_COUNT + std::size(AFTER_LEVEL_KEYS);

constexpr std::array<Binding, ACTION_COUNT> all_controls() {
    std::array<Binding, ACTION_COUNT> rows{};
    std::size_t n = 0;
    for (const Binding& b : BEFORE_LEVEL_KEYS) rows[n++] = b;
    for (std::size_t k = 0; k < game::LEVEL_COUNT; ++k) {
        rows[n++] = {static_cast<Action>(static_cast<std::size_t>(Action::Level1) + k), LEVEL_IDS[k].view(),
                     LEVEL_LABELS[k].view(), static_cast<Key>(keys::DIGIT_1 + k)};
    }
    for (const Binding& b : AFTER_LEVEL_KEYS) rows[n++] = b;
    return rows;
}
inline constexpr std::array<Binding, ACTION_COUNT> CONTROLS = all_controls();

constexpr std::size_t index_of(Action a) { return static_cast<std::size_t>(a); }
constexpr const Binding& binding_of(Action a) { return CONTROLS[index_of(a)]; }
constexpr bool rebindable(Action a) { return !binding_of(a).id.empty(); }

// The table is in action order, so an action indexes its own row, and the
// rebindable rows come first.
constexpr bool table_in_order() {
    for (std::size_t i = 0; i < ACTION_COUNT; ++i) {
        if (index_of(CONTROLS[i].action) != i) return false;
        if (i > 0 && CONTROLS[i].id.empty() == false && CONTROLS[i - 1].id.empty()) return false;
    }
    return true;
}
static_assert(table_in_order(), "CONTROLS rows follow the Action order, rebindable ones first");

constexpr std::size_t count_bindings() {
    std::size_t n = 0;
    for (const Binding& b : CONTROLS) n += b.id.empty() ? 0 : 1;
    return n;
}
// The rebindable actions: CONTROLS[0 .. BINDING_COUNT).
constexpr std::size_t BINDING_COUNT = count_bindings();

// The player's key for each rebindable action.
using Bindings = std::array<Key, BINDING_COUNT>;

constexpr Bindings default_bindings() {
    Bindings b{};
    for (std::size_t i = 0; i < BINDING_COUNT; ++i) b[i] = CONTROLS[i].key;
    return b;
}

// Every action a control has, in table order; `count` of `actions` are used.
struct Matches {
    std::array<Action, 6> actions{};
    std::size_t count = 0;
    const Action* begin() const { return actions.data(); }
    const Action* end() const { return actions.data() + count; }
};

// The actions of keyboard key `key` with the player's bindings: its
// rebindable action (if any), then the fixed rows that use it.
Matches actions_of_key(const Bindings& bindings, Key key);
// The actions of a controller button in a place (`where` is never Anywhere),
// or of a mouse button. Lifting a button lets go of its actions everywhere:
// pass Where::Anywhere to match every use of it.
Matches actions_of_button(Pad button, Where where);
Matches actions_of_mouse(Mouse button);

// The action bound to `key`, if any (the first in table order).
std::optional<Action> action_for(const Bindings& bindings, Key key);

// Binds `key` to `action`. A key already bound to another action swaps: that
// action takes over `action`'s old key, so every action keeps exactly one key.
// Escape and 0 are refused (returns false, nothing changes).
bool rebind(Bindings& bindings, Action action, Key key);

}  // namespace settings

// The key bindings: every keyboard action of the game, by physical key.
//
// Keys are USB HID usage codes, which are also SDL's scancodes: the position
// of a key on the keyboard, whatever letter the player's layout prints on it.
// This table is the one place that says which action a key has; the window
// app reads its bindings from it, the HUD names the bound keys, the settings
// file stores one code per action and the README lists the defaults.
// Escape is not in it: it always backs out (pause, close a screen, cancel a
// capture, quit), so no binding can lock the player in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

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
constexpr Key M = 16;
constexpr Key O = 18;
constexpr Key P = 19;
constexpr Key Q = 20;
constexpr Key R = 21;
constexpr Key S = 22;
constexpr Key V = 25;
constexpr Key W = 26;
constexpr Key DIGIT_1 = 30;
constexpr Key RETURN = 40;
constexpr Key ESCAPE = 41;
constexpr Key SPACE = 44;
constexpr Key LEFT_SHIFT = 225;
constexpr Key LAST = 511;  // highest code a binding may use
}  // namespace keys

enum class Action : std::uint8_t {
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
    Level1,
    Level2,
    Level3,
    Level4,
    FullScreen,
    Mute,
    WidthCap,   // render width cap 1440 / 1920
    Options,    // the options screen
    Ghost,      // the best run's ghost on or off
    WatchLastRun,
};

struct Binding {
    Action action;
    std::string_view id;     // the name in the settings file's [keys] table
    std::string_view label;  // on the options screen
    Key key;                 // default key
};

constexpr std::array<Binding, 22> KEY_TABLE{{
    {Action::Forward, "forward", "MOVE FORWARD", keys::W},
    {Action::Back, "back", "MOVE BACK", keys::S},
    {Action::Left, "left", "MOVE LEFT", keys::A},
    {Action::Right, "right", "MOVE RIGHT", keys::D},
    {Action::Sprint, "sprint", "SPRINT", keys::LEFT_SHIFT},
    {Action::Jump, "jump", "JUMP", keys::SPACE},
    {Action::Dash, "dash", "DASH", keys::E},
    {Action::Use, "use", "USE", keys::C},
    {Action::Anchor, "anchor", "HOLD ANCHOR", keys::G},
    {Action::Pause, "pause", "PAUSE", keys::P},
    {Action::Restart, "restart", "RESTART", keys::R},
    {Action::Start, "start", "START / NEXT LEVEL", keys::RETURN},
    {Action::Level1, "level_1", "LEVEL 1", keys::DIGIT_1},
    {Action::Level2, "level_2", "LEVEL 2", keys::DIGIT_1 + 1},
    {Action::Level3, "level_3", "LEVEL 3", keys::DIGIT_1 + 2},
    {Action::Level4, "level_4", "LEVEL 4", keys::DIGIT_1 + 3},
    {Action::FullScreen, "full_screen", "FULL SCREEN", keys::F},
    {Action::Mute, "mute", "MUTE", keys::M},
    {Action::WidthCap, "width_cap", "WIDTH CAP", keys::Q},
    {Action::Options, "options", "OPTIONS", keys::O},
    {Action::Ghost, "ghost", "GHOST ON / OFF", keys::H},
    {Action::WatchLastRun, "watch_last_run", "WATCH LAST RUN", keys::V},
}};
constexpr std::size_t ACTION_COUNT = KEY_TABLE.size();

constexpr std::size_t index_of(Action a) { return static_cast<std::size_t>(a); }
constexpr const Binding& binding_of(Action a) { return KEY_TABLE[index_of(a)]; }

// The table is in action order, so an action indexes its own row.
constexpr bool table_in_order() {
    for (std::size_t i = 0; i < ACTION_COUNT; ++i) {
        if (index_of(KEY_TABLE[i].action) != i) return false;
    }
    return true;
}
static_assert(table_in_order(), "KEY_TABLE rows follow the Action order");

// One key per action.
using Bindings = std::array<Key, ACTION_COUNT>;

constexpr Bindings default_bindings() {
    Bindings b{};
    for (std::size_t i = 0; i < ACTION_COUNT; ++i) b[i] = KEY_TABLE[i].key;
    return b;
}

// The action bound to `key`, if any (the first in table order).
std::optional<Action> action_for(const Bindings& bindings, Key key);

// Binds `key` to `action`. A key already bound to another action swaps: that
// action takes over `action`'s old key, so every action keeps exactly one key.
// Escape and 0 are refused (returns false, nothing changes).
bool rebind(Bindings& bindings, Action action, Key key);

}  // namespace settings

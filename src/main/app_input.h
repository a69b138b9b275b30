// The player's devices as the window app reads them: the names of bound keys,
// and the controller (SDL_GameController) with its sticks and triggers.
//
// The controller's buttons reach the play core as the control table's codes
// (settings/keys.h), the same table the keyboard's keys go through, so the
// game sees one `Input` whatever was used; the sticks reach it as numbers.
// Only the direction of the left stick counts, never how far it is pushed:
// the game normalises the move as it does for keys.
#pragma once

#include <array>
#include <string>

#include <SDL.h>
#include <glm/vec2.hpp>

#include "scene/hud.h"
#include "settings/keys.h"

namespace app {

// How far a trigger must travel to count as pressed (of its full travel).
constexpr float TRIGGER_PRESS = 0.5f;

// One open controller and what its events last said.
struct Pad {
    SDL_GameController* handle = nullptr;  // owned; closed by `close`
    SDL_JoystickID id = -1;
    std::array<float, SDL_CONTROLLER_AXIS_MAX> axes{};  // sticks -1..1, triggers 0..1
    std::array<bool, SDL_CONTROLLER_BUTTON_MAX> held{};
    bool right_trigger = false;  // past TRIGGER_PRESS
    bool left_trigger = false;

    bool open() const { return handle != nullptr; }
    void close();
    glm::vec2 stick(SDL_GameControllerAxis x, SDL_GameControllerAxis y) const {
        return {axes[static_cast<std::size_t>(x)], axes[static_cast<std::size_t>(y)]};
    }
    bool down(SDL_GameControllerButton b) const { return held[static_cast<std::size_t>(b)]; }
};

// The control table's name of an SDL controller button (Pad::None for one
// the game does not use).
settings::Pad pad_button(SDL_GameControllerButton button);

// An axis value as a fraction of full travel: -1..1 (SDL's -32768 counts as -1).
float axis_fraction(Sint16 value);

// The name the player's keyboard layout gives a key ("Z" for the W position on
// AZERTY), upper case; SDL's scancode name when the layout has none.
std::string key_name(SDL_Scancode key);

// What the HUD calls the controls on the keyboard with these bindings, or on
// the controller (each action's first button in the control table).
scene::Prompts keyboard_prompts(const settings::Bindings& bindings);
scene::Prompts controller_prompts(SDL_GameControllerType type);

// The name of a controller button for the pad in hand: A B X Y on most pads,
// CROSS CIRCLE SQUARE TRIANGLE on PlayStation ones.
std::string button_name(settings::Pad button, SDL_GameControllerType type);

}  // namespace app

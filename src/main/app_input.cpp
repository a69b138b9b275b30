/*
 * Translates SDL's buttons, keys and stick values into the game's own terms and builds the words
 * the prompts show. Keyboard prompts follow the bindings passed in and the current keyboard
 * layout. Controller prompts follow the control table, with the controller type choosing between
 * two sets of button words. Apart from Pad::close(), which releases an open controller, the
 * functions here keep no state.
 */
#include "main/app_input.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "game/math.h"

namespace app {

void Pad::close() {
    // The handle is closed before the reset below, which overwrites it; after that the controller
    // could no longer be released.
    if (handle) SDL_GameControllerClose(handle);
    *this = Pad{};
}

float axis_fraction(Sint16 value) {
    // The negative side of a Sint16 reaches one step further: -32768 / 32767 is slightly below -1
    // and is clamped, while 32767 gives exactly 1.
    return std::max(static_cast<float>(value) / 32767.0f, -1.0f);
}

settings::Pad pad_button(SDL_GameControllerButton button) {
    using settings::Pad;
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A: return Pad::South;
        case SDL_CONTROLLER_BUTTON_B: return Pad::East;
        case SDL_CONTROLLER_BUTTON_X: return Pad::West;
        case SDL_CONTROLLER_BUTTON_Y: return Pad::North;
        case SDL_CONTROLLER_BUTTON_BACK: return Pad::Back;
        case SDL_CONTROLLER_BUTTON_START: return Pad::Start;
        case SDL_CONTROLLER_BUTTON_LEFTSTICK: return Pad::LeftStick;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return Pad::LeftShoulder;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return Pad::RightShoulder;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return Pad::DpadUp;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return Pad::DpadDown;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return Pad::DpadLeft;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return Pad::DpadRight;
        // Buttons without a counterpart above, such as the guide button, become None. SDL reports
        // the triggers as axes, so they do not pass through this switch.
        default: return Pad::None;
    }
}

std::string key_name(SDL_Scancode key) {
    // Going through the key code gives the name in the current layout: the key at the Q position
    // reads A on a French keyboard. If the layout has no name, the scancode's name is used, then
    // its number, so the result is never empty.
    std::string name = SDL_GetKeyName(SDL_GetKeyFromScancode(key));
    if (name.empty()) name = SDL_GetScancodeName(key);
    if (name.empty()) name = "KEY " + std::to_string(static_cast<int>(key));
    // ASCII letters only: the C library's toupper follows LC_CTYPE, and in a
    // Latin-1 or Turkish locale it would change bytes of a UTF-8 name.
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return name;
}

namespace {

// key_name() alone would give LEFT SHIFT and RETURN for the two keys singled out here.
std::string bound(const settings::Bindings& b, settings::Action a) {
    const auto key = static_cast<SDL_Scancode>(b[settings::index_of(a)]);
    // The HUD's own short words for the keys the game always had.
    if (key == SDL_SCANCODE_LSHIFT) return "SHIFT";
    if (key == SDL_SCANCODE_RETURN) return "ENTER";
    return key_name(key);
}

}  // namespace

scene::Prompts keyboard_prompts(const settings::Bindings& b) {
    using settings::Action;
    // look, lift, drop and back are not set for the keyboard and keep the values a new
    // scene::Prompts has.
    scene::Prompts p;
    const std::string f = bound(b, Action::Forward);
    const std::string l = bound(b, Action::Left);
    const std::string s = bound(b, Action::Back);
    const std::string r = bound(b, Action::Right);
    // "WASD" when every move key has a one-letter name, else spelt out.
    const bool letters = f.size() == 1 && l.size() == 1 && s.size() == 1 && r.size() == 1;
    // The order is forward, left, back, right: W, A, S, D gives "WASD", and the arrow keys give
    // "UP/LEFT/DOWN/RIGHT". The size test counts bytes, so a letter outside ASCII is spelt out
    // with slashes as well.
    p.move = letters ? f + l + s + r : f + "/" + l + "/" + s + "/" + r;
    p.sprint = bound(b, Action::Sprint);
    p.jump = bound(b, Action::Jump);
    p.dash = bound(b, Action::Dash);
    p.use = bound(b, Action::Use);
    p.anchor = bound(b, Action::Anchor);
    p.pause = bound(b, Action::Pause);
    p.restart = bound(b, Action::Restart);
    p.start = bound(b, Action::Start);
    for (std::size_t k = 0; k < game::LEVEL_COUNT; ++k) {
        // Needs the level actions to follow Level1 without gaps and in level order: k = 2 takes
        // the action two places after it. An action inserted between them would put the wrong key
        // on a level.
        p.levels[k] = bound(b, static_cast<Action>(settings::index_of(Action::Level1) + k));
    }
    p.options = bound(b, Action::Options);
    p.watch = bound(b, Action::WatchLastRun);
    p.video = bound(b, Action::ExportVideo);
    p.leaderboard = bound(b, Action::Leaderboard);
    p.yes = bound(b, Action::SubmitYes);
    p.no = bound(b, Action::SubmitNo);
    return p;
}

std::string button_name(settings::Pad button, SDL_GameControllerType type) {
    // Every other type, an unknown controller included, gets the A, B, X, Y wording.
    const bool playstation = type == SDL_CONTROLLER_TYPE_PS3 || type == SDL_CONTROLLER_TYPE_PS4 ||
                             type == SDL_CONTROLLER_TYPE_PS5;
    using settings::Pad;
    switch (button) {
        case Pad::South: return playstation ? "CROSS" : "A";
        case Pad::East: return playstation ? "CIRCLE" : "B";
        case Pad::West: return playstation ? "SQUARE" : "X";
        case Pad::North: return playstation ? "TRIANGLE" : "Y";
        case Pad::Back: return playstation ? "SELECT" : "BACK";
        case Pad::Start: return playstation ? "OPTIONS" : "START";
        case Pad::LeftStick: return playstation ? "L3" : "LS";
        case Pad::LeftShoulder: return playstation ? "L1" : "LB";
        case Pad::RightShoulder: return playstation ? "R1" : "RB";
        case Pad::LeftTrigger: return playstation ? "L2" : "LT";
        case Pad::RightTrigger: return playstation ? "R2" : "RT";
        case Pad::DpadUp: return "D-PAD UP";
        case Pad::DpadRight: return "D-PAD RIGHT";
        default: return "PAD";
    }
}

scene::Prompts controller_prompts(SDL_GameControllerType type) {
    // Each action's first controller button in the control table.
    const auto name = [type](settings::Action a) { return button_name(settings::binding_of(a).pad[0].button, type); };
    using settings::Action;
    // levels and watch are not set for a controller and keep their initial values. Unlike the
    // keyboard version, this one takes no bindings, so its words depend on the control table and
    // the controller type alone.
    scene::Prompts p;
    p.move = "LEFT STICK";
    p.look = "RIGHT STICK";
    p.sprint = name(Action::Sprint);
    p.jump = name(Action::Jump);
    p.dash = name(Action::Dash);
    p.use = name(Action::Use);
    p.anchor = name(Action::Anchor);
    p.pause = name(Action::Pause);
    p.restart = name(Action::Restart);
    p.start = name(Action::Start);
    p.lift = name(Action::Lift);
    p.drop = name(Action::Drop);
    p.back = name(Action::Pause);  // pauses, as Escape does
    p.options = name(Action::Options);
    p.video = name(Action::ExportVideo);
    p.leaderboard = name(Action::Leaderboard);
    p.yes = name(Action::SubmitYes);
    p.no = name(Action::SubmitNo);
    return p;
}

}  // namespace app

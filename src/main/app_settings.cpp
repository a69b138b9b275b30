// The window shell's settings, options screen mouse and controller: how the
// player's choices reach the audio, the renderer and the window, and how the
// controller's events and clicks on the options screen reach the play core.
#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "game/math.h"
#include "main/app_window.h"
#include "render/auto_scale.h"
#include "scene/scene.h"

namespace app {

namespace {

float fraction(std::uint32_t percent) { return static_cast<float>(percent) / 100.0f; }

// What the settings fix of the quality; "auto" leaves a part to the preset.
render::QualityChoices chosen_quality(const settings::Quality& q) {
    render::QualityChoices fixed;
    if (q.render_scale != 0) fixed.render_scale = settings::render_fraction(q);
    if (q.multisampling != 0) fixed.samples = static_cast<int>(q.multisampling);
    if (q.shadow_filter != 0) {
        fixed.shadow = q.shadow_filter == 1 ? render::ShadowFilter::Single : render::ShadowFilter::Full;
    }
    return fixed;
}

}  // namespace

void App::apply_settings() {
    core.apply_settings();
    const settings::Settings& settings = core.settings;
    if (audio) {
        audio->control().set_volumes(fraction(settings.master_volume), fraction(settings.music_volume),
                                     fraction(settings.effects_volume));
    }
    if (!display) return;
    if (display->renderer) {
        apply_quality(0.0);
        display->renderer->set_screen_flash(fraction(settings.screen_flash));
    }
    // Where the driver cannot turn vertical sync off, frames simply stay paced.
    SDL_GL_SetSwapInterval(settings.vsync ? 1 : 0);
    set_full_screen(settings.full_screen);
}

void App::apply_quality(double frame_ms) {
    if (!display || !display->renderer) return;
    render::Renderer& renderer = *display->renderer;
    if (quality_choice == QualityChoice::Full) {
        auto_quality.reset();
        renderer.set_quality(render::Quality{});
        return;
    }
    const render::QualityChoices fixed =
        quality_choice == QualityChoice::Auto ? render::QualityChoices{} : chosen_quality(core.settings.quality);
    if (!auto_quality || auto_quality->fixed() != fixed) auto_quality.emplace(renderer.software(), fixed, kept_scale);
    if (frame_ms > 0.0) auto_quality->frame_presented(frame_ms);
    renderer.set_quality(auto_quality->quality());
}

void App::end_run() {
    core.end_run();
    // Where `auto` settled, for the next run to start at.
    const std::optional<float> settled = auto_quality ? auto_quality->settled_scale() : std::nullopt;
    if (auto_scale_file && settled && settled != kept_scale) {
        if (auto failure = render::save_kept_scale(*auto_scale_file, *settled)) {
            fmt::print(stderr, "The render scale to start at next time was not kept: {}\n", *failure);
        }
    }
}

bool App::full_screen() const {
    return display && (SDL_GetWindowFlags(display->window) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
                          SDL_WINDOW_FULLSCREEN_DESKTOP;
}

void App::set_full_screen(bool on) {
    if (!display || full_screen() == on) return;
    SDL_SetWindowFullscreen(display->window, on ? static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP) : 0u);
}

scene::Prompts App::prompts() const {
    if (core.last_device == play::Device::Controller && pad.open()) {
        return controller_prompts(SDL_GameControllerGetType(pad.handle));
    }
    return keyboard_prompts(core.settings.keys);
}

std::string App::online_shown() const {
    const scene::Prompts names = prompts();
    std::string line = core.online_line(names.yes, names.no);
    // What the board said is drawn only when the font has every glyph of it.
    if (scene::missing_glyph_count(line) > 0) line = "THE BOARD'S ANSWER CANNOT BE SHOWN";
    return line;
}

std::optional<glm::vec2> App::hud_point(int x, int y) const {
    if (!display || display->width == 0 || display->height == 0) return std::nullopt;
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(display->window, &w, &h);
    if (w <= 0 || h <= 0) return std::nullopt;
    // Window points to the HUD's pixels (the render size, stretched over the window).
    const play::RenderSize size = play::render_size(core.width_cap, display->width, display->height);
    return glm::vec2(static_cast<float>(x) * static_cast<float>(size.width) / static_cast<float>(w),
                     static_cast<float>(y) * static_cast<float>(size.height) / static_cast<float>(h));
}

// ---- options screen -------------------------------------------------------

bool App::options_mouse(const SDL_Event& event) {
    using Outcome = play::OptionsMenu::Outcome;
    play::OptionsMenu& options = core.options;
    play::LeaderboardCard& board = core.leaderboard;
    settings::Settings& settings = core.settings;
    const bool menu = options.is_open();
    if (event.type == SDL_MOUSEWHEEL) {
        if (event.wheel.y == 0) return true;
        const int delta = event.wheel.y > 0 ? -1 : 1;
        if (!menu) {
            board.move(delta);
        } else if (!options.capturing()) {
            options.move(delta);
            core.requests.ui_sound = play::UiSound::Move;
        }
        return true;
    }
    if (event.type != SDL_MOUSEBUTTONDOWN) return event.type == SDL_MOUSEBUTTONUP;
    if (options.capturing()) return true;
    const auto at = hud_point(event.button.x, event.button.y);
    if (!at || !display) return true;
    const play::RenderSize size = play::render_size(core.width_cap, display->width, display->height);
    const scene::OptionsLayout l =
        scene::options_layout(static_cast<float>(size.width), static_cast<float>(size.height), hud_scale());
    const std::optional<std::size_t> shown = l.row_at(at->x, at->y);
    if (!shown) return true;
    const std::size_t row = *shown;
    if (!menu) {
        // The board's rows as drawn last: a click on BACK closes it.
        if (board.select(board.screen(l.visible_rows).first + row)) board.activate();
        return true;
    }
    if (!options.select(options.first_shown(l.visible_rows) + row)) return true;
    // Left click: the row's action (the next value); right click: the value before.
    Outcome outcome = event.button.button == SDL_BUTTON_RIGHT ? options.adjust(settings, -1)
                                                              : options.activate(settings);
    core.requests.ui_sound = play::UiSound::Confirm;
    core.menu_outcome(outcome);
    return true;
}

// ---- controller -----------------------------------------------------------

void App::controller_added(int device_index) {
    if (pad.open() || !SDL_IsGameController(device_index)) return;
    SDL_GameController* handle = SDL_GameControllerOpen(device_index);
    if (!handle) {
        fmt::print(stderr, "controller: {}\n", SDL_GetError());
        return;
    }
    pad.handle = handle;
    pad.id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(handle));
}

void App::controller_removed(SDL_JoystickID id) {
    if (!pad.open() || pad.id != id) return;
    // Its buttons and triggers let go first, then the core hears it went.
    for (std::size_t b = 0; b < pad.held.size(); ++b) {
        if (pad.held[b]) core.button(pad_button(static_cast<SDL_GameControllerButton>(b)), false);
    }
    if (pad.right_trigger) core.button(settings::Pad::RightTrigger, false);
    if (pad.left_trigger) core.button(settings::Pad::LeftTrigger, false);
    pad.close();
    core.controller_lost();
    // Another controller still plugged in takes over.
    for (int i = 0; i < SDL_NumJoysticks() && !pad.open(); ++i) controller_added(i);
}

void App::controller_button(const SDL_ControllerButtonEvent& event) {
    if (!pad.open() || event.which != pad.id || event.button >= SDL_CONTROLLER_BUTTON_MAX) return;
    const bool pressed = event.state == SDL_PRESSED;
    pad.held[event.button] = pressed;
    core.button(pad_button(static_cast<SDL_GameControllerButton>(event.button)), pressed);
}

void App::controller_axis(const SDL_ControllerAxisEvent& event) {
    if (!pad.open() || event.which != pad.id || event.axis >= SDL_CONTROLLER_AXIS_MAX) return;
    const float value = axis_fraction(event.value);
    pad.axes[event.axis] = value;
    core.left_stick = pad.stick(SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY);
    core.right_stick = pad.stick(SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY);
    core.axis_moved(value);

    // The triggers are buttons once pulled past half their travel.
    const bool right = event.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
    const bool left = event.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT;
    if (!right && !left) return;
    bool& was = right ? pad.right_trigger : pad.left_trigger;
    const bool now = value > TRIGGER_PRESS;
    if (now == was) return;
    was = now;
    core.button(right ? settings::Pad::RightTrigger : settings::Pad::LeftTrigger, now);
}

}  // namespace app

// The window app's settings, options screen and controller: how the player's
// choices reach the audio, the renderer and the window, and how the
// controller and the options screen feed the same state as keys and mouse.
#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "game/math.h"
#include "main/app_window.h"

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
    width_cap = settings.width_cap;
    racing.race.ghost_enabled = settings.ghost;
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
        quality_choice == QualityChoice::Auto ? render::QualityChoices{} : chosen_quality(settings.quality);
    if (!auto_quality || auto_quality->fixed() != fixed) auto_quality.emplace(renderer.software(), fixed);
    if (frame_ms > 0.0) auto_quality->frame_presented(frame_ms);
    renderer.set_quality(auto_quality->quality());
}

void App::set_full_screen(bool on) {
    if (!display) return;
    const bool full = (SDL_GetWindowFlags(display->window) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
                      SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (full == on) return;
    SDL_SetWindowFullscreen(display->window, on ? static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP) : 0u);
}

void App::settings_changed() {
    apply_settings();
    if (!settings_file || settings == settings_file->saved) return;
    SettingsFile& f = *settings_file;
    if (auto failure = settings::save(f.path, settings, f.text, f.keep_aside)) {
        // Said once per kind of failure, not on every step of a slider.
        if (*failure != f.last_error) fmt::print(stderr, "Could not save settings: {}\n", *failure);
        f.last_error = *failure;
        return;
    }
    if (f.keep_aside) fmt::print(stderr, "{}: the old file was kept as {}.bak\n", f.path.string(), f.path.filename().string());
    f.text = settings::format(settings, f.keep_aside ? std::string_view{} : std::string_view(f.text));
    f.keep_aside = false;
    f.saved = settings;
    f.last_error.clear();
}

scene::ViewStyle App::view_style() const {
    return scene::ViewStyle{settings.fov, fraction(settings.head_motion), true};
}

scene::Prompts App::prompts() const {
    if (last_device == Device::Controller && pad.open()) {
        return controller_prompts(SDL_GameControllerGetType(pad.handle));
    }
    return keyboard_prompts(settings.keys);
}

std::optional<glm::vec2> App::hud_point(int x, int y) const {
    if (!display || display->width == 0 || display->height == 0) return std::nullopt;
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(display->window, &w, &h);
    if (w <= 0 || h <= 0) return std::nullopt;
    // Window points to the HUD's pixels (the render size, stretched over the window).
    const RenderSize size = render_size(width_cap, display->width, display->height);
    return glm::vec2(static_cast<float>(x) * static_cast<float>(size.width) / static_cast<float>(w),
                     static_cast<float>(y) * static_cast<float>(size.height) / static_cast<float>(h));
}

// ---- options screen -------------------------------------------------------

void App::open_options() {
    if (fighting_unpaused()) return;
    options.open();
    held_keys.clear();
    magnet_down = false;
    clear_one_shots();
    lock_mouse(false);
}

bool App::options_key(SDL_Scancode key) {
    using Outcome = OptionsMenu::Outcome;
    if (options.capturing()) {
        if (key == SDL_SCANCODE_ESCAPE) {
            options.cancel_capture();
        } else if (options.capture_key(settings, static_cast<settings::Key>(key)) == Outcome::Changed) {
            settings_changed();
        }
        return true;
    }
    Outcome outcome = Outcome::None;
    switch (key) {
        case SDL_SCANCODE_ESCAPE: options.close(); break;
        case SDL_SCANCODE_UP: options.move(-1); break;
        case SDL_SCANCODE_DOWN: options.move(1); break;
        case SDL_SCANCODE_LEFT: outcome = options.adjust(settings, -1); break;
        case SDL_SCANCODE_RIGHT: outcome = options.adjust(settings, 1); break;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
        case SDL_SCANCODE_SPACE: outcome = options.activate(settings); break;
        default:
            // The key that opened the screen closes it too.
            if (settings::action_for(settings.keys, static_cast<settings::Key>(key)) ==
                settings::Action::Options) {
                options.close();
            }
            break;
    }
    if (outcome == Outcome::Changed) settings_changed();
    return true;
}

bool App::options_mouse(const SDL_Event& event) {
    using Outcome = OptionsMenu::Outcome;
    if (event.type == SDL_MOUSEWHEEL) {
        if (!options.capturing()) options.move(event.wheel.y > 0 ? -1 : event.wheel.y < 0 ? 1 : 0);
        return true;
    }
    if (event.type != SDL_MOUSEBUTTONDOWN) return event.type == SDL_MOUSEBUTTONUP;
    if (options.capturing()) return true;
    const auto at = hud_point(event.button.x, event.button.y);
    if (!at || !display) return true;
    const RenderSize size = render_size(width_cap, display->width, display->height);
    const scene::OptionsLayout l =
        scene::options_layout(static_cast<float>(size.width), static_cast<float>(size.height));
    if (!(at->x >= l.x && at->x < l.x + l.width && at->y >= l.y)) return true;
    const auto row = static_cast<std::size_t>((at->y - l.y) / l.row_height);
    if (row >= l.visible_rows) return true;
    if (!options.select(options.first_shown(l.visible_rows) + row)) return true;
    // Left click: the row's action (the next value); right click: the value before.
    Outcome outcome = event.button.button == SDL_BUTTON_RIGHT ? options.adjust(settings, -1)
                                                              : options.activate(settings);
    if (outcome == Outcome::Changed) settings_changed();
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
    pad.close();
    last_device = Device::Keyboard;
    magnet_down = false;
    // A controller lost in a fight leaves a player who cannot act: pause.
    if (fighting_unpaused() && !tour) {
        paused = true;
        held_keys.clear();
        lock_mouse(false);
    }
    // Another controller still plugged in takes over.
    for (int i = 0; i < SDL_NumJoysticks() && !pad.open(); ++i) controller_added(i);
}

void App::controller_button(const SDL_ControllerButtonEvent& event) {
    if (!pad.open() || event.which != pad.id || event.button >= SDL_CONTROLLER_BUTTON_MAX) return;
    const bool pressed = event.state == SDL_PRESSED;
    pad.held[event.button] = pressed;
    last_device = Device::Controller;
    if (!pressed) return;
    const auto button = static_cast<SDL_GameControllerButton>(event.button);

    if (options.is_open()) {
        using Outcome = OptionsMenu::Outcome;
        Outcome outcome = Outcome::None;
        if (options.capturing()) {
            // Bindings are keyboard keys: East or Back cancels the capture.
            if (button == SDL_CONTROLLER_BUTTON_B || button == SDL_CONTROLLER_BUTTON_BACK) options.cancel_capture();
            return;
        }
        switch (button) {
            case SDL_CONTROLLER_BUTTON_DPAD_UP: options.move(-1); break;
            case SDL_CONTROLLER_BUTTON_DPAD_DOWN: options.move(1); break;
            case SDL_CONTROLLER_BUTTON_DPAD_LEFT: outcome = options.adjust(settings, -1); break;
            case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: outcome = options.adjust(settings, 1); break;
            case SDL_CONTROLLER_BUTTON_A: outcome = options.activate(settings); break;
            case SDL_CONTROLLER_BUTTON_B:
            case SDL_CONTROLLER_BUTTON_START: options.close(); break;
            default: break;
        }
        if (outcome == Outcome::Changed) settings_changed();
        return;
    }

    switch (button) {
        case SDL_CONTROLLER_BUTTON_START:
            if (game.phase == game::Phase::Fight) {
                toggle_pause();
            } else {
                start_level(game.level);
            }
            break;
        case SDL_CONTROLLER_BUTTON_BACK: start_level(game.level); break;
        case SDL_CONTROLLER_BUTTON_A:
            if (fighting_unpaused()) {
                jump_edge = true;
            } else if (!paused || game.phase != game::Phase::Fight) {
                // On the title, win and loss cards South starts, as Enter does.
                start_level(game.phase == game::Phase::Won ? (game.level + 1) % 4 : game.level);
            }
            break;
        case SDL_CONTROLLER_BUTTON_B:
            if (!paused) dash_edge = true;
            break;
        case SDL_CONTROLLER_BUTTON_X:
            if (!paused) use_edge = true;
            break;
        case SDL_CONTROLLER_BUTTON_Y:
            if (!fighting_unpaused()) open_options();  // in a fight it holds the anchor
            break;
        default: break;
    }
}

void App::controller_axis(const SDL_ControllerAxisEvent& event) {
    if (!pad.open() || event.which != pad.id || event.axis >= SDL_CONTROLLER_AXIS_MAX) return;
    const float value = axis_fraction(event.value);
    pad.axes[event.axis] = value;
    // Resting sticks drift a little: only a push past the dead zone counts as use.
    if (std::fabs(value) > std::max(settings.dead_zone, 0.2f)) last_device = Device::Controller;

    const bool right = event.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
    const bool left = event.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT;
    if (!right && !left) return;
    bool& was = right ? pad.right_trigger : pad.left_trigger;
    const bool now = value > TRIGGER_PRESS;
    if (now == was) return;
    was = now;
    // The triggers are the mouse buttons: ignored on cards and while paused.
    if (paused || game.phase != game::Phase::Fight || options.is_open()) return;
    if (right) {
        magnet_down = now;
        throw_edge = !now;
    } else if (now) {
        drop_edge = true;
        magnet_down = false;
    }
}

void App::stick_look(float dt) {
    if (!pad.open()) return;
    const glm::vec2 look =
        dead_zone(pad.stick(SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY), settings.dead_zone);
    const float length = std::sqrt(look.x * look.x + look.y * look.y);
    if (!(length > 0.0f)) return;
    // A steady rate for a steady push: no acceleration, only the response curve.
    const float rate = STICK_TURN * settings.look_speed * response(length, settings.response_curve) / length;
    yaw -= look.x * rate * dt;
    const float up = settings.invert_y ? -look.y : look.y;
    pitch = std::clamp(pitch - up * rate * dt, -PITCH_LIMIT, PITCH_LIMIT);
}

}  // namespace app

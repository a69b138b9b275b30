#include "main/app_window.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <string_view>

#include <fmt/core.h>

#include "common/result.h"
#include "game/math.h"
#include "main/verify.h"
#include "render/context.h"
#include "scene/race.h"

namespace app {

namespace {

// Whole seconds plus nanoseconds, in single precision; never negative.
float seconds_between(Clock::time_point from, Clock::time_point to) {
    if (to <= from) return 0.0f;
    auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count();
    auto whole = elapsed / 1'000'000'000;
    auto nanos = elapsed % 1'000'000'000;
    return static_cast<float>(whole) + static_cast<float>(nanos) / 1e9f;
}

std::uint32_t pixels(int size) { return size > 0 ? static_cast<std::uint32_t>(size) : 0u; }

}  // namespace

Display::~Display() {
    if (context) SDL_GL_MakeCurrent(window, context);
    target.reset();
    renderer.reset();
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
}

RenderSize render_size(std::uint32_t width_cap, std::uint32_t width, std::uint32_t height) {
    float scale = std::min(static_cast<float>(width_cap) / static_cast<float>(width), 1.0f);
    float w = static_cast<float>(width) * scale;
    float h = static_cast<float>(height) * scale;
    return {std::max(game::to_count(w), 1u), std::max(game::to_count(h), 1u)};
}

App::App(game::Game game_, Pilot pilot_, bool tour_, const records::Records& records_,
         std::optional<std::uint64_t> frames_limit_)
    : game(std::move(game_)),
      pilot(pilot_),
      tour(tour_),
      records(records_),
      frames_limit(frames_limit_) {}

void App::resumed() {
    if (display) return;
    // The sound system may take a tenth of a second or more to open its
    // device (or to find there is none); that happens while the window and
    // the renderer are made, and the game is heard from the first redraw
    // after it is ready. The stream shares only its control block with us.
    if (!audio && !audio_opening.valid()) {
        audio_opening = std::async(std::launch::async, [] { return audio::Audio::create(); });
    }
    auto made = std::make_unique<Display>();

    render::request_gl_attributes();
    made->window = SDL_CreateWindow(WINDOW_TITLE, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    WINDOW_WIDTH, WINDOW_HEIGHT,
                                    SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI |
                                        SDL_WINDOW_RESIZABLE);
    if (!made->window) {
        error = fmt::format("could not create the window: {}", SDL_GetError());
        running = false;
        return;
    }
    made->context = SDL_GL_CreateContext(made->window);
    if (!made->context) {
        error = fmt::format("could not create an OpenGL 4.1 core context: {}", SDL_GetError());
        running = false;
        return;
    }
    SDL_GL_MakeCurrent(made->window, made->context);
    // Wait for vertical blank; where the driver cannot, frames simply come faster.
    SDL_GL_SetSwapInterval(1);

    auto renderer = render::Renderer::create();
    if (auto* failure = common::failure(renderer)) {
        error = *failure;
        running = false;
        return;
    }
    made->renderer.emplace(std::move(std::get<render::Renderer>(renderer)));
    // A frame too busy for the buffers, or a GL error in one, never ends a game.
    made->renderer->draw_what_fits();

    int w = 0;
    int h = 0;
    SDL_GL_GetDrawableSize(made->window, &w, &h);
    made->width = std::max(pixels(w), 1u);
    made->height = std::max(pixels(h), 1u);
    display = std::move(made);
    last_frame = Clock::now();
}

void App::take_audio(bool wait) {
    if (!audio_opening.valid()) return;
    if (!wait && audio_opening.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        return;
    }
    auto started = audio_opening.get();
    if (auto* failure = common::failure(started)) {
        fmt::print(stderr, "audio unavailable: {}\n", *failure);
    } else {
        audio.emplace(std::move(std::get<audio::Audio>(started)));
    }
    apply_settings();
}

void App::handle_event(const SDL_Event& event) {
    if (options.is_open() && options_mouse(event)) return;
    switch (event.type) {
        case SDL_QUIT: running = false; break;
        case SDL_WINDOWEVENT: window_event(event.window); break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: key_event(event.key); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: mouse_button(event.button); break;
        case SDL_MOUSEMOTION:
            mouse_motion(static_cast<float>(event.motion.xrel), static_cast<float>(event.motion.yrel));
            break;
        case SDL_CONTROLLERDEVICEADDED: controller_added(event.cdevice.which); break;
        case SDL_CONTROLLERDEVICEREMOVED: controller_removed(event.cdevice.which); break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: controller_button(event.cbutton); break;
        case SDL_CONTROLLERAXISMOTION: controller_axis(event.caxis); break;
        default: break;
    }
}

void App::window_event(const SDL_WindowEvent& event) {
    switch (event.event) {
        case SDL_WINDOWEVENT_CLOSE: running = false; break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            if (display) {
                // The event carries the logical size; frames are drawn at the physical one.
                int w = 0;
                int h = 0;
                SDL_GL_GetDrawableSize(display->window, &w, &h);
                display->width = pixels(w);
                display->height = pixels(h);
            }
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (display) {
                if (SDL_SetRelativeMouseMode(SDL_FALSE) != 0) {
                    fmt::print(stderr, "cursor grab: {}\n", SDL_GetError());
                    paused = true;
                } else {
                    SDL_ShowCursor(SDL_ENABLE);
                }
                grabbed = false;
            }
            held_keys.clear();
            magnet_down = false;
            clear_one_shots();
            if (!tour && game.phase == game::Phase::Fight && settings.pause_on_focus_loss) paused = true;
            if (audio) audio->update(game, true);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_EXPOSED: {
            bool hidden = event.event == SDL_WINDOWEVENT_MINIMIZED ||
                          event.event == SDL_WINDOWEVENT_HIDDEN;
            if (display) display->occluded = hidden;
            // The time spent hidden is not played.
            last_frame = Clock::now();
            break;
        }
        default: break;
    }
}

void App::mouse_motion(float dx, float dy) {
    if (!grabbed || paused || tour || playback) return;
    last_device = Device::Keyboard;
    // (Exactly today's turn at sensitivity 1.)
    const float turn = MOUSE_TURN * settings.sensitivity;
    yaw -= turn * dx;
    pitch = std::clamp(pitch - (settings.invert_y ? -turn : turn) * dy, -PITCH_LIMIT, PITCH_LIMIT);
}

void App::mouse_button(const SDL_MouseButtonEvent& event) {
    last_device = Device::Keyboard;
    if (event.state == SDL_PRESSED && event.button == SDL_BUTTON_LEFT && !fighting_unpaused() &&
        !playback) {
        // The card's options entry.
        const auto at = hud_point(event.x, event.y);
        const auto size = display ? render_size(width_cap, display->width, display->height) : RenderSize{};
        if (at && scene::options_entry(static_cast<float>(size.width), static_cast<float>(size.height))
                      .contains(at->x, at->y)) {
            open_options();
            return;
        }
    }
    if (paused || game.phase != game::Phase::Fight || playback) return;
    bool pressed = event.state == SDL_PRESSED;
    if (pressed && !grabbed && display) lock_mouse(true);
    if (event.button == SDL_BUTTON_LEFT) {
        magnet_down = pressed;
        throw_edge = !pressed;
    } else if (event.button == SDL_BUTTON_RIGHT && pressed) {
        drop_edge = true;
        magnet_down = false;
    }
}

void App::key_event(const SDL_KeyboardEvent& event) {
    SDL_Scancode key = event.keysym.scancode;
    if (key == SDL_SCANCODE_UNKNOWN) return;
    last_device = Device::Keyboard;
    if (event.state != SDL_PRESSED) {
        held_keys.erase(key);
        return;
    }
    if (options.is_open()) {
        // The options screen takes every key; nothing reaches the game.
        if (event.repeat == 0 || !options.capturing()) options_key(key);
        return;
    }
    held_keys.insert(key);
    if (event.repeat != 0) return;
    // F12 is not bindable either: it always takes a screenshot, in play and in playback.
    if (key == SDL_SCANCODE_F12) {
        screenshots.requested = true;
        return;
    }
    if (playback) {
        playback_key(key);
        return;
    }

    // Escape is not bindable: it always backs out.
    if (key == SDL_SCANCODE_ESCAPE) {
        if (fighting_unpaused()) {
            paused = true;
            magnet_down = false;
            held_keys.clear();
            lock_mouse(false);
        } else {
            running = false;
        }
        return;
    }
    const std::optional<settings::Action> action = settings::action_for(settings.keys, key);
    if (!action) return;
    using settings::Action;
    switch (*action) {
        case Action::Pause: toggle_pause(); break;
        case Action::Restart: start_level(game.level); break;
        case Action::Start:
            // After a win the next level follows, the last one wrapping to the first.
            start_level(game.phase == game::Phase::Won ? (game.level + 1) % game::LEVEL_COUNT : game.level);
            break;
        case Action::Level1:
        case Action::Level2:
        case Action::Level3:
        case Action::Level4: {
            static_assert(game::LEVEL_COUNT == 4, "one number key per level");
            if (fighting_unpaused()) break;
            std::size_t level = settings::index_of(*action) - settings::index_of(Action::Level1);
            if (recording.attempt) recording.end_attempt(game, replay::Result::Switch, false, false, *worker);
            game = game::Game::for_level(level);
            game.best = records[level].score;
            recording.level_start(level, false);
            recording.set_best(game.best);
            paused = false;
            win_recorded = false;
            lock_mouse(false);
            break;
        }
        case Action::Dash:
            if (!paused) dash_edge = true;
            break;
        case Action::Jump:
            if (!paused) jump_edge = true;
            break;
        case Action::Use:
            if (!paused) use_edge = true;
            break;
        case Action::FullScreen:
            if (display) {
                bool full = (SDL_GetWindowFlags(display->window) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
                            SDL_WINDOW_FULLSCREEN_DESKTOP;
                settings.full_screen = !full;
                settings_changed();
            }
            break;
        case Action::Mute:
            if (audio) audio->toggle_mute();
            break;
        case Action::WidthCap:
            settings.width_cap = width_cap == 1440 ? 1920 : 1440;
            settings_changed();
            break;
        case Action::Ghost:
            settings.ghost = !settings.ghost;
            settings_changed();
            break;
        case Action::WatchLastRun: watch_last_run(); break;
        case Action::Options:
            if (!fighting_unpaused()) open_options();
            break;
        default: break;  // held: moves, sprint, anchor
    }
}

void App::toggle_pause() {
    paused = !paused;
    held_keys.clear();
    magnet_down = false;
    lock_mouse(fighting_unpaused());
}

void App::lock_mouse(bool lock) {
    if (!display) return;
    if (SDL_SetRelativeMouseMode(lock ? SDL_TRUE : SDL_FALSE) != 0) {
        fmt::print(stderr, "cursor grab: {}\n", SDL_GetError());
        paused = true;
        grabbed = false;
        return;
    }
    SDL_ShowCursor(lock ? SDL_DISABLE : SDL_ENABLE);
    grabbed = lock;
}

void App::start_level(std::size_t level) {
    if (recording.attempt) recording.end_attempt(game, replay::Result::Restart, false, false, *worker);
    game = game::Game::for_level(level);
    game.best = records[level].score;
    game.begin();
    if (!tour) recording.begin_attempt();
    recording.level_start(level, true);
    recording.set_best(game.best);
    racing.level_start(level);
    win_recorded = false;
    magnet_down = false;
    clear_one_shots();
    paused = false;
    held_keys.clear();
    pilot = Pilot{};
    yaw = 3.14159274f;
    pitch = 0.34f;
    if (display) lock_mouse(true);
}

void App::clear_one_shots() {
    throw_edge = false;
    drop_edge = false;
    dash_edge = false;
    jump_edge = false;
    use_edge = false;
}

game::Input App::held_input(const scene::Camera& camera, const scene::Aim& aim) const {
    glm::vec3 look = camera.look_at - camera.eye;
    look.y = 0.0f;
    glm::vec3 f = game::unit_or_zero(look);
    using settings::Action;
    float fwd = (held_action(Action::Forward) ? 1.0f : 0.0f) - (held_action(Action::Back) ? 1.0f : 0.0f);
    float strafe = (held_action(Action::Right) ? 1.0f : 0.0f) - (held_action(Action::Left) ? 1.0f : 0.0f);
    // The left stick when no move key is held: its direction only, at the
    // length a key gives (the game evens moves out).
    if (fwd == 0.0f && strafe == 0.0f) {
        const glm::vec2 stick = game::unit_or_zero(
            dead_zone(pad.stick(SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY), settings.dead_zone));
        fwd = -stick.y;
        strafe = stick.x;
    }

    game::Input input;
    // Not scaled: a diagonal is longer than 1 and the game evens it out.
    input.move_x = f.x * fwd - f.z * strafe;
    input.move_z = f.z * fwd + f.x * strafe;
    input.target = aim.target;
    input.aim = aim.point;
    input.magnet = magnet_down;
    input.throw_ = throw_edge;
    input.drop = drop_edge;
    input.dash = dash_edge;
    input.jump = jump_edge;
    input.use_key = use_edge;
    input.sprint = held_action(Action::Sprint) || pad.down(SDL_CONTROLLER_BUTTON_LEFTSTICK);
    input.anchor = held_action(Action::Anchor) || pad.down(SDL_CONTROLLER_BUTTON_Y) ||
                   pad.down(SDL_CONTROLLER_BUTTON_LEFTSHOULDER) ||
                   pad.down(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    return input;
}

Clock::time_point App::about_to_wait(Clock::time_point now, bool& redraw) const {
    redraw = display && !display->occluded;
    // A frame cap holds the next redraw back until its time.
    if (redraw && settings.frame_cap > 0 && now < next_frame) {
        redraw = false;
        return std::min(next_frame, now + WAKE_INTERVAL);
    }
    return now + WAKE_INTERVAL;
}

void App::count_frame(float dt) {
    frame_count += 1;
    if (frame_count > UNTIMED_FRAMES) frame_times.add(static_cast<double>(dt) * 1000.0);
    if (frame_count % STATUS_EVERY == 0) {
        fmt::print(stderr, "frames={} t={:.1f} hp={:.0f} phase={} nodes={} throws={} hits={}\n",
                   frame_count, game.clock, game.health, game::phase_name(game.phase),
                   triple(game.nodes), game.throws, game.hits);
    }
}

void App::redraw(Clock::time_point now) {
    float dt = seconds_between(last_frame, now);
    last_frame = now;
    if (settings.frame_cap > 0) {
        next_frame = now + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(1.0 / settings.frame_cap));
    }
    if (!paused && !tour && !playback && !options.is_open()) stick_look(std::min(dt, MAX_FRAME_SECONDS));

    bool drawable = display && !display->occluded && display->width != 0 && display->height != 0;
    if (drawable) {
        RenderSize size = render_size(width_cap, display->width, display->height);
        float aspect = static_cast<float>(size.width) / static_cast<float>(size.height);
        advance(dt, size);
        screenshot_notice = screenshots.notice(dt);
        take_audio(false);
        if (audio) audio->update(game, paused);

        present(size.width, size.height, aspect);
        if (!running) return;
        count_frame(dt);
        if (auto_quality) apply_quality(static_cast<double>(dt) * 1000.0);
    }

    if (frames_limit && frame_count >= *frames_limit) running = false;
}

void App::advance(float dt, RenderSize size) {
    if (playback) {
        // A journal plays itself: no input, no journal, no records.
        playback->advance(dt, game);
        if (playback->timedemo && playback->ended) running = false;
        clear_one_shots();
        return;
    }
    float aspect = static_cast<float>(size.width) / static_cast<float>(size.height);
    float step = std::min(dt, MAX_FRAME_SECONDS);
    if (!paused) {
        // The game's own view: the player's field of view and comfort choices
        // only change what is drawn.
        scene::Camera camera = play_camera(aspect);
        float cx = static_cast<float>(size.width) / 2.0f;
        float cy = static_cast<float>(size.height) / 2.0f;
        scene::Aim aim = camera.aim(game, cx, cy, static_cast<float>(size.width),
                                    static_cast<float>(size.height));
        game::Input input;
        if (tour) {
            input = pilot.input(game, step);
            // The view follows where the pilot aims.
            glm::vec3 d = game::unit_or_zero(input.aim - (game.player + glm::vec3(0.0f, 1.85f, 0.0f)));
            yaw = std::atan2(d.x, d.z);
            pitch = std::clamp(std::asin(d.y), -TOUR_PITCH_LIMIT, TOUR_PITCH_LIMIT);
        } else {
            input = held_input(camera, aim);
        }
        game.update(input, step);

        // The journal keeps the view as it will be drawn, after the update.
        replay::View view;
        view.yaw = yaw;
        view.pitch = pitch;
        view.fov = play_camera(aspect).fov_y;
        view.width = static_cast<std::uint16_t>(std::min<std::uint32_t>(size.width, 16384));
        view.height = static_cast<std::uint16_t>(std::min<std::uint32_t>(size.height, 16384));
        recording.frame(step, input, view, game);
        racing.after_update(game);
        if (!tour) coach_frame(input);
    }
    record_outcome();
    clear_one_shots();
}

// A finished fight: the attempt's journal closes on the state straight after
// the update; then a win raises the records (saved by the worker) and the
// game's `best`.
void App::record_outcome() {
    if (game.phase == game::Phase::Fight) return;
    bool won = game.phase == game::Phase::Won;
    bool keeps_records = !tour && !frames_limit && !playback && game.level < records.size();
    const records::Record before = keeps_records ? records[game.level] : records::Record{};
    if (recording.attempt && game.phase != game::Phase::Title) {
        bool best_score = won && keeps_records && game.score > before.score;
        bool best_time = won && keeps_records && (before.time == 0.0f || game.clock < before.time);
        recording.end_attempt(game, won ? replay::Result::Won : replay::Result::Lost, best_score, best_time,
                              *worker, keeps_records ? std::optional<float>(before.time) : std::nullopt);
    }
    racing.run_ended(game, recording.last_attempt, *worker);
    if (!won || win_recorded) return;
    win_recorded = true;
    // Tours and timed runs leave the records alone.
    if (!keeps_records) return;
    records::note_win(records, game);
    recording.set_best(game.best);
    if (records_file) {
        worker->submit([file = *records_file, saved = records] {
            if (auto failure = records::save(file, saved)) {
                fmt::print(stderr, "Could not save records: {}\n", *failure);
            }
        });
    }
}

void App::end_run() { recording.end_run(game, *worker); }

void App::present(std::uint32_t render_width, std::uint32_t render_height, float aspect) {
    Display& d = *display;
    if (!d.target || d.target->width() != d.width || d.target->height() != d.height) {
        d.target.reset();
        auto made = render::Target::create(d.width, d.height);
        if (auto* failure = common::failure(made)) {
            error = *failure;
            running = false;
            return;
        }
        d.target.emplace(std::move(std::get<render::Target>(made)));
    }

    // The mouse is free on the title, win and loss screens.
    if (game.phase != game::Phase::Fight && grabbed) lock_mouse(false);

    // Drawn with the player's view; the aim was taken with the game's own.
    scene::Camera camera = view_camera(aspect);
    const scene::Prompts names = prompts();
    std::optional<scene::OptionsScreen> screen;
    if (options.is_open()) {
        const scene::OptionsLayout layout = scene::options_layout(static_cast<float>(render_width),
                                                                  static_cast<float>(render_height));
        screen = options.screen(
            settings, [](settings::Key k) { return key_name(static_cast<SDL_Scancode>(k)); },
            layout.visible_rows);
    }
    scene::Overlay overlay;
    overlay.prompts = &names;
    overlay.options = screen ? &*screen : nullptr;
    overlay.records_file = records_shown;
    overlay.screenshot_saved = screenshot_notice;
    const scene::Guidance guide = guidance();
    overlay.guidance = &guide;
    hud_memory.see(game);
    overlay.memory = &hud_memory;
    scene::Race race = racing.view(game);
    race.can_watch = recording.last_attempt.has_value();
    auto drawn = playback ? draw_playback(render_width, render_height, aspect)
                          : d.renderer->draw(*d.target, game, camera, render_width, render_height, paused,
                                             static_cast<float>(render_width) / 2.0f,
                                             static_cast<float>(render_height) / 2.0f, race, &overlay);
    if (auto* failure = common::failure(drawn)) {
        error = *failure;
        running = false;
        return;
    }
    if (screenshots.requested) {
        // The finished frame, read back as a capture reads it; written by the worker.
        screenshots.requested = false;
        screenshots.save(d.target->read_pixels(), d.target->width(), d.target->height(), *worker);
    }
    d.target->blit_to_screen(static_cast<int>(d.width), static_cast<int>(d.height));
    SDL_GL_SwapWindow(d.window);
}

}  // namespace app

/*
 * Owns the window, the GL context, the renderer and the sound, and drives the play core from them.
 * SDL events come in through handle_event, which passes them to the core; the core answers with
 * flags in core.requests, which follow_requests takes and carries out. redraw measures the frame's
 * time, advances the core, feeds the sound and calls present, which gathers the overlay, draws
 * into the target and swaps the window. resumed has to make the display before anything can be
 * drawn. A fatal failure puts its text in `error` and clears core.running.
 */
#include "main/app_window.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "common/result.h"
#include "game/math.h"
#include "main/command_line_usage.h"
#include "main/verify.h"
#include "paths/paths.h"
#include "render/context.h"
#include "scene/icon.h"
#include "scene/race.h"
#include "scene/scene.h"

namespace app {

namespace {

// The icon of the desktop entry, for window systems that take it from the
// window; SDL copies the pixels.
void set_window_icon(SDL_Window* window) {
    constexpr int ICON_SIZE = 64;
    std::vector<std::uint8_t> pixels = scene::window_icon(ICON_SIZE);
    // The surface borrows `pixels` rather than copying it, so the vector has to live until the
    // surface is freed. The last number is the pitch: 64 pixels of 4 bytes are 256 bytes a row.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), ICON_SIZE, ICON_SIZE, 32, ICON_SIZE * 4,
                                                           SDL_PIXELFORMAT_RGBA32);
    if (!icon) return;
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

// Whole seconds plus nanoseconds, in single precision; never negative.
float seconds_between(Clock::time_point from, Clock::time_point to) {
    // window_event also sets last_frame, so it can be later than a `now` that was taken before the
    // event; such a frame counts as no time.
    if (to <= from) return 0.0f;
    auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count();
    auto whole = elapsed / 1'000'000'000;
    auto nanos = elapsed % 1'000'000'000;
    return static_cast<float>(whole) + static_cast<float>(nanos) / 1e9f;
}

// A negative size becomes 0; cast directly, -1 would turn into 4294967295.
std::uint32_t pixels(int size) { return size > 0 ? static_cast<std::uint32_t>(size) : 0u; }

}  // namespace

// The GL objects of the target and the renderer must go while their context is current, so they
// are reset here and not left to the members' own destructors, which run after this body. The
// context then goes before its window. The null checks matter because resumed drops a half-made
// Display when one of its steps fails.
Display::~Display() {
    if (context) SDL_GL_MakeCurrent(window, context);
    target.reset();
    renderer.reset();
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
}

App::App(game::Game game_, Pilot pilot_, bool tour_, const records::Records& records_,
         std::optional<std::uint64_t> frames_limit_)
    : core(std::move(game_), pilot_, tour_, records_, frames_limit_) {}

void App::resumed() {
    // A second call changes nothing once the display exists. The new one is built in `made` and
    // moved into `display` only when complete, so the rest of the class never sees a window
    // without a renderer.
    if (display) return;
    // The sound system may take a tenth of a second or more to open its
    // device (or to find there is none); that happens while the window and
    // the renderer are made, and the game is heard from the first redraw
    // after it is ready. The stream shares only its control block with us.
    if (!audio && !audio_opening.valid()) {
        // A future from std::async waits in its destructor, so closing the app during the opening
        // still waits for this task to end.
        audio_opening = std::async(std::launch::async, [] { return audio::Audio::create(); });
    }
    auto made = std::make_unique<Display>();

    // SDL reads the GL attributes when it creates the window, so they have to be set before it.
    render::request_gl_attributes();
    made->window = SDL_CreateWindow(WINDOW_TITLE, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    WINDOW_WIDTH, WINDOW_HEIGHT,
                                    SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI |
                                        SDL_WINDOW_RESIZABLE);
    if (!made->window) {
        error = fmt::format("could not create the window: {}", SDL_GetError());
        core.running = false;
        return;
    }
    set_window_icon(made->window);
    made->context = SDL_GL_CreateContext(made->window);
    if (!made->context) {
        error = fmt::format("could not create an OpenGL 4.1 core context: {}", SDL_GetError());
        core.running = false;
        return;
    }
    // The swap interval and the renderer's GL calls both act on the current context, so this comes
    // before them.
    SDL_GL_MakeCurrent(made->window, made->context);
    // Wait for vertical blank; where the driver cannot, frames simply come faster.
    SDL_GL_SetSwapInterval(1);

    auto renderer = render::Renderer::create();
    if (auto* failure = common::failure(renderer)) {
        error = *failure;
        core.running = false;
        return;
    }
    made->renderer.emplace(std::move(std::get<render::Renderer>(renderer)));
    // A frame too busy for the buffers, or a GL error in one, never ends a game.
    made->renderer->draw_what_fits();

    int w = 0;
    int h = 0;
    SDL_GL_GetDrawableSize(made->window, &w, &h);
    // Starts at 1 pixel or more. A later resize may store 0, which redraw checks for.
    made->width = std::max(pixels(w), 1u);
    made->height = std::max(pixels(h), 1u);
    display = std::move(made);
    // Restarts the frame clock so that the time spent on this setup is not played as the first
    // frame.
    last_frame = Clock::now();
}

// Collects the sound system once it has opened. With `wait` false it only polls, so a frame is not
// held up; with `wait` true it blocks until the opening is over. get() leaves the future invalid,
// so the result is taken once and later calls return at the first line.
void App::take_audio(bool wait) {
    if (!audio_opening.valid()) return;
    if (!wait && audio_opening.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        return;
    }
    auto started = audio_opening.get();
    if (auto* failure = common::failure(started)) {
        // Not fatal: `audio` stays empty and redraw listens through silent_watch instead.
        fmt::print(stderr, "audio unavailable: {}\n", *failure);
    } else {
        audio.emplace(std::move(std::get<audio::Audio>(started)));
    }
    // apply_settings skips the volumes while there is no audio, so it runs again now that there
    // may be.
    apply_settings();
}

void App::handle_event(const SDL_Event& event) {
    // An open options screen or leaderboard gets the event first. options_mouse claims the wheel
    // and the mouse buttons and returns false for the rest, so keys, motion and window events
    // still reach the switch. Both paths end in follow_requests, so what the event asked for is
    // done before the next event.
    if ((core.options.is_open() || core.leaderboard.is_open()) && options_mouse(event)) {
        follow_requests();
        return;
    }
    switch (event.type) {
        case SDL_QUIT: core.running = false; break;
        case SDL_WINDOWEVENT: window_event(event.window); break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: key_event(event.key); break;
        case SDL_TEXTINPUT: core.text_input(event.text.text); break;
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
    follow_requests();
}

void App::window_event(const SDL_WindowEvent& event) {
    switch (event.event) {
        case SDL_WINDOWEVENT_CLOSE: core.running = false; break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            if (display) {
                // The event carries the logical size; frames are drawn at the physical one.
                int w = 0;
                int h = 0;
                SDL_GL_GetDrawableSize(display->window, &w, &h);
                // A size of 0 is kept as it is; redraw then skips drawing and advancing until the
                // window has an area again.
                display->width = pixels(w);
                display->height = pixels(h);
            }
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (display) {
                // The cursor is given back to the desktop. If SDL refuses, the game is paused;
                // `grabbed` is cleared in both cases, so mouse_motion stops turning the view.
                if (SDL_SetRelativeMouseMode(SDL_FALSE) != 0) {
                    fmt::print(stderr, "cursor grab: {}\n", SDL_GetError());
                    core.paused = true;
                } else {
                    SDL_ShowCursor(SDL_ENABLE);
                }
                grabbed = false;
            }
            core.focus_lost();
            // The sound hears "paused" at once, without waiting for a redraw and whatever
            // core.paused says. The next redraw passes the real flag again.
            if (audio) audio->update(core.game, true);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_EXPOSED: {
            // Five events share this case: minimised and hidden stop the drawing, while shown,
            // restored and exposed start it again.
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

// Motion turns the view only while the cursor is grabbed; a free cursor just moves over the
// screen.
void App::mouse_motion(float dx, float dy) {
    if (grabbed) core.mouse_look(dx, dy);
}

// Tries three uses of a click in turn: the card's options entry, which swallows it; taking back
// the cursor in a fight; and the core. A click that grabs the cursor still goes on to the core as
// a button press.
void App::mouse_button(const SDL_MouseButtonEvent& event) {
    const bool pressed = event.state == SDL_PRESSED;
    if (pressed && event.button == SDL_BUTTON_LEFT && !core.fighting_unpaused() && !core.playback) {
        // The card's options entry.
        // Where the last frame drew it, at the player's HUD scale.
        const auto at = hud_point(event.x, event.y);
        // drawn_entry is empty when the last frame showed no such entry, and hud_point is empty
        // without a usable window.
        if (at && drawn_entry && drawn_entry->contains(at->x, at->y)) {
            // prompts() follows last_device, so the screen about to open names keys rather than
            // controller buttons.
            core.last_device = play::Device::Keyboard;
            core.open_options();
            return;
        }
    }
    // A click into a fight takes the cursor back.
    if (pressed && core.fighting_unpaused() && !core.playback && !grabbed && display) lock_mouse(true);
    // Buttons other than left and right are passed on as None, not dropped.
    const settings::Mouse which = event.button == SDL_BUTTON_LEFT    ? settings::Mouse::Left
                                  : event.button == SDL_BUTTON_RIGHT ? settings::Mouse::Right
                                                                     : settings::Mouse::None;
    core.mouse_button(which, pressed);
}

void App::key_event(const SDL_KeyboardEvent& event) {
    // Keys are known by SDL scancode, the position on the keyboard and not the letter; present
    // casts them back the same way to get the layout's name for them.
    const auto key = static_cast<settings::Key>(event.keysym.scancode);
    core.key(key, event.state == SDL_PRESSED, event.repeat != 0);
}

// Takes or frees the cursor. If SDL refuses, the game is paused with `grabbed` false, so the
// player is not left in a running fight without control of the view. `grabbed` changes to `lock`
// only after SDL has agreed.
void App::lock_mouse(bool lock) {
    if (!display) return;
    if (SDL_SetRelativeMouseMode(lock ? SDL_TRUE : SDL_FALSE) != 0) {
        fmt::print(stderr, "cursor grab: {}\n", SDL_GetError());
        core.paused = true;
        grabbed = false;
        return;
    }
    SDL_ShowCursor(lock ? SDL_DISABLE : SDL_ENABLE);
    grabbed = lock;
}

void App::follow_requests() {
    // The requests are taken out and cleared before any is carried out, so none is done twice and
    // one raised meanwhile is kept.
    const play::Requests asked = std::exchange(core.requests, play::Requests{});
    // Unset means leave the cursor alone; a set value says whether to lock or free it.
    if (asked.grab_mouse && display) lock_mouse(*asked.grab_mouse);
    if (asked.toggle_full_screen && display) {
        // Taken from the window's real state and not from the old setting, so the toggle works
        // even when the two differ. apply_settings then changes the window.
        core.settings.full_screen = !full_screen();
        core.settings_changed();
    }
    // The second look catches an apply raised since the exchange above, such as one from
    // settings_changed, so that it happens in this call.
    if (asked.apply_settings || std::exchange(core.requests.apply_settings, false)) apply_settings();
    if (asked.toggle_mute && audio) audio->toggle_mute();
    if (asked.ui_sound != play::UiSound::None && audio) {
        // Indexed by the number of the play::UiSound value, so the order has to match that enum,
        // and a value added there needs an entry here or the index runs past the end.
        constexpr audio::Sound UI[] = {audio::Sound::UiMove, audio::Sound::UiMove, audio::Sound::UiChange,
                                       audio::Sound::UiConfirm, audio::Sound::UiType};
        audio::SoundEvent e;
        e.sound = UI[static_cast<std::size_t>(asked.ui_sound)];
        audio->control().post(e);
    }
    // Only a flag: the picture is taken in present, after the next frame has been drawn.
    if (asked.screenshot) screenshots.requested = true;
    if (asked.export_video) export_last_run();
}

void App::export_last_run() {
    const std::optional<std::filesystem::path> dir = paths::videos_dir();
    if (!dir) {
        fmt::print(stderr, "video not exported: no data folder ({})\n", paths::no_folder_reason());
        return;
    }
    // Without a finished recording nothing is requested. Progress shows through
    // exporter->status(), which present polls.
    if (core.recording.last_attempt) exporter->request(*core.recording.last_attempt, *dir);
}

// Returns when to wake next and sets `redraw` to whether a frame is due now. With a cap of 50, a
// redraw at 0 ms sets next_frame to 20 ms; a call at 12 ms gives no redraw and wakes at 20 ms, or
// earlier if WAKE_INTERVAL is under 8 ms. A hidden window keeps waking but gets no redraw.
Clock::time_point App::about_to_wait(Clock::time_point now, bool& redraw) const {
    redraw = display && !display->occluded;
    // A frame cap holds the next redraw back until its time.
    if (redraw && core.settings.frame_cap > 0 && now < next_frame) {
        redraw = false;
        return std::min(next_frame, now + WAKE_INTERVAL);
    }
    return now + WAKE_INTERVAL;
}

void App::count_frame(float dt) {
    frame_count += 1;
    // The first UNTIMED_FRAMES frames stay out of the timings but still count towards frames_limit
    // and the status line.
    if (frame_count > UNTIMED_FRAMES) frame_times.add(static_cast<double>(dt) * 1000.0);
    if (frame_count % STATUS_EVERY == 0) {
        fmt::print(stderr, "frames={} t={:.1f} hp={:.0f} phase={} nodes={} throws={} hits={}\n",
                   frame_count, core.game.run.clock, core.game.player.health, game::phase_name(core.game.run.phase),
                   triple(core.game.giant.hp.data()), core.game.score.throws, core.game.score.hits);
    }
}

void App::redraw(Clock::time_point now) {
    float dt = seconds_between(last_frame, now);
    last_frame = now;
    if (core.settings.frame_cap > 0) {
        // Measured from the start of this redraw, not from the previous due time, so a late frame
        // is not followed by a burst to catch up.
        next_frame = now + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(1.0 / core.settings.frame_cap));
    }
    if (!core.paused && !core.tour && !core.playback && !core.options.is_open()) {
        // The time is capped so that a long gap between frames cannot swing the view far. It runs
        // before advance, so this frame's play already has the new view.
        core.stick_look(std::min(dt, play::MAX_FRAME_SECONDS));
    }

    // Advancing the game sits inside this test too, so play stands still while the window is
    // hidden or has no area.
    bool drawable = display && !display->occluded && display->width != 0 && display->height != 0;
    if (drawable) {
        play::RenderSize size = play::render_size(core.width_cap, display->width, display->height);
        float aspect = static_cast<float>(size.width) / static_cast<float>(size.height);
        advance(dt, size);
        screenshot_notice = screenshots.notice(dt);
        // Comes before the sound update so that audio which has just opened is heard in this very
        // frame.
        take_audio(false);
        // The sounds of this frame, heard and, when asked for, shown.
        const audio::FrameEvents heard =
            audio ? audio->update(core.game, core.paused) : silent_watch.listen(core.game, core.paused);
        // The events are logged even with no audio device, so the on-screen sound cues work
        // without one.
        cue_log.hear(heard, core.game.run.clock);

        present(size.width, size.height, aspect);
        // A frame that failed to draw is neither counted nor timed.
        if (!core.running) return;
        count_frame(dt);
        // Feeds the measured frame time to the automatic quality, which may pick another setting
        // for the next frame.
        if (auto_quality) apply_quality(static_cast<double>(dt) * 1000.0);
    }

    // Outside the drawable branch, so a limit of 0 ends the run even if no frame could be drawn.
    if (core.frames_limit && frame_count >= *core.frames_limit) core.running = false;
}

void App::advance(float dt, play::RenderSize size) {
    core.advance(dt, size);
    // What the play step asked for is done before the frame is drawn, so a freed cursor or a
    // changed setting shows at once.
    follow_requests();
}

void App::present(std::uint32_t render_width, std::uint32_t render_height, float aspect) {
    Display& d = *display;
    // The target matches the window's physical size and is remade when that changes. The old one
    // is released first, so the two never take up graphics memory together.
    if (!d.target || d.target->width() != d.width || d.target->height() != d.height) {
        d.target.reset();
        auto made = render::Target::create(d.width, d.height);
        if (auto* failure = common::failure(made)) {
            error = *failure;
            core.running = false;
            return;
        }
        d.target.emplace(std::move(std::get<render::Target>(made)));
    }

    // The mouse is free on the title, win and loss screens.
    if (core.game.run.phase != game::Phase::Fight && grabbed) lock_mouse(false);

    // Drawn with the player's view; the aim was taken with the game's own.
    scene::Camera camera = core.view_camera(aspect);
    const scene::Prompts names = prompts();
    std::optional<scene::OptionsScreen> screen;
    // Stands in for the rows when no screen is open, so the loop below has an empty vector to run
    // over.
    std::vector<scene::OptionsScreen::Row> no_rows;
    const scene::OptionsLayout layout =
        scene::options_layout(static_cast<float>(render_width), static_cast<float>(render_height), hud_scale());
    // The options win if both are open, and they share one layout. handle_event sends the mouse by
    // the same order, as options_mouse checks the options first.
    if (core.options.is_open()) {
        screen = core.options.screen(
            core.settings, [](settings::Key k) { return key_name(static_cast<SDL_Scancode>(k)); },
            layout.visible_rows, core.registration_shown());
    } else if (core.leaderboard.is_open()) {
        screen = core.leaderboard.screen(layout.visible_rows);
    }
    // A row the font cannot draw whole (a board's answer) is not drawn.
    for (scene::OptionsScreen::Row& row : screen ? screen->rows : no_rows) {
        // Alters only the copy made for drawing, not the settings or the board.
        if (scene::missing_glyph_count(row.label) > 0) row.label = "CANNOT BE SHOWN";
        if (scene::missing_glyph_count(row.value) > 0) row.value = "CANNOT BE SHOWN";
    }
    const std::string leaderboard_hint = names.leaderboard + " LEADERBOARD";
    // The overlay holds pointers to locals such as names, screen, cues and guide, so these have to
    // stay alive and in place until the draw call below is done.
    scene::Overlay overlay;
    overlay.prompts = &names;
    overlay.options = screen ? &*screen : nullptr;
    overlay.records_file = core.records_shown;
    if (core.offers_leaderboard()) overlay.leaderboard = leaderboard_hint;
    // Static, so the line is put together once and not on every frame.
    static const std::string version_shown = version_line();
    overlay.version = version_shown;
    overlay.hud_scale = hud_scale();
    overlay.vision = scene::vision_of(core.settings.colour);
    std::vector<scene::Cue> cues;
    if (core.settings.sound_cues) {
        cue_log.each(core.game.run.clock, [&](const audio::CueLog::Shown& s, float left) {
            cues.push_back({audio::cue_name(s.sound), audio::cue_directed(s.sound), s.bearing, left});
        });
        overlay.cues = &cues;
    }
    overlay.screenshot_saved = screenshot_notice;
    // Polled before status() is read, so this frame shows the export's latest state.
    exporter->poll();
    const std::string export_hint = names.video + " EXPORT VIDEO";
    overlay.video_export = exporter->status();
    // The export hint gives way to a status text, and appears only when there is an attempt to
    // export.
    if (overlay.video_export.empty() && core.recording.last_attempt) overlay.video_export = export_hint;
    const std::string online_line = online_shown();
    overlay.online = online_line;
    const scene::Guidance guide = core.guidance();
    overlay.guidance = &guide;
    hud_memory.see(core.game);
    overlay.memory = &hud_memory;
    scene::RaceView race = core.racing.view(core.game);
    race.can_watch = core.recording.last_attempt.has_value();
    // Cleared on every frame, so mouse_button cannot hit an entry that is no longer on screen. It
    // is worked out from the same race view and overlay as the drawing, which keeps the clickable
    // area where the entry appears.
    drawn_entry.reset();
    if (!core.playback && !core.fighting_unpaused()) {
        drawn_entry = scene::drawn_options_entry(core.game, camera, core.paused, static_cast<float>(render_width),
                                                 static_cast<float>(render_height), race, &overlay);
    }
    // Both ways of drawing return the same variant, so one check covers them. A playback builds
    // its own camera and overlay, so the ones prepared above are not used for it.
    auto drawn = core.playback ? draw_playback(render_width, render_height, aspect)
                          : d.renderer->draw(*d.target, core.game, camera, render_width, render_height, core.paused,
                                             static_cast<float>(render_width) / 2.0f,
                                             static_cast<float>(render_height) / 2.0f, race, &overlay);
    if (auto* failure = common::failure(drawn)) {
        error = *failure;
        core.running = false;
        return;
    }
    if (screenshots.requested) {
        // The finished frame, read back as a capture reads it; written by the worker.
        screenshots.requested = false;
        // Read from the target at its own size, before the swap, so the file holds this frame with
        // its overlay. Only the read-back costs frame time.
        screenshots.save(d.target->read_pixels(), d.target->width(), d.target->height(), *core.worker);
    }
    d.target->blit_to_screen(static_cast<int>(d.width), static_cast<int>(d.height));
    // With vertical sync on, the swap can block until the next blank, which is what paces the loop
    // when no frame cap is set.
    SDL_GL_SwapWindow(d.window);
}

}  // namespace app

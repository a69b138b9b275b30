// The windowed run's state and its event handlers.
//
// Events only change held keys, one-shot flags and the view's yaw and pitch;
// the game advances in one place. Each redraw is two parts: `advance`, which
// needs no display — it turns the held state into one `Input`, updates the
// game, journals the frame and records a win — and `present`, which feeds the
// audio, builds the scene, draws and swaps. Every handler works without a
// window too (the window parts are then skipped), so the tests drive them
// with synthetic SDL events and whole runs through `advance` alone.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <SDL.h>

#include "audio/output.h"
#include "game/game.h"
#include "guide/coach.h"
#include "main/app_frame_times.h"
#include "main/app_playback.h"
#include "main/app_race.h"
#include "main/app_recording.h"
#include "main/app_input.h"
#include "main/app_options.h"
#include "main/app_screenshot.h"
#include "main/pilot.h"
#include "records/records.h"
#include "render/renderer.h"
#include "replay/worker.h"
#include "scene/camera.h"
#include "scene/guide_overlay.h"
#include "settings/settings.h"

namespace app {

using Clock = std::chrono::steady_clock;

// The window title: eight Cyrillic letters, an em dash and four middle dots,
// 96 bytes of UTF-8 (a plain literal: u8"" would be char8_t).
inline constexpr char WINDOW_TITLE[] =
    "Оссуване / Ossuvane — FIRST PERSON · Mouse look · LMB magnet · Space jump · E dash";
static_assert(sizeof(WINDOW_TITLE) - 1 == 96, "the title is 96 bytes of UTF-8");

constexpr int WINDOW_WIDTH = 1440;  // logical pixels
constexpr int WINDOW_HEIGHT = 900;
constexpr float MOUSE_TURN = 0.0022f;      // radians per raw motion unit
constexpr float PITCH_LIMIT = 1.4f;        // mouse look, radians
constexpr float TOUR_PITCH_LIMIT = 1.35f;  // following the pilot's aim
constexpr float MAX_FRAME_SECONDS = 0.1f;  // longest frame the game is asked to play
constexpr std::uint64_t UNTIMED_FRAMES = 30;  // first frames left out of the statistics
constexpr std::uint64_t STATUS_EVERY = 300;   // frames between status lines
constexpr auto WAKE_INTERVAL = std::chrono::milliseconds(16);

// Everything that exists only with a window. The renderer's GL objects are
// released before the context, the context before the window.
struct Display {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::optional<render::Renderer> renderer;
    std::optional<render::Target> target;  // the final image, drawable-sized
    std::uint32_t width = 0;               // drawable size in physical pixels
    std::uint32_t height = 0;
    bool occluded = false;  // minimised or hidden: no frames are drawn

    Display() = default;
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;
    ~Display();
};

// Pixel size the frame is rendered at: the window's drawable size scaled down
// so the width never exceeds `width_cap`, at least 1 x 1.
struct RenderSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const RenderSize&) const = default;
};
RenderSize render_size(std::uint32_t width_cap, std::uint32_t width, std::uint32_t height);


// The settings file of this run and what it last held; absent with
// "--defaults" or without a config folder (nothing is then saved).
struct SettingsFile {
    std::filesystem::path path;
    std::string text;         // as read or last written (keeps unknown keys)
    bool keep_aside = false;  // the file as found could not be used: move it aside first
    settings::Settings saved;
    std::string last_error;   // the last save failure, said once
};

enum class QualityChoice : std::uint8_t { Settings, Full, Auto };

struct App {
    game::Game game;
    Pilot pilot;  // plays when `tour` is set
    bool tour = false;
    records::Records records{};
    std::unique_ptr<Display> display;  // absent until `resumed`
    std::optional<audio::Audio> audio;  // absent when the output could not start
    // The output device being opened on a thread of its own, so that a slow
    // sound system never holds back the first frame; taken by the first
    // redraw after it is done (see `take_audio`).
    std::future<std::variant<audio::Audio, std::string>> audio_opening;
    std::set<SDL_Scancode> held_keys;
    float yaw = 3.14159274f;  // pi: looking along -Z
    float pitch = 0.34f;      // slightly up
    std::uint32_t width_cap = 1440;
    bool magnet_down = false;
    bool throw_edge = false;  // one-shot flags, cleared after every redraw
    bool drop_edge = false;
    bool dash_edge = false;
    bool jump_edge = false;
    bool use_edge = false;
    bool paused = false;
    bool grabbed = false;  // cursor locked to the window and hidden
    bool win_recorded = false;
    Clock::time_point last_frame = Clock::now();
    std::uint64_t frame_count = 0;
    std::optional<std::uint64_t> frames_limit;
    FrameTimes frame_times;  // ms, frames after the first 30
    std::optional<std::string> error;  // fatal, ends the run
    bool running = true;
    Recording recording;  // journals of the attempts and, with --record, of the run
    std::unique_ptr<Playback> playback;  // --replay and --timedemo: the journal shown
    // The records file a win is saved to (records::path() in free play);
    // none: wins change the records in memory only.
    std::optional<std::filesystem::path> records_file;
    // Where the records are kept, for the line under the title and pause
    // cards ("~/.local/share/..."); empty when this run keeps none.
    std::string records_shown;
    Screenshots screenshots;  // F12
    bool screenshot_notice = false;  // "SCREENSHOT SAVED" shows in this frame
    scene::HudMemory hud_memory;     // what the display showed on the frames before
    // Saves files (journals, records, screenshots) off the frame loop.
    std::unique_ptr<replay::Worker> worker = std::make_unique<replay::Worker>();
    Racing racing;  // the best run's ghost and the split times (free play only)
    // While the run just played is watched from its card (V): the card's game
    // to go back to.
    std::optional<game::Game> watch_return;

    // The player's settings, applied at once when they change.
    settings::Settings settings;
    // Where the frame quality comes from: the settings (an "auto" render
    // scale is the `auto` quality), or fixed by a timedemo's --quality.
    QualityChoice quality_choice = QualityChoice::Settings;
    std::optional<render::AutoQuality> auto_quality;  // while the quality is `auto`
    std::optional<SettingsFile> settings_file;
    OptionsMenu options;
    Pad pad;  // the controller in use, if any
    Device last_device = Device::Keyboard;
    Clock::time_point next_frame{};  // with a frame cap: the earliest next redraw
    // Started with no arguments: while no level is won, the default level's
    // title card names the key of the first fight.
    bool new_player_note = false;
    // The first fight's lessons and every fight's recap (src/main/app_guide.cpp).
    guide::Coach coach;
    // Lessons on level 1 even after it is won (the options screen's choice).
    bool teach_always = false;
    // The level's record as the current fight began (what a win makes new).
    records::Record record_before_win{};

    App(game::Game game, Pilot pilot, bool tour, const records::Records& records,
        std::optional<std::uint64_t> frames_limit);

    // Opens the window, the renderer and the audio output (once). Needs SDL's
    // video running; a failure is stored in `error` and ends the loop. The
    // audio output is only started here, and arrives through `take_audio`.
    void resumed();
    // Takes the audio output once it has opened (waiting for it when `wait`
    // is set), printing "audio unavailable: ..." if it could not start.
    void take_audio(bool wait);
    // One event from the queue.
    void handle_event(const SDL_Event& event);
    void window_event(const SDL_WindowEvent& event);
    void key_event(const SDL_KeyboardEvent& event);
    void mouse_button(const SDL_MouseButtonEvent& event);
    // Relative mouse motion in device units.
    void mouse_motion(float dx, float dy);
    // The queue ran empty: the time of the next wake-up, and whether to redraw.
    Clock::time_point about_to_wait(Clock::time_point now, bool& redraw) const;
    // The redraw cycle: advance, then sound, draw, present, count.
    void redraw(Clock::time_point now);
    // One frame of play, no display needed: the input (held keys and the aim
    // under the crosshair, or the pilot in a tour), Game::update with `dt`
    // capped at 0.1 s, the journal, the records step after a win and the
    // end of the attempt. `size` is the render size the frame is shown at.
    // Does nothing while paused but clearing the one-shot flags.
    void advance(float dt, RenderSize size);
    // The journal opening for the game as `main` prepared it: starts the
    // whole-run journal and, when the game is already fighting, the first
    // attempt; then `opening` adds the preparation's events.
    template <typename Opening>
    void start_journal(Opening&& opening) {
        recording.start_session();
        if (!tour && game.phase == game::Phase::Fight) recording.begin_attempt();
        opening(recording);
    }
    // End of the run: the open attempt ends as "quit" and the journals go to
    // the worker. Called once the event loop has ended.
    void end_run();

    void lock_mouse(bool lock);
    void start_level(std::size_t level);
    // The player's input from held keys, flags and the aim under the crosshair.
    game::Input held_input(const scene::Camera& camera, const scene::Aim& aim) const;
    // Counts one presented frame that took `dt` seconds.
    void count_frame(float dt);
    bool held(SDL_Scancode key) const { return held_keys.count(key) != 0; }
    // The key bound to `action` is held.
    bool held_action(settings::Action action) const {
        return held(static_cast<SDL_Scancode>(settings.keys[settings::index_of(action)]));
    }

    // Pushes the settings to the audio, renderer and window.
    void apply_settings();
    // The renderer's quality from the choice above; `auto` follows the frame
    // times (`frame_ms`, the interval just presented; 0 when there is none).
    void apply_quality(double frame_ms);
    // After a change: apply, and write the file when it differs from it.
    void settings_changed();
    // The drawn view: the player's field of view and head motion.
    scene::ViewStyle view_style() const;
    // The game's own view, which the aim and the move are taken from whatever
    // the settings say (72 degrees, full head motion), and the view drawn.
    scene::Camera play_camera(float aspect) const {
        return scene::Camera::first_person(game, yaw, pitch, aspect);
    }
    scene::Camera view_camera(float aspect) const {
        return scene::Camera::first_person(game, yaw, pitch, aspect, view_style());
    }
    // Controller events: hot-plug, buttons and axes.
    void controller_added(int device_index);
    void controller_removed(SDL_JoystickID id);
    void controller_button(const SDL_ControllerButtonEvent& event);
    void controller_axis(const SDL_ControllerAxisEvent& event);
    // The right stick turns the view by its rate over `dt` seconds.
    void stick_look(float dt);
    // The options screen's share of the input; true when it took the event.
    bool options_key(SDL_Scancode key);
    bool options_mouse(const SDL_Event& event);
    void open_options();
    // What the HUD draws on top: the control names and the options screen.
    scene::Prompts prompts() const;
    // The help drawn for the player this frame (src/main/app_guide.cpp).
    scene::Guidance guidance() const;
    // The coach watches one played frame.
    void coach_frame(const game::Input& input);
    // A window point (logical pixels) in the HUD's pixels.
    std::optional<glm::vec2> hud_point(int x, int y) const;
    void toggle_pause();
    // The window's borderless full screen, on or off.
    void set_full_screen(bool on);
    bool fighting_unpaused() const { return game.phase == game::Phase::Fight && !paused; }

private:
    void clear_one_shots();
    void record_outcome();
    void playback_key(SDL_Scancode key);
    void watch_last_run();
    void stop_watching();
    std::variant<std::size_t, std::string> draw_playback(std::uint32_t width, std::uint32_t height,
                                                         float aspect);
    void present(std::uint32_t render_width, std::uint32_t render_height, float aspect);
};

}  // namespace app

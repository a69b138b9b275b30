// The window shell: the play core (play/core.h) in an SDL2 window with an
// OpenGL 4.1 core context, the audio output and the controller.
//
// The shell turns SDL's events into the control table's codes and hands them
// to the core — keys, mouse buttons and controller buttons (the triggers as
// buttons), mouse and stick motion as numbers — then does what the core asks
// for in `requests`. Each redraw is two parts: `advance`, which needs no
// display (the core's frame), and `present`, which feeds the audio, builds
// the scene, draws and swaps. Every handler works without a window too (the
// window parts are then skipped), so the tests drive them with synthetic SDL
// events and whole runs through `advance` alone.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <SDL.h>

#include "audio/output.h"
#include "main/app_export.h"
#include "main/app_frame_times.h"
#include "main/app_input.h"
#include "main/app_screenshot.h"
#include "play/core.h"
#include "render/renderer.h"
#include "scene/camera.h"
#include "scene/guide_overlay.h"

namespace app {

using Clock = std::chrono::steady_clock;

// The window title: eight Cyrillic letters, an em dash and four middle dots,
// 96 bytes of UTF-8 (a plain literal: u8"" would be char8_t).
inline constexpr char WINDOW_TITLE[] =
    "Оссуване / Ossuvane — FIRST PERSON · Mouse look · LMB magnet · Space jump · E dash";
static_assert(sizeof(WINDOW_TITLE) - 1 == 96, "the title is 96 bytes of UTF-8");

constexpr int WINDOW_WIDTH = 1440;  // logical pixels
constexpr int WINDOW_HEIGHT = 900;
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

enum class QualityChoice : std::uint8_t { Settings, Full, Auto };

struct App {
    play::Core core;
    std::unique_ptr<Display> display;   // absent until `resumed`
    std::optional<audio::Audio> audio;  // absent when the output could not start
    // The output device being opened on a thread of its own, so that a slow
    // sound system never holds back the first frame; taken by the first
    // redraw after it is done (see `take_audio`).
    std::future<std::variant<audio::Audio, std::string>> audio_opening;
    bool grabbed = false;  // cursor locked to the window and hidden
    Clock::time_point last_frame = Clock::now();
    std::uint64_t frame_count = 0;
    FrameTimes frame_times;  // ms, frames after the first 30
    std::optional<std::string> error;  // fatal, ends the run
    Screenshots screenshots;  // F12
    bool screenshot_notice = false;  // "SCREENSHOT SAVED" shows in this frame
    scene::HudMemory hud_memory;     // what the display showed on the frames before
    std::optional<scene::Area> drawn_entry;  // the card's options entry as last drawn
    audio::SoundWatch silent_watch;  // finds the frame's sounds while no audio device is open
    audio::CueLog cue_log;           // the sounds shown on screen (access.sound_cues)
    // The player's HUD and text scale, 1..2.
    float hud_scale() const { return static_cast<float>(core.settings.hud_scale) / 100.0f; }
    // Where the frame quality comes from: the settings (an "auto" render
    // scale is the `auto` quality), or fixed by a timedemo's --quality.
    QualityChoice quality_choice = QualityChoice::Settings;
    std::optional<render::AutoQuality> auto_quality;  // while the quality is `auto`
    // Free play's state file of the scale `auto` settled on
    // (render/auto_scale.h): read when the window opens, written at the end
    // of the run when the scale settled elsewhere. Absent for timedemos,
    // replays, tours and frame-limited runs, which neither read nor write it.
    std::optional<std::filesystem::path> auto_scale_file;
    std::optional<float> kept_scale;  // what the file held when the run began
    Pad pad;  // the controller in use, if any
    Clock::time_point next_frame{};  // with a frame cap: the earliest next redraw
    // EXPORT VIDEO on the cards: the child process rendering the run just
    // played; stopped (its partial file removed) when the game quits.
    std::unique_ptr<VideoExporter> exporter = std::make_unique<VideoExporter>();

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
    // Relative mouse motion in device units; it looks only while the cursor is grabbed.
    void mouse_motion(float dx, float dy);
    // The queue ran empty: the time of the next wake-up, and whether to redraw.
    Clock::time_point about_to_wait(Clock::time_point now, bool& redraw) const;
    // The redraw cycle: advance, then sound, draw, present, count.
    void redraw(Clock::time_point now);
    // The core's frame (see play::Core::advance), then what it asked for.
    void advance(float dt, play::RenderSize size);
    // End of the run: the open attempt ends as "quit" and the journals go to
    // the worker. Called once the event loop has ended.
    void end_run();
    // Does what the core asked for since the last call.
    void follow_requests();
    // EXPORT VIDEO: the last attempt into the videos folder (see app_export.h).
    void export_last_run();

    void lock_mouse(bool lock);
    // Counts one presented frame that took `dt` seconds.
    void count_frame(float dt);

    // Pushes the settings to the core, the audio, the renderer and the window.
    void apply_settings();
    // The renderer's quality from the choice above; `auto` follows the frame
    // times (`frame_ms`, the interval just presented; 0 when there is none).
    void apply_quality(double frame_ms);
    // Controller events: hot-plug, buttons and axes.
    void controller_added(int device_index);
    void controller_removed(SDL_JoystickID id);
    void controller_button(const SDL_ControllerButtonEvent& event);
    void controller_axis(const SDL_ControllerAxisEvent& event);
    // The options screen's share of the mouse; true when it took the event.
    bool options_mouse(const SDL_Event& event);
    // What the HUD draws on top: the control names and the options screen.
    scene::Prompts prompts() const;
    // The victory card's line about the board as drawn: the core's line with
    // the bound controls' names, or a plain note when the font cannot draw it.
    std::string online_shown() const;
    // A window point (logical pixels) in the HUD's pixels.
    std::optional<glm::vec2> hud_point(int x, int y) const;
    // The window's borderless full screen, on or off.
    void set_full_screen(bool on);
    bool full_screen() const;

private:
    std::variant<std::size_t, std::string> draw_playback(std::uint32_t width, std::uint32_t height,
                                                         float aspect);
    void present(std::uint32_t render_width, std::uint32_t render_height, float aspect);
};

}  // namespace app

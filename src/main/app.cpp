#include "main/app.h"

#include <cstdlib>
#include <string_view>

#include <SDL.h>
#include <fmt/core.h>

#include "main/app_window.h"
#include "records/records.h"

namespace app {

namespace {

constexpr std::string_view NO_DISPLAY_HINT =
    "run it on a desktop, or under a virtual display (xvfb-run -s \"-screen 0 1440x900x24\" "
    "ossuvane); --verify and --capture need no display";

// SDL's own choice of driver when it finds no display is the invisible
// offscreen one: a game nobody can see. Only a deliberate choice counts.
bool invisible_by_accident() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return false;
    std::string_view name = driver;
    if (name != "offscreen" && name != "dummy") return false;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return !(asked && name == asked);
}

// Events, then one redraw whenever the queue runs dry, until something ends
// the loop. With nothing to draw it sleeps until the next event or wake-up.
void run_loop(App& app) {
    app.resumed();
    SDL_Event event;
    while (app.running) {
        while (app.running && SDL_PollEvent(&event)) app.handle_event(event);
        if (!app.running) break;

        bool redraw = false;
        Clock::time_point wake = app.about_to_wait(Clock::now(), redraw);
        if (redraw) {
            app.redraw(Clock::now());
            continue;
        }
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now());
        int ms = static_cast<int>(std::max<long long>(wait.count(), 0));
        if (SDL_WaitEventTimeout(&event, ms)) app.handle_event(event);
    }
    // A run that ends before the audio output is ready still reports it.
    app.take_audio(true);
}

}  // namespace

std::optional<std::string> run_interactive(game::Game game, Pilot pilot, const Options& options) {
    // Tours and frame-limited runs never read or write the best results.
    records::Records best{};
    if (!options.tour && !options.frames) best = records::load_saved();
    game.best = best[game.level].score;

    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return fmt::format("no window system available ({}): {}", SDL_GetError(), NO_DISPLAY_HINT);
    }
    if (invisible_by_accident()) {
        std::string driver = SDL_GetCurrentVideoDriver();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return fmt::format("no display found (SDL fell back to its invisible {} driver): {}",
                           driver, NO_DISPLAY_HINT);
    }

    std::optional<std::string> error;
    std::optional<std::string> timing;
    {
        App app(std::move(game), pilot, options.tour, best, options.frames);
        run_loop(app);
        error = app.error;
        timing = frame_time_line(app.frame_times, app.frame_count);
    }  // the window, renderer and audio close here
    SDL_Quit();

    if (error) return error;
    if (timing) fmt::print(stderr, "{}", *timing);
    return std::nullopt;
}

}  // namespace app

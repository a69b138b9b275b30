#include "main/app.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string_view>

#include <SDL.h>
#include <fmt/core.h>

#include "common/durable_file.h"
#include "common/result.h"
#include "main/app_window.h"
#include "main/prepare.h"
#include "paths/paths.h"
#include "render/auto_scale.h"
#include "ghost/splits.h"
#include "records/records.h"
#include "replay/journal.h"
#include "replay/verdict.h"
#include "settings/settings.h"

namespace app {

namespace {

// The reverse-DNS name of the desktop entry and metainfo (data/linux).
constexpr const char* APP_ID = "com.braxo.Ossuvane";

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

// A hang-up (the terminal closed, a session manager logging out) ends the run
// as a close request does, frame-time line included; SDL already turns
// SIGINT and SIGTERM into a quit event, but leaves SIGHUP to kill the game.
volatile std::sig_atomic_t hung_up = 0;

[[maybe_unused]] void on_hangup(int) { hung_up = 1; }

// Catches SIGHUP for the life of the value, then puts back what was there.
// Windows has no hang-up signal: closing the console window is a quit event.
#ifdef _WIN32
struct HangupQuits {
    HangupQuits() { hung_up = 0; }
};
#else
class HangupQuits {
public:
    HangupQuits() {
        hung_up = 0;
        struct sigaction quit {};
        quit.sa_handler = on_hangup;
        sigemptyset(&quit.sa_mask);
        installed_ = ::sigaction(SIGHUP, &quit, &previous_) == 0;
    }
    ~HangupQuits() {
        if (installed_) ::sigaction(SIGHUP, &previous_, nullptr);
    }
    HangupQuits(const HangupQuits&) = delete;
    HangupQuits& operator=(const HangupQuits&) = delete;

private:
    struct sigaction previous_ {};
    bool installed_ = false;
};
#endif

// Events, then one redraw whenever the queue runs dry, until something ends
// the loop. With nothing to draw it sleeps until the next event or wake-up.
void run_loop(App& app) {
    const HangupQuits hangup_quits;
    app.resumed();
    SDL_Event event;
    while (app.core.running) {
        if (hung_up) break;
        while (app.core.running && SDL_PollEvent(&event)) app.handle_event(event);
        if (!app.core.running) break;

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

// What `prepare` did to the game, as journal events.
void journal_preparation(const Options& options, std::uint32_t best, play::Recording& journal) {
    journal.level_start(options.level, starts_fight(options));
    std::uint32_t steps = advance_steps(options.time);
    if (steps > 0) {
        std::optional<std::uint32_t> route;
        if (!options.idle) route = options.route;
        journal.advance(steps, route);
    }
    if (options.title) journal.level_start(options.level, false);
    journal.set_best(best);
}

// The player's settings, unless "--defaults" asked for none this run; every
// problem with the file is one line and never stops the game.
void load_settings(App& app, const Options& options) {
    if (options.defaults) return;
    std::optional<std::filesystem::path> file = options.settings_path
                                                    ? std::optional<std::filesystem::path>(*options.settings_path)
                                                    : paths::settings_file();
    if (!file) return;
    settings::Loaded loaded = settings::load(*file);
    for (const std::string& line : loaded.problems) fmt::print(stderr, "{}\n", line);
    app.core.use_settings_file(*file, loaded);
    app.apply_settings();
}

// The largest gamecontrollerdb.txt read (the community file is under 1 MiB).
constexpr std::size_t CONTROLLER_DB_BYTES = 4u << 20;

// Controllers: plugged in now or later, each arrives as a device event. Extra
// mappings come from gamecontrollerdb.txt in the config folder.
void start_controllers() {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        fmt::print(stderr, "controller unavailable: {}\n", SDL_GetError());
        return;
    }
    std::optional<std::filesystem::path> dir = paths::config_dir();
    if (!dir) return;
    // Read through the one small reader: a regular file only, never blocking,
    // and no more than a mapping file ever needs.
    const std::filesystem::path db = *dir / "gamecontrollerdb.txt";
    const common::OpenedFile file = common::open_regular(db);
    if (file.missing) return;
    if (file.fd < 0) {
        fmt::print(stderr, "{}: {}; not read\n", db.string(), file.problem);
        return;
    }
    const common::SmallRead read = common::read_small(file.fd, CONTROLLER_DB_BYTES);
    ::close(file.fd);
    if (read.status == common::SmallRead::Status::TooLarge) {
        fmt::print(stderr, "{}: larger than {} MiB, not a mapping file; not read\n", db.string(),
                   CONTROLLER_DB_BYTES >> 20);
        return;
    }
    if (read.status != common::SmallRead::Status::Read) {
        fmt::print(stderr, "{}: {}\n", db.string(), common::errno_text(read.error));
        return;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(read.text.data(), static_cast<int>(read.text.size()));
    if (rw == nullptr || SDL_GameControllerAddMappingsFromRW(rw, 1) < 0) {
        fmt::print(stderr, "{}: {}\n", db.string(), SDL_GetError());
    }
}


// Video for the window, refusing SDL's invisible fallback.
// The window's class (X11) and application id (Wayland) name the installed
// desktop entry, so the desktop shows its name and icon for the window; the
// sound server lists the game by name. The environment variables of the same
// names still win.
void name_the_application() {
    SDL_SetHintWithPriority("SDL_VIDEO_X11_WMCLASS", APP_ID, SDL_HINT_DEFAULT);
    SDL_SetHintWithPriority("SDL_VIDEO_WAYLAND_WMCLASS", APP_ID, SDL_HINT_DEFAULT);
    SDL_SetHintWithPriority(SDL_HINT_APP_NAME, "Ossuvane", SDL_HINT_DEFAULT);
}

std::optional<std::string> open_video() {
    name_the_application();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return fmt::format("no window system available ({}): {}", SDL_GetError(), NO_DISPLAY_HINT);
    }
    if (invisible_by_accident()) {
        std::string driver = SDL_GetCurrentVideoDriver();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return fmt::format("no display found (SDL fell back to its invisible {} driver): {}",
                           driver, NO_DISPLAY_HINT);
    }
    return std::nullopt;
}

// A journal shown in the window: watched, or drawn as a timedemo.
std::optional<std::string> run_playback(const std::string& file, bool timedemo,
                                        std::optional<std::uint64_t> frames,
                                        QualityChoice quality = QualityChoice::Settings) {
    auto read = replay::read_file(file);
    if (auto* error = common::failure(read)) return fmt::format("{}: {}", file, *error);
    // Only a journal that proves its header is shown.
    auto judged = replay::verdict(std::get<replay::Journal>(read));
    if (auto* refusal = common::failure(judged)) return fmt::format("{}: {}", file, *refusal);
    if (auto error = open_video()) return error;

    auto playback = std::make_unique<play::Playback>();
    playback->journal = std::move(std::get<replay::Journal>(read));
    playback->timedemo = timedemo;
    game::Game start = game::Game::for_level(playback->journal.header.level);

    std::optional<std::string> error;
    std::optional<std::string> report;
    {
        // No records: a replay never reads or writes them.
        App app(std::move(start), Pilot{}, false, records::Records{}, frames);
        app.core.playback = std::move(playback);
        app.quality_choice = quality;
        app.resumed();
        app.apply_quality(0.0);
        // As fast as the machine can: no waiting for the vertical blank.
        if (timedemo && app.display) SDL_GL_SetSwapInterval(0);
        Clock::time_point begun = Clock::now();
        run_loop(app);
        double seconds = std::chrono::duration<double>(Clock::now() - begun).count();
        error = app.error;
        if (timedemo) {
            report = play::timedemo_line(app.core.playback->frame_ms, seconds, app.core.playback->build_ms);
        } else {
            report = frame_time_line(app.frame_times, app.frame_count);
        }
    }
    SDL_Quit();
    if (error) return error;
    if (report) fmt::print(stderr, "{}", *report);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> run_replay(const std::string& file) { return run_playback(file, false, std::nullopt); }

std::optional<std::string> run_timedemo(const std::string& file, std::optional<std::uint64_t> frames,
                                        bool auto_quality) {
    return run_playback(file, true, frames, auto_quality ? QualityChoice::Auto : QualityChoice::Full);
}

std::optional<std::string> run_interactive(game::Game game, Pilot pilot, const Options& options,
                                           const game::MilestoneClocks& advanced, const guide::Coach& watched) {
    // Tours and frame-limited runs never read or write the best results.
    records::Records best{};
    if (!options.tour && !options.frames) best = records::load_saved();
    game.display.best = best[game.run.level].score;

    if (auto failure = open_video()) return failure;

    start_controllers();

    std::optional<std::string> error;
    std::optional<std::string> timing;
    {
        App app(std::move(game), pilot, options.tour, best, options.frames);
        app.core.coach = watched;
        // Free play keeps its attempts, as it keeps its records.
        if (!options.tour && !options.frames) app.core.recording.replays_dir = paths::replays_dir();
        app.core.recording.pruner = app.core.replayer.get();
        app.screenshots.dir = paths::screenshots_dir();
        if (!options.tour && !options.frames) {
            app.core.records_file = records::path();
            app.core.assisted_records_file = records::assisted_path();
            app.core.assisted_records = records::load(app.core.assisted_records_file);
            if (!app.core.records_file) {
                fmt::print(stderr, "No home folder (HOME is not set): records will not be kept this run\n");
            }
            if (app.core.records_file) app.core.records_shown = paths::for_display(*app.core.records_file, paths::process_environment());
        }
        app.core.recording.record_file = options.record;
        // A bare launch (nothing on the line the game reads as an option) may be a new player's.
        app.core.new_player_note = options == Options{};
        app.core.start_journal(
            [&](play::Recording& journal) { journal_preparation(options, app.core.game.display.best, journal); });
        // Free play races its best runs and keeps its splits, as it keeps its records.
        if (!options.tour && !options.frames) {
            app.core.racing.practice = advance_steps(options.time) > 0;
            app.core.racing.open(app.core.recording.replays_dir, ghost::splits_path(), *app.core.replayer);
            if (app.core.game.run.phase == game::Phase::Fight) {
                app.core.racing.level_start(app.core.game.run.level);
                app.core.racing.advanced(advanced);
            }
            // After the ghosts: the title card's ranks can wait for them.
            if (app.core.recording.replays_dir) app.core.find_best_ranks(*app.core.recording.replays_dir);
        }

        // Free play starts `auto` where it last settled on this machine.
        if (!options.tour && !options.frames) {
            app.auto_scale_file = paths::auto_scale_file();
            if (app.auto_scale_file) app.kept_scale = render::read_kept_scale(*app.auto_scale_file);
        }
        load_settings(app, options);
        // Online only when the player named a board, and only in free play.
        if (app.core.recording.replays_dir) {
            app.core.board_queue_dir = app.core.recording.replays_dir->parent_path() / "board-queue";
            app.core.connect_board();
        }
        run_loop(app);
        app.end_run();
        error = app.error;
        timing = frame_time_line(app.frame_times, app.frame_count);
    }  // the window, renderer and audio close here
    SDL_Quit();

    if (error) return error;
    if (timing) fmt::print(stderr, "{}", *timing);
    return std::nullopt;
}

}  // namespace app

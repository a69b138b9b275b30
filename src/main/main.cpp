// The window program's entry point: read the command line once and make
// exactly one run, the self-test, a capture or the windowed game. Every line
// the program prints goes to standard error (but the answers to --help and
// --version, which go to standard output); a failure ends with
// "Error: <message>" and status 1. Where the game's command is its own small
// program (src/main/front.cpp), that one makes the runs without a window and
// starts this one for the rest, with the same command line.
#include <clocale>
#include <cstdio>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <SDL_stdinc.h>
#include <fmt/core.h>

#include "guide/progress.h"
#include "main/app.h"
#include "main/capture.h"
#include "main/command_line.h"
#include "main/headless.h"
#include "main/prepare.h"
#include "paths/paths.h"
#include "records/records.h"
#if OSSUVANE_HAS_VIDEO
#include "video/export.h"
#endif
#if OSSUVANE_HAS_BOARD_CLIENT
#include "board/client.h"
#include "board/client_board.h"
#include "board/client_queue.h"
#include "board/client_world.h"
#endif
#ifdef _WIN32
// SDL's WinMain hands main the command line in UTF-8.
#include <SDL_main.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace {

// "--register", "--submit" and "--leaderboard": the board's client, in builds that have it.
std::optional<std::string> run_board_client(const app::Options& options) {
#if OSSUVANE_HAS_BOARD_CLIENT
    if (options.register_name) return board_client::run_register(*options.register_name, *options.server);
    if (options.leaderboard) return board_client::run_leaderboard(*options.leaderboard, *options.server);
    return board_client::run_submit(*options.submit, *options.server);
#else
    (void)options;
    return std::string("this build has no board client: build it with the board's libraries installed");
#endif
}

// "--continue": the level the player's records and latest journal point to.
std::size_t continue_level() {
    std::optional<std::size_t> last_played;
    if (std::optional<std::filesystem::path> dir = paths::replays_dir()) {
        last_played = guide::last_played_level(*dir);
    }
    return guide::continue_level(records::load_saved(), last_played);
}

app::Outcome run(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    if (std::optional<app::Outcome> outcome = app::run_headless(args)) return *outcome;
    auto parsed = app::parse_options(args);
    for (const std::string& warning : app::argument_warnings(args, parsed)) fmt::print(stderr, "{}\n", warning);
    const app::Options& options = std::get<app::Options>(parsed);

    if (options.replay) return app::run_replay(*options.replay);
    if (options.timedemo) return app::run_timedemo(*options.timedemo, options.frames, options.auto_quality);
    if (options.register_name || options.submit || options.leaderboard) return run_board_client(options);
#if OSSUVANE_HAS_VIDEO
    if (options.export_video) return video::run_export(*options.export_video, options.view, options.auto_quality);
#else
    if (options.export_video) return std::string("this build has no video export");
#endif

    // A capture never reads the records, so it stays on the level it names.
    if (options.capture_path) {
        app::Prepared prepared = app::prepare(options);
        return app::run_capture(prepared.game, *options.capture_path, options.view);
    }
    app::Options chosen = options;
    if (options.continue_) chosen.level = continue_level();
    app::Prepared prepared = app::prepare(chosen);
    return app::run_interactive(std::move(prepared.game), prepared.pilot, chosen, prepared.passed_at, prepared.coach);
}

}  // namespace

#ifdef _WIN32
// The game is a window program, so Explorer opens no console for it; started
// from a console, it writes there (unless its output already goes to a file
// or a pipe). Its output is bytes, the same as on Linux: no CR before LF.
namespace {
void use_parent_console() {
    const auto unset = [](DWORD which) { return ::GetFileType(::GetStdHandle(which)) == FILE_TYPE_UNKNOWN; };
    const bool out_unset = unset(STD_OUTPUT_HANDLE);
    const bool err_unset = unset(STD_ERROR_HANDLE);
    if ((out_unset || err_unset) && ::AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (out_unset) std::freopen("CONOUT$", "w", stdout);
        if (err_unset) std::freopen("CONOUT$", "w", stderr);
    }
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
}
}  // namespace
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
    use_parent_console();
#endif
    // The user's character set, so the window title reaches the window
    // system as UTF-8 rather than Latin-1. Only LC_CTYPE: numbers are read
    // and written the same in every locale.
    std::setlocale(LC_CTYPE, "");
    // The window's class is the desktop entry's name, so the desktop shows
    // the entry's icon and name for it. SDL reads the class only from the
    // environment, when its video starts; a class the user set is kept.
    SDL_setenv("SDL_VIDEO_X11_WMCLASS", "com.braxo.Ossuvane", 0);
    SDL_setenv("SDL_VIDEO_WAYLAND_WMCLASS", "com.braxo.Ossuvane", 0);
#if OSSUVANE_HAS_BOARD_CLIENT
    play::set_board_calls({board_client::make_queue, board_client::register_player, board_client::account_name,
                           board_client::leaderboard_view, board_client::world_run});
#endif
    return app::exit_status(run(argc, argv));
}

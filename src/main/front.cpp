// The game's command on Linux. The runs without a window (main/headless.h)
// are made here, with only the pure libraries mapped: the self-test, the
// journal check and the answers to --help and --version never load SDL, GL,
// the PNG library or the board's network libraries. Every other run is the
// window program's (main.cpp), which takes this process's place with the
// same command line, so a player still starts one `ossuvane`.
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/core.h>

#include "main/headless.h"

#ifndef OSSUVANE_WINDOW_PROGRAM_DIR
#error "the build passes the installed window program's folder, relative to the command's, as OSSUVANE_WINDOW_PROGRAM_DIR"
#endif

namespace {

constexpr const char* WINDOW_PROGRAM = "ossuvane-window";

// Beside this program in a build folder, in the game's library folder once
// installed. Returns only when neither could be started.
app::Outcome start_window_program(char** argv) {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return fmt::format("cannot find the running executable: {}", error.message());
    const std::filesystem::path dir = executable.parent_path();
    const std::array<std::filesystem::path, 2> candidates = {
        dir / WINDOW_PROGRAM, (dir / OSSUVANE_WINDOW_PROGRAM_DIR / WINDOW_PROGRAM).lexically_normal()};
    for (const std::filesystem::path& candidate : candidates) {
        ::execv(candidate.c_str(), argv);
        if (errno != ENOENT) return fmt::format("cannot start {}: {}", candidate.string(), std::strerror(errno));
    }
    return fmt::format("the window program is not installed (looked for {}, {})", candidates[0].string(),
                       candidates[1].string());
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    if (std::optional<app::Outcome> outcome = app::run_headless(args)) return app::exit_status(*outcome);
    return app::exit_status(start_window_program(argv));
}

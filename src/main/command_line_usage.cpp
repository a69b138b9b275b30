/*
 * Builds the text behind --help and --version and decides whether an option on the command line
 * stands on its own or is another option's value. Both jobs read the one constant table:
 * usage_text lays its rows out in two aligned columns, and standing_option takes from it which
 * options are followed by a value. The text is returned rather than printed, so run_headless
 * chooses where it goes. The functions keep no state between calls.
 */
#include "main/command_line_usage.h"

#include <algorithm>
#include <optional>
#include <set>

#include <fmt/core.h>

#include "common/fixed_text.h"
#include "game/rules.h"

#ifndef OSSUVANE_VERSION
#error "the build passes the project version as OSSUVANE_VERSION"
#endif

namespace app {

namespace {

// "level to play, 1..N (default N)", N the number of levels.
constexpr auto LEVEL_HELP = common::FixedText<48>{}
                                .add("level to play, 1..")
                                .add(game::LEVEL_COUNT)
                                .add(" (default ")
                                .add(game::LEVEL_COUNT)
                                .add(")");

// One row per option. Add yours here: the help and the check of which
// options take a value both read this table.
constexpr UsageLine USAGE[] = {
    {"--level", "N", LEVEL_HELP.view()},
    {"--continue", "", "open on the first level not yet won (the last played once all are won)"},
    {"--time", "S", "advance the level S seconds (0..300) before showing it"},
    {"--route", "R", "route the pilot plays, 0..3 (default 0)"},
    {"--idle", "", "during the advance stand still instead of following the pilot"},
    {"--tour", "", "start fighting and let the pilot play in the window"},
    {"--title", "", "after the advance, show the level's title screen"},
    {"--capture", "FILE.png", "render one frame without a window and write it as a PNG"},
    {"--view", "V", "camera of a capture or export: fps, top, rear, side or front"},
    {"--frames", "N", "stop after N frames and print frame-time statistics"},
    {"--verify", "", "play every level with the pilot and check the outcomes"},
    {"--record", "FILE", "also write this run's journal (a replay) to FILE"},
    {"--record-pilot", "FILE", "journal the pilot's run of --level (with --route or --idle) to FILE"},
    {"--check", "FILE...", "replay each journal headless and compare its state hashes"},
    {"--replay", "FILE", "watch a journal: Space pause, Left/Right speed, R restart, Esc quit"},
    {"--timedemo", "FILE", "draw a journal's frames as fast as possible (with --frames N)"},
    {"--export-video", "IN OUT", "render the journal IN to the WebM video OUT (VP9, Opus) without a window"},
    {"--size", "WxH", "size of the exported video, even sides (default 1920x1080)"},
    {"--fps", "R", "frame rate of the exported video: 60 (the default) or 30"},
    {"--ghost", "FILE", "show this journal's ghost beside the exported run"},
    {"--quality", "Q", "frames of a timedemo or export: full (the default) or auto"},
    {"--register", "NAME", "make an account on the board at --server; the token goes to the data folder"},
    {"--submit", "FILE", "send a journal to the board at --server and print its verdict"},
    {"--leaderboard", "N", "print level N's top ten on the board at --server"},
    {"--server", "URL", "the board's address (https://host, or http:// on this network)"},
    {"--settings", "FILE", "read and save the window's settings in FILE instead of settings.toml"},
    {"--defaults", "", "play with every setting at its default; the settings file is left alone"},
    {"--help", "", "print this help and exit"},
    {"--version", "", "print the version and exit"},
};

// An empty path becomes a readable reason in the help's file list, so a missing folder does not
// stop the help from being built.
std::string shown(const std::optional<std::filesystem::path>& p) {
    return p ? p->string() : fmt::format("(none: {})", paths::no_folder_reason());
}

}  // namespace

// The span refers to the constant table itself, so it stays valid for the whole run and callers
// need no copy.
std::span<const UsageLine> usage_lines() { return USAGE; }

std::string_view version() { return OSSUVANE_VERSION; }

std::string version_line() { return fmt::format("ossuvane {}", version()); }

// print_to_stdout writes its text unchanged, so the newline has to be part of the string here.
std::string version_text() { return version_line() + "\n"; }

std::string usage_text(const paths::Environment& env) {
    std::size_t width = 0;
    for (const UsageLine& line : USAGE) {
        // The extra 1 is the space put between option and value below. The longest row,
        // "--export-video IN OUT", gives 14 + 6 + 1 = 21.
        width = std::max(width, line.option.size() + (line.value.empty() ? 0 : line.value.size() + 1));
    }
    std::string text =
        "Usage: ossuvane [OPTION]...\n"
        "A first-person action game: board the colossard, break its armour, carry out its heart.\n"
        "\n"
        "Options:\n";
    for (const UsageLine& line : USAGE) {
        std::string left(line.option);
        if (!line.value.empty()) left += fmt::format(" {}", line.value);
        // The nested braces take the column width from the second argument. "--level N" has 9
        // characters, so at width 21 it gets 12 spaces of padding before the two that separate the
        // columns.
        text += fmt::format("  {:<{}}  {}\n", left, width, line.what);
    }
    // This order is written by hand. It has to change together with the order of the tests in
    // run_headless and in main.cpp's run, and with which mode parse_options keeps.
    text +=
        "\n"
        "Several modes on one line: --help or --version wins, then --verify, then the first of\n"
        "--check, --record-pilot, --replay and --timedemo, then the first of --register, --submit,\n"
        "--leaderboard and --export-video, then --capture.\n";
    // All six arguments are strings, so a swapped pair would still compile; keep them in the order
    // of the labels.
    text += fmt::format(
        "\n"
        "Files:\n"
        "  records      {}\n"
        "  render scale {}\n"
        "  replays      {}\n"
        "  screenshots  {}\n"
        "  settings     {}\n"
        "  splits       {}\n",
        shown(paths::records_file(env)), shown(paths::auto_scale_file(env)), shown(paths::replays_dir(env)),
        shown(paths::screenshots_dir(env)), shown(paths::settings_file(env)),
        shown(paths::splits_file(env)));
    return text;
}

// Works in two passes: the first collects the positions taken as values, the second returns the
// first match outside them. In "--capture --help --help" position 2 is the file name, so the
// result is 3.
std::optional<std::size_t> standing_option(std::span<const std::string> args, std::string_view name) {
    // The argument after the first occurrence of each option that takes a
    // value is that value, whatever it looks like.
    std::set<std::size_t> values;
    for (const UsageLine& line : USAGE) {
        // A flag claims nothing after it, so in "--idle --help" the help option still stands.
        if (line.value.empty()) continue;
        for (std::size_t i = 1; i < args.size(); ++i) {
            if (args[i] == line.option) {
                // When the option is the last argument this index lies past the end, which is
                // harmless because the second pass never reaches it.
                values.insert(i + 1);
                // Only the first occurrence counts, as in parse_options: in "--capture a.png
                // --capture --help" the last argument is not a value.
                break;
            }
        }
    }
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == name && values.count(i) == 0) return i;
    }
    return std::nullopt;
}

}  // namespace app

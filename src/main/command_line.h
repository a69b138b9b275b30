// What the game does when something goes wrong, here and everywhere, is
// written in src/ERRORS.md.
//
// The command line: which run to make and how to prepare its game.
//
// An option counts only as a whole argument equal to its name (exact, case
// sensitive); everything else on the line is ignored. When an option appears
// more than once its first occurrence counts, and its value is simply the next
// argument, whatever it looks like (it may start with "--"). An option that
// needs a value but stands last has none.
//
// Reading the line is pure: `parse_options` returns the options or the first
// error message, in the order the run would meet them (level, time, route,
// then the frame limit of a windowed run). The messages are the number
// parsers' own; they never say which option was wrong.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "game/rules.h"

namespace app {

// "--export-video JOURNAL OUT.webm": the journal drawn into a video file.
struct VideoExport {
    std::string journal;
    std::string out;
    std::uint32_t width = 1920;  // "--size WxH": both even, 16..7680
    std::uint32_t height = 1080;
    std::uint32_t fps = 60;      // "--fps": 60 or 30
    std::optional<std::string> ghost;  // "--ghost FILE": the journal raced beside the run
    bool operator==(const VideoExport&) const = default;
};
constexpr std::uint32_t VIDEO_MIN_SIDE = 16;
constexpr std::uint32_t VIDEO_MAX_SIDE = 7680;

// Everything the command line asks for, already checked.
struct Options {
    // "--help" / "--version" standing as options of their own (not as another
    // option's value): print the usage or the version to standard output and
    // exit; nothing below is read. The first of the two on the line wins.
    bool help = false;
    bool version = false;
    bool verify = false;     // "--verify": the self-test; nothing below is read
    std::size_t level = game::LEVEL_COUNT - 1;  // level index ("--level" 1..N, default the last)
    // "--continue" without "--level": the window opens on the first level the
    // player has not won yet (read from the records before the run is prepared).
    bool continue_ = false;
    float time = 0.0f;       // "--time", s, 0..300: headless advance before showing
    std::uint32_t route = 0; // "--route", at most 3 (larger values play as 3)
    bool idle = false;       // "--idle": the advance stands still
    bool tour = false;       // "--tour": start fighting, the pilot plays in the window
    bool title = false;      // "--title": after the advance, back to a fresh title screen
    bool capture = false;    // "--capture" present (with or without a value): start fighting
    std::optional<std::string> capture_path;  // its value: capture to this PNG instead of a window
    std::optional<std::string> view;          // "--view": camera view for the capture
    std::optional<std::uint64_t> frames;      // "--frames": windowed run stops after this many frames
    std::optional<std::string> record;        // "--record": the windowed run's journal also goes here
    // The journal modes; at most one is set, the one whose option comes first.
    std::optional<std::vector<std::string>> check;  // "--check": every later argument is a journal
    std::optional<std::string> record_pilot;  // "--record-pilot": journal the pilot's run to this file
    std::optional<std::string> replay;        // "--replay": watch this journal in the window
    std::optional<std::string> timedemo;      // "--timedemo": draw this journal as fast as possible
    std::optional<VideoExport> export_video;  // "--export-video" (its --view: fps, top, rear, side, front)
    // The board's client; at most one is set, the one whose option comes first.
    std::optional<std::string> register_name; // "--register": make an account on the board
    std::optional<std::string> submit;        // "--submit": send this journal to the board
    std::optional<std::uint32_t> leaderboard; // "--leaderboard": print this level's board (1-based)
    std::optional<std::string> server;        // "--server": the board's URL, for the three
    std::optional<std::string> settings_path; // "--settings": the windowed run's settings file
    bool defaults = false;                    // "--defaults": the windowed run ignores the settings file
    bool auto_quality = false;                // "--quality auto" (a timedemo's or export's; "full" is the default)
    bool operator==(const Options&) const = default;
};

// The whole argument list, program name first.
std::variant<Options, std::string> parse_options(std::span<const std::string> args);
std::variant<Options, std::string> parse_options(int argc, const char* const* argv);

// What the line asks for that the run will not do as written, one line each
// in the order of the arguments, for standard error before anything else:
// "ignoring unknown argument --levle; see --help" for an argument that is
// neither an option nor an option's value, a repeated option, a route past
// the level's last and a capture view that is not one. `parsed` is what
// `parse_options` made of the same line; nothing is said when --help,
// --version or --verify decides the run.
std::vector<std::string> argument_warnings(std::span<const std::string> args,
                                           const std::variant<Options, std::string>& parsed);

// Unsigned decimal parse: optional leading '+', then decimal digits only.
// Fails with "cannot parse integer from empty string",
// "invalid digit found in string" or "number too large to fit in target type".
std::variant<std::uint32_t, std::string> parse_u32(std::string_view text);
std::variant<std::uint64_t, std::string> parse_u64(std::string_view text);

// Single-precision parse: optional sign, decimal digits with an optional
// point and exponent, or "inf", "infinity", "nan" in any case. Fails with
// "cannot parse float from empty string" or "invalid float literal".
// Out-of-range magnitudes become infinity or zero, as the value rounds.
std::variant<float, std::string> parse_f32(std::string_view text);

}  // namespace app

#include "main/command_line.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

#include <fmt/core.h>

#include "common/result.h"
#include "game/rules.h"
#include "main/command_line_usage.h"
#include "pilots/pilot.h"
#include "scene/camera.h"

namespace app {

namespace {

constexpr std::string_view EMPTY_INTEGER = "cannot parse integer from empty string";
constexpr std::string_view INVALID_DIGIT = "invalid digit found in string";
constexpr std::string_view TOO_LARGE = "number too large to fit in target type";
constexpr std::string_view EMPTY_FLOAT = "cannot parse float from empty string";
constexpr std::string_view INVALID_FLOAT = "invalid float literal";

// Digits are taken left to right, so whichever comes first wins: a bad
// character or the value outgrowing the type.
template <typename T>
std::variant<T, std::string> parse_unsigned(std::string_view text) {
    if (text.empty()) return std::string(EMPTY_INTEGER);
    if (text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::string(INVALID_DIGIT);
    T value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::string(INVALID_DIGIT);
        T digit = static_cast<T>(c - '0');
        if (value > (std::numeric_limits<T>::max() - digit) / 10) return std::string(TOO_LARGE);
        value = static_cast<T>(value * 10 + digit);
    }
    return value;
}

// ASCII letters only: the C library's tolower follows the locale (a Turkish
// one lowers 'I' to a dotless i, and "INF" would not read as infinity).
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

std::size_t count_digits(std::string_view text, std::size_t at) {
    std::size_t n = 0;
    while (at + n < text.size() && text[at + n] >= '0' && text[at + n] <= '9') ++n;
    return n;
}

// digits [. digits] [e [sign] digits], or . digits [e ...]; at least one
// mantissa digit.
bool is_decimal(std::string_view text) {
    std::size_t at = 0;
    std::size_t whole = count_digits(text, at);
    at += whole;
    std::size_t fraction = 0;
    if (at < text.size() && text[at] == '.') {
        ++at;
        fraction = count_digits(text, at);
        at += fraction;
    }
    if (whole + fraction == 0) return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        std::size_t exponent = count_digits(text, at);
        if (exponent == 0) return false;
        at += exponent;
    }
    return at == text.size();
}

// For a decimal (as `is_decimal` accepts) whose value lies outside the float
// range: whether it is too large (true) or too small to be told from zero.
// Its magnitude is the power of ten of its first non-zero digit plus the
// exponent; anything of magnitude 0 or more is at least 1, so it overflowed.
bool overflows(std::string_view text) {
    std::int64_t magnitude = 0;
    bool found = false;
    std::size_t at = 0;
    const std::size_t whole = count_digits(text, 0);
    for (; at < whole; ++at) {
        if (text[at] != '0') {
            magnitude = static_cast<std::int64_t>(whole - at) - 1;
            found = true;
            break;
        }
    }
    at = whole;
    if (at < text.size() && text[at] == '.') ++at;
    const std::size_t fraction_start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        if (!found && text[at] != '0') {
            magnitude = -static_cast<std::int64_t>(at - fraction_start) - 1;
            found = true;
        }
        ++at;
    }
    std::int64_t exponent = 0;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        const bool negative = at < text.size() && text[at] == '-';
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        for (; at < text.size(); ++at) {
            // Far beyond any float exponent either way: stop growing.
            if (exponent < 1'000'000) exponent = exponent * 10 + (text[at] - '0');
        }
        if (negative) exponent = -exponent;
    }
    return found && magnitude + exponent >= 0;
}

// The first occurrence of `name` after the program name, or none.
std::optional<std::size_t> find_option(std::span<const std::string> args, std::string_view name) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == name) return i;
    }
    return std::nullopt;
}

bool has_option(std::span<const std::string> args, std::string_view name) {
    return find_option(args, name).has_value();
}

std::optional<std::string> option_value(std::span<const std::string> args, std::string_view name) {
    std::optional<std::size_t> at = find_option(args, name);
    if (!at || *at + 1 >= args.size()) return std::nullopt;
    return args[*at + 1];
}

// How many arguments after an option are its value: one for each word of
// its row's value ("--export-video FILE OUT" takes two).
std::size_t value_count(const UsageLine& line) {
    if (line.value.empty()) return 0;
    return 1 + static_cast<std::size_t>(std::count(line.value.begin(), line.value.end(), ' '));
}

// Whichever of `modes` comes first on the line, and where.
std::optional<std::pair<std::size_t, std::string_view>> first_of(std::span<const std::string> args,
                                                                 std::span<const std::string_view> modes) {
    std::optional<std::pair<std::size_t, std::string_view>> first;
    for (std::string_view name : modes) {
        std::optional<std::size_t> at = find_option(args, name);
        if (at && (!first || *at < first->first)) first.emplace(*at, name);
    }
    return first;
}

// The journal modes: whichever of "--check", "--record-pilot", "--replay"
// and "--timedemo" comes first.
std::optional<std::string> parse_journal_mode(std::span<const std::string> args, Options& options) {
    constexpr std::string_view MODES[] = {"--check", "--record-pilot", "--replay", "--timedemo"};
    const auto found = first_of(args, MODES);
    if (!found) return std::nullopt;
    const std::optional<std::size_t> first = found->first;
    const std::string_view mode = found->second;
    if (mode == "--check") {
        options.check.emplace(args.begin() + static_cast<std::ptrdiff_t>(*first + 1), args.end());
        if (options.check->empty()) return std::string("--check needs at least one journal file");
        return std::nullopt;
    }
    if (*first + 1 >= args.size()) return fmt::format("{} needs a journal file", mode);
    const std::string& file = args[*first + 1];
    if (mode == "--record-pilot") options.record_pilot = file;
    if (mode == "--replay") options.replay = file;
    if (mode == "--timedemo") options.timedemo = file;
    return std::nullopt;
}

// "WxH", both sides even and within VIDEO_MIN_SIDE..VIDEO_MAX_SIDE: the
// video's colour planes are half the size of its picture.
std::optional<std::string> parse_video_size(std::string_view text, VideoExport& video) {
    const std::string wrong = fmt::format("--size must be WIDTHxHEIGHT, such as 1920x1080, not \"{}\"", text);
    const std::size_t x = text.find('x');
    if (x == std::string_view::npos) return wrong;
    auto width = parse_unsigned<std::uint32_t>(text.substr(0, x));
    auto height = parse_unsigned<std::uint32_t>(text.substr(x + 1));
    if (common::failure(width) || common::failure(height)) return wrong;
    video.width = std::get<std::uint32_t>(width);
    video.height = std::get<std::uint32_t>(height);
    for (std::uint32_t side : {video.width, video.height}) {
        if (side < VIDEO_MIN_SIDE || side > VIDEO_MAX_SIDE) {
            return fmt::format("--size: each side must be {}..{} pixels, not {}", VIDEO_MIN_SIDE, VIDEO_MAX_SIDE, text);
        }
        if (side % 2 != 0) {
            return fmt::format("--size must be even in both directions for the video's colour planes, not {}", text);
        }
    }
    return std::nullopt;
}

// The export's own options (--view and --quality are shared).
std::optional<std::string> parse_video_options(std::span<const std::string> args, Options& options) {
    VideoExport& video = *options.export_video;
    if (std::optional<std::string> size = option_value(args, "--size")) {
        if (auto error = parse_video_size(*size, video)) return error;
    }
    if (std::optional<std::string> fps = option_value(args, "--fps")) {
        if (*fps != "60" && *fps != "30") return fmt::format("--fps must be 60 or 30, not \"{}\"", *fps);
        video.fps = *fps == "60" ? 60 : 30;
    }
    video.ghost = option_value(args, "--ghost");
    if (options.view) {
        constexpr std::string_view VIEWS[] = {"fps", "top", "rear", "side", "front"};
        if (std::find(std::begin(VIEWS), std::end(VIEWS), *options.view) == std::end(VIEWS)) {
            return fmt::format("--view must be fps, top, rear, side or front, not \"{}\"", *options.view);
        }
    }
    return std::nullopt;
}

// The tools after the journal modes: whichever of "--register NAME",
// "--submit FILE", "--leaderboard N" (each with "--server URL") and
// "--export-video IN OUT" comes first.
std::optional<std::string> parse_tool_mode(std::span<const std::string> args, Options& options) {
    constexpr std::string_view MODES[] = {"--register", "--submit", "--leaderboard", "--export-video"};
    const auto found = first_of(args, MODES);
    if (!found) return std::nullopt;
    const auto [first, mode] = *found;
    if (mode == "--export-video") {
        if (first + 2 >= args.size()) return std::string("--export-video needs a journal file and a video file");
        options.export_video.emplace();
        options.export_video->journal = args[first + 1];
        options.export_video->out = args[first + 2];
        return std::nullopt;
    }
    const std::string_view needs = mode == "--register" ? "a name" : mode == "--submit" ? "a journal file" : "a level";
    std::optional<std::string> value = option_value(args, mode);
    if (!value) return fmt::format("{} needs {}", mode, needs);
    options.server = option_value(args, "--server");
    if (!options.server) return fmt::format("{} needs --server URL", mode);
    if (mode == "--leaderboard") {
        auto level = parse_u32(*value);
        if (common::failure(level) || std::get<std::uint32_t>(level) < 1 ||
            std::get<std::uint32_t>(level) > game::LEVEL_COUNT) {
            return fmt::format("--leaderboard needs a level 1..{}, not \"{}\"", game::LEVEL_COUNT, *value);
        }
        options.leaderboard = std::get<std::uint32_t>(level);
        return std::nullopt;
    }
    (mode == "--register" ? options.register_name : options.submit) = *value;
    return std::nullopt;
}

}  // namespace

std::variant<std::uint32_t, std::string> parse_u32(std::string_view text) {
    return parse_unsigned<std::uint32_t>(text);
}

std::variant<std::uint64_t, std::string> parse_u64(std::string_view text) {
    return parse_unsigned<std::uint64_t>(text);
}

std::variant<float, std::string> parse_f32(std::string_view text) {
    if (text.empty()) return std::string(EMPTY_FLOAT);
    bool negative = false;
    std::string_view body = text;
    if (body.front() == '+' || body.front() == '-') {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    float sign = negative ? -1.0f : 1.0f;
    if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
        return sign * std::numeric_limits<float>::infinity();
    }
    if (equals_ignoring_case(body, "nan")) return std::numeric_limits<float>::quiet_NaN();
    if (!is_decimal(body)) return std::string(INVALID_FLOAT);

    float value = 0.0f;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone when it overflows or underflows;
        // it rounds to infinity or to zero. (No strtof here: it reads the
        // locale's decimal point, and a German one stops "1.5e39" at "1".)
        value = overflows(body) ? std::numeric_limits<float>::infinity() : 0.0f;
    } else if (ec != std::errc() || end != body.data() + body.size()) {
        return std::string(INVALID_FLOAT);
    }
    return sign * value;
}

std::variant<Options, std::string> parse_options(std::span<const std::string> args) {
    Options options;
    // Asking for help or the version wins over everything else on the line,
    // mistakes included.
    const std::optional<std::size_t> help = standing_option(args, "--help");
    const std::optional<std::size_t> version = standing_option(args, "--version");
    if (help || version) {
        if (help && (!version || *help < *version)) {
            options.help = true;
        } else {
            options.version = true;
        }
        return options;
    }
    if (has_option(args, "--verify")) {
        options.verify = true;
        return options;
    }

    // "--check" takes every later argument as a journal, so nothing after it
    // is an option; it is found before anything else is parsed.
    if (auto error = parse_journal_mode(args, options)) return *error;
    if (options.check) return options;
    // A journal mode on the line outranks the tools after it.
    if (!options.record_pilot && !options.replay && !options.timedemo) {
        if (auto error = parse_tool_mode(args, options)) return *error;
        if (options.register_name || options.submit || options.leaderboard) return options;
    }

    // Without --level, the last level.
    auto level = parse_u32(option_value(args, "--level").value_or(std::to_string(game::LEVEL_COUNT)));
    if (auto* error = common::failure(level)) return *error;
    std::uint32_t level_number = std::get<std::uint32_t>(level);
    if (level_number < 1 || !game::level_in_range(level_number - 1)) {
        return fmt::format("level must be 1..{}", game::LEVEL_COUNT);
    }
    options.level = level_number - 1;

    auto time = parse_f32(option_value(args, "--time").value_or("0"));
    if (auto* error = common::failure(time)) return *error;
    options.time = std::get<float>(time);
    if (!(options.time >= 0.0f && options.time <= 300.0f)) return std::string("time must be 0..300");

    auto route = parse_u32(option_value(args, "--route").value_or("0"));
    if (auto* error = common::failure(route)) return *error;
    options.route = std::min<std::uint32_t>(std::get<std::uint32_t>(route), 3);

    options.continue_ = has_option(args, "--continue") && !has_option(args, "--level");
    options.idle = has_option(args, "--idle");
    options.tour = has_option(args, "--tour");
    options.title = has_option(args, "--title");
    options.capture = has_option(args, "--capture");
    options.capture_path = option_value(args, "--capture");
    options.view = option_value(args, "--view");
    options.record = option_value(args, "--record");
    options.settings_path = option_value(args, "--settings");
    options.defaults = has_option(args, "--defaults");
    if (std::optional<std::string> quality = option_value(args, "--quality")) {
        if (*quality != "full" && *quality != "auto") {
            return fmt::format("--quality must be full or auto, not \"{}\"", *quality);
        }
        options.auto_quality = *quality == "auto";
    }

    if (options.export_video) {
        if (auto error = parse_video_options(args, options)) return *error;
    }

    // The frame limit belongs to the windowed run alone; a capture never reads it.
    if (!options.capture_path) {
        if (std::optional<std::string> frames = option_value(args, "--frames")) {
            auto count = parse_u64(*frames);
            if (auto* error = common::failure(count)) return *error;
            options.frames = std::get<std::uint64_t>(count);
        }
    }
    return options;
}

std::vector<std::string> argument_warnings(std::span<const std::string> args,
                                           const std::variant<Options, std::string>& parsed) {
    const Options* options = std::get_if<Options>(&parsed);
    if (options && (options->help || options->version || options->verify)) return {};
    std::vector<std::string> warnings;
    std::vector<bool> used(args.size(), false);
    // The journals after "--check" are all its own.
    const std::size_t end = options && options->check ? *find_option(args, "--check") + 1 : args.size();
    for (const UsageLine& line : usage_lines()) {
        const std::optional<std::size_t> first = find_option(args, line.option);
        if (!first || *first >= end) continue;
        for (std::size_t i = *first; i <= *first + value_count(line) && i < args.size(); ++i) used[i] = true;
    }
    for (std::size_t i = 1; i < end; ++i) {
        if (used[i]) continue;
        const auto row = std::find_if(usage_lines().begin(), usage_lines().end(),
                                      [&](const UsageLine& line) { return line.option == args[i]; });
        if (row == usage_lines().end()) {
            warnings.push_back(fmt::format("ignoring unknown argument {}; see --help", args[i]));
            continue;
        }
        std::string repeated = args[i];
        for (std::size_t n = value_count(*row); n > 0 && i + 1 < end; --n) repeated += " " + args[++i];
        warnings.push_back(fmt::format("ignoring the repeated {}; the first {} counts", repeated, row->option));
    }
    if (!options) return warnings;
    // The pilot plays a route past the level's last as its last.
    if (std::optional<std::string> written = option_value(args, "--route")) {
        const std::uint32_t asked = std::get<std::uint32_t>(parse_u32(*written));
        const std::uint32_t played = std::min(asked, route_count(game::LEVELS[options->level]) - 1);
        if (played != asked) {
            warnings.push_back(fmt::format("--route {} on level {} plays route {}", *written, options->level + 1, played));
        }
    }
    if (options->capture_path && options->view && !scene::Camera::is_view_name(*options->view)) {
        warnings.push_back(fmt::format("--view {} is not a view; the capture draws the overview (see --help)",
                                       *options->view));
    }
    return warnings;
}

std::variant<Options, std::string> parse_options(int argc, const char* const* argv) {
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(std::max(argc, 0)));
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    return parse_options(std::span<const std::string>(args));
}

}  // namespace app

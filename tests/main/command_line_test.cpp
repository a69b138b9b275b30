/*
 * Pins down how the command line becomes an `Options` value or an error text: the accepted number
 * forms, the exact messages, which of several repeated or competing options counts, and what each
 * mode ignores. Most tests go through the fixture, which puts the program's name first, since
 * parsing starts after it; others build the list themselves or call the float parser directly.
 * Levels are typed from 1 and held from 0. The locale test alone changes state of the whole
 * process, and it puts that back at its end.
 */
#include "main/command_line.h"

#include <clocale>
#include <cmath>
#include <limits>
#include <initializer_list>

#include <gtest/gtest.h>

#include "command_line_fixture.h"

namespace {

using app::Options;
using command_line_fixture::line;
using command_line_fixture::parse;
using command_line_fixture::parsed;

// One refused line and its exact message. The words are plain pointers, so text made at run time
// must outlive the table.
struct FailureCase {
    std::vector<const char*> words;
    std::string message;
};

// The levels' range as the parser says it, from the level table; with the
// game's four levels it reads "level must be 1..4".
const std::string LEVEL_RANGE = "level must be 1.." + std::to_string(game::LEVEL_COUNT);
// With four levels this is "5". It lives as long as the program, so the tables may hold its
// `c_str()`.
const std::string PAST_THE_LAST = std::to_string(game::LEVEL_COUNT + 1);
// The index form of the highest level, 3 when there are four.
constexpr std::size_t LAST_LEVEL = game::LEVEL_COUNT - 1;

TEST(CommandLine, FailuresCarryTheParsersMessages) {
    // Checks the spelled-out message for a game of four levels; with another count this block
    // drops out and the table below still holds, as it builds its text from the level table.
    if constexpr (game::LEVEL_COUNT == 4) {
        EXPECT_EQ(LEVEL_RANGE, "level must be 1..4");
    }
    // Which message appears depends on what the number reader meets first. "4294967296" is one
    // past the largest 32-bit unsigned value, and "99999999999x" overflows before its letter is
    // reached, so it is called too large and not a bad digit. For the time, "nan", "inf" and
    // "1e999" are valid floats, the last one rounding to infinity, so they fail on the range and
    // not as literals. A sign alone is no number, and a minus is refused for whole numbers even
    // before a zero.
    const FailureCase cases[] = {
        {{"--level", "0"}, LEVEL_RANGE},
        {{"--timedemo", "a.ossrep", "--quality", "high"}, "--quality must be full or auto, not \"high\""},
        {{"--timedemo", "a.ossrep", "--quality", "AUTO"}, "--quality must be full or auto, not \"AUTO\""},
        {{"--level", PAST_THE_LAST.c_str()}, LEVEL_RANGE},
        {{"--level", "-2"}, "invalid digit found in string"},
        {{"--level", ""}, "cannot parse integer from empty string"},
        {{"--level", "+"}, "invalid digit found in string"},
        {{"--level", " 2"}, "invalid digit found in string"},
        {{"--level", "2.0"}, "invalid digit found in string"},
        {{"--level", "4294967296"}, "number too large to fit in target type"},
        {{"--level", "99999999999x"}, "number too large to fit in target type"},
        {{"--level", "--time"}, "invalid digit found in string"},
        {{"--time", "abc"}, "invalid float literal"},
        {{"--time", ""}, "cannot parse float from empty string"},
        {{"--time", "1e"}, "invalid float literal"},
        {{"--time", "."}, "invalid float literal"},
        {{"--time", "0x10"}, "invalid float literal"},
        {{"--time", " 1"}, "invalid float literal"},
        {{"--time", "300.01"}, "time must be 0..300"},
        {{"--time", "-1"}, "time must be 0..300"},
        {{"--time", "nan"}, "time must be 0..300"},
        {{"--time", "inf"}, "time must be 0..300"},
        {{"--time", "-Infinity"}, "time must be 0..300"},
        {{"--time", "1e999"}, "time must be 0..300"},
        {{"--route", "x"}, "invalid digit found in string"},
        {{"--route", "-0"}, "invalid digit found in string"},
        {{"--frames", "ten"}, "invalid digit found in string"},
        {{"--frames", "18446744073709551616"}, "number too large to fit in target type"},
        {{"--frames", "--tour"}, "invalid digit found in string"},
        // The run meets the level first, then the time, the route, the frames.
        {{"--frames", "x", "--route", "y", "--time", "z", "--level", "0"}, LEVEL_RANGE},
        {{"--frames", "x", "--route", "y", "--time", "z"}, "invalid float literal"},
        {{"--frames", "x", "--route", "y"}, "invalid digit found in string"},
        {{"--frames", "", "--time", "301"}, "time must be 0..300"},
    };
    // The fixture's `parse` takes a braced list, which a vector can't become, so the line is put
    // together here with the program's name in front.
    for (const FailureCase& c : cases) {
        std::vector<std::string> args{"ossuvane"};
        for (const char* w : c.words) args.emplace_back(w);
        auto result = app::parse_options(std::span<const std::string>(args));
        std::string shown;
        for (const char* w : c.words) shown += std::string(" [") + w + "]";
        // Stops the test on an accepted line, as `std::get` on the next line would throw; `shown`
        // puts each word in brackets so that empty and blank ones can be seen.
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << shown;
        EXPECT_EQ(std::get<std::string>(result), c.message) << shown;
    }
}

// A bare launch must equal a default `Options`, so a change to a field's default has to agree with
// what the parser yields for an empty line.
TEST(CommandLine, NoArgumentsIsTheLastLevelOnItsTitleScreen) {
    Options o = parsed({});
    EXPECT_EQ(o, Options{});
    EXPECT_EQ(o.level, LAST_LEVEL);
    EXPECT_EQ(o.time, 0.0f);
    EXPECT_FALSE(o.verify || o.capture || o.tour || o.idle || o.title);
    EXPECT_FALSE(o.frames.has_value());
}

// The accepted forms next to the refused ones above: a leading plus and leading zeros for whole
// numbers, and for floats also an exponent or a point with digits on just one side.
TEST(CommandLine, ValueForms) {
    EXPECT_EQ(parsed({"--level", "+2"}).level, 1u);
    EXPECT_EQ(parsed({"--level", "0001"}).level, 0u);
    EXPECT_EQ(parsed({"--level"}).level, LAST_LEVEL) << "an option standing last has no value";
    // A route that is too high is not an error but becomes 3, up to the largest 32-bit value; one
    // more would be refused as too large.
    EXPECT_EQ(parsed({"--route", "9"}).route, 3u);
    EXPECT_EQ(parsed({"--route", "4294967295"}).route, 3u);
    EXPECT_EQ(parsed({"--route", "1"}).route, 1u);
    EXPECT_EQ(parsed({"--time", "300"}).time, 300.0f);
    EXPECT_EQ(parsed({"--time", "+2.5e1"}).time, 25.0f);
    EXPECT_EQ(parsed({"--time", ".5"}).time, 0.5f);
    EXPECT_EQ(parsed({"--time", "7."}).time, 7.0f);
    // Too small for a float, so it becomes zero and passes the range check, whereas a number too
    // large becomes infinity and is refused.
    EXPECT_EQ(parsed({"--time", "1e-99999"}).time, 0.0f);
    EXPECT_EQ(parsed({"--time", "0.1"}).time, 0.1f) << "parsed in single precision";
    EXPECT_EQ(parsed({"--frames", "+100"}).frames, std::optional<std::uint64_t>(100));
    // The largest 64-bit unsigned value; one more is the "number too large" case of the failure
    // table.
    EXPECT_EQ(parsed({"--frames", "18446744073709551615"}).frames,
              std::optional<std::uint64_t>(18446744073709551615ull));
    EXPECT_FALSE(parsed({"--frames"}).frames.has_value());
    // Minus zero equals zero, so it lies within 0..300 and passes; `signbit` is needed to see that
    // the sign was kept, because `EXPECT_EQ` can't tell the two apart.
    float negative_zero = parsed({"--time", "-0"}).time;
    EXPECT_EQ(negative_zero, 0.0f);
    EXPECT_TRUE(std::signbit(negative_zero));
}

// A later repeat is not even validated: "--level 0" after "--level 2" gives no error, while a bad
// first value is refused although a good one follows.
TEST(CommandLine, FirstOccurrenceCounts) {
    EXPECT_EQ(parsed({"--level", "2", "--level", "0"}).level, 1u);
    EXPECT_EQ(parse({"--level", "0", "--level", "2"}), (std::variant<Options, std::string>(LEVEL_RANGE)));
    EXPECT_EQ(parsed({"--view", "top", "--view", "rear"}).view, std::optional<std::string>("top"));
    // The first "--time" takes the second as its value.
    EXPECT_EQ(parse({"--time", "--time", "5"}),
              (std::variant<Options, std::string>(std::string("invalid float literal"))));
}

// Taking a word as a value does not use it up. Each option is looked for on the whole line, so
// `--tour` here is both the capture's file name and a switch.
TEST(CommandLine, ValuesAreTheNextArgumentWhateverItIs) {
    Options o = parsed({"--capture", "--tour"});
    EXPECT_TRUE(o.capture);
    EXPECT_EQ(o.capture_path, std::optional<std::string>("--tour"));
    EXPECT_TRUE(o.tour) << "the value is also an option of its own";
    EXPECT_EQ(parsed({"--view", "--idle"}).view, std::optional<std::string>("--idle"));
}

// No near miss is matched and none is refused either: words the parser doesn't know are passed
// over, which leaves the defaults.
TEST(CommandLine, OnlyWholeExactArgumentsAreOptions) {
    Options o = parsed({"--level=2", "--TOUR", "-tour", "--tou", "--idle2", "tour", "--frames=3"});
    EXPECT_EQ(o, Options{});
}

// The switch and its path are held apart: standing last, `--capture` sets `capture` but has no
// word to take as a path, so code that writes the picture has to test `capture_path`.
TEST(CommandLine, CaptureLastStartsTheFightButOpensTheWindow) {
    Options o = parsed({"--capture"});
    EXPECT_TRUE(o.capture);
    EXPECT_FALSE(o.capture_path.has_value());
}

// "junk" would be refused as a frame count in a windowed run. With a capture path set, the count
// is never read, so there is no error and no value.
TEST(CommandLine, CaptureIgnoresTheFrameLimit) {
    Options o = parsed({"--capture", "out.png", "--frames", "junk"});
    EXPECT_EQ(o.capture_path, std::optional<std::string>("out.png"));
    EXPECT_FALSE(o.frames.has_value());
}

// The level, time and route here would each be an error, but `--verify` is looked at before their
// values are. The second line holds a single word, which stands in the program's place and is
// therefore skipped.
TEST(CommandLine, VerifyIgnoresEverythingElse) {
    Options o = parsed({"--level", "9", "--time", "nan", "--route", "x", "--verify"});
    EXPECT_TRUE(o.verify);
    std::vector<std::string> named_verify{"--verify"};
    auto result = app::parse_options(std::span<const std::string>(named_verify));
    ASSERT_TRUE(std::holds_alternative<Options>(result));
    EXPECT_FALSE(std::get<Options>(result).verify) << "the program name is not an option";
}

// The count passed with `argv` includes the program's name, hence 6 for five words of options.
TEST(CommandLine, ArgvFormMatchesTheListForm) {
    const char* argv[] = {"ossuvane", "--level", "1", "--tour", "--frames", "40"};
    auto result = app::parse_options(6, argv);
    ASSERT_TRUE(std::holds_alternative<Options>(result));
    Options o = std::get<Options>(result);
    EXPECT_EQ(o.level, 0u);
    EXPECT_TRUE(o.tour);
    EXPECT_EQ(o.frames, std::optional<std::uint64_t>(40));
}

}  // namespace

namespace {

// Numbers beyond single precision round as the parse would: infinity above
// the range, zero below it, whatever the digits look like.
TEST(CommandLine, OutOfRangeFloatsRoundToInfinityOrZero) {
    const float inf = std::numeric_limits<float>::infinity();
    // The values lie around the ends of the float range. The 39-digit number is 2 to the power
    // 128, just above the largest float, and "0.00001e44" is really 1e39, so neither the digits
    // nor the exponent alone tells the size. "1e-40" is below the smallest normal float but can
    // still be held as a subnormal, so it must not turn into zero.
    const struct {
        const char* text;
        float value;
    } cases[] = {
        {"1.5e39", inf},   {"-1.5e39", -inf},     {"340282366920938463463374607431768211456", inf},
        {"0.00001e44", inf}, {"1e999999999999999999999", inf}, {"1e-50", 0.0f},
        {"-1e-50", -0.0f}, {"123456e-60", 0.0f},  {"0.000000000000000000000000000000000000000000000001", 0.0f},
        {"1e-40", 1e-40f}, {"3.4028235e38", 3.4028235e38f}, {"1.5", 1.5f},
    };
    for (const auto& c : cases) {
        auto parsed = app::parse_f32(c.text);
        ASSERT_TRUE(std::holds_alternative<float>(parsed)) << c.text;
        const float v = std::get<float>(parsed);
        EXPECT_EQ(v, c.value) << c.text;
        // Tells -0.0 from 0.0, which the comparison above treats as equal.
        EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << c.text;
    }
}

// A German locale writes 1,5 for 1.5; the command line reads the same
// numbers in every locale (the program sets LC_CTYPE only, but a parser that
// consulted LC_NUMERIC would change here).
TEST(CommandLine, NumbersReadTheSameInAGermanLocale) {
    // Copied into a string because the text behind the returned pointer may be overwritten by the
    // next `setlocale` call.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // A failed `setlocale` leaves the locale as it was, so skipping here has nothing to restore.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    const float inf = std::numeric_limits<float>::infinity();
    const auto read = [](const char* t) { return std::get<float>(app::parse_f32(t)); };
    EXPECT_EQ(read("1.5e39"), inf);
    EXPECT_EQ(read("12.25"), 12.25f);
    EXPECT_EQ(read("INF"), inf);
    // The comma is refused even where the locale uses it as the decimal mark.
    EXPECT_TRUE(std::holds_alternative<std::string>(app::parse_f32("12,25")));
    EXPECT_EQ(std::get<std::string>(parse({"--time", "1.5e39"})), "time must be 0..300");
    // The locale belongs to the whole process, so tests that run later in it would otherwise see
    // the German one.
    std::setlocale(LC_ALL, before.c_str());
}

}  // namespace

namespace {

TEST(CommandLineSettings, SettingsFileAndDefaultsAreReadForTheWindow) {
    // Hides the fixture's `parse` within this test: it takes a vector, puts the program's name in
    // front and returns the options themselves.
    auto parse = [](std::vector<std::string> rest) {
        rest.insert(rest.begin(), "ossuvane");
        auto parsed = app::parse_options(std::span<const std::string>(rest));
        EXPECT_TRUE(std::holds_alternative<app::Options>(parsed));
        return std::get<app::Options>(parsed);
    };
    EXPECT_EQ(parse({"--settings", "/tmp/mine.toml"}).settings_path, std::optional<std::string>("/tmp/mine.toml"));
    EXPECT_FALSE(parse({}).settings_path.has_value());
    EXPECT_FALSE(parse({}).defaults);
    EXPECT_TRUE(parse({"--level", "2", "--defaults"}).defaults);
}

// Without `--quality` a timedemo has automatic quality off, the same as with "full"; "auto" turns
// it on from either side of the mode.
TEST(CommandLine, ATimedemoIsFullQualityUnlessAskedForAuto) {
    EXPECT_FALSE(parsed({"--timedemo", "a.ossrep"}).auto_quality);
    EXPECT_FALSE(parsed({"--timedemo", "a.ossrep", "--quality", "full"}).auto_quality);
    EXPECT_TRUE(parsed({"--timedemo", "a.ossrep", "--quality", "auto"}).auto_quality);
    EXPECT_TRUE(parsed({"--quality", "auto", "--timedemo", "a.ossrep"}).auto_quality);
}

}  // namespace

namespace {

// The flag is cleared when a level is named, so later code can test `continue_` alone without
// asking whether `--level` was given.
TEST(CommandLine, ContinueCountsOnlyWithoutALevel) {
    EXPECT_TRUE(parsed({"--continue"}).continue_);
    EXPECT_NE(parsed({"--continue"}), Options{}) << "not a bare launch";
    EXPECT_FALSE(parsed({"--continue", "--level", "2"}).continue_) << "the level asked for wins";
    EXPECT_EQ(parsed({"--continue", "--level", "2"}).level, 1u);
    EXPECT_FALSE(parsed({}).continue_);
}

// The board's client: the first of --register and --submit, always with --server.
TEST(CommandLine, TheBoardClientNeedsItsServer) {
    // "--level 0" is an error in a windowed run, but registering doesn't read the level, so the
    // line is accepted.
    const Options reg = parsed({"--level", "0", "--register", "ann", "--server", "http://h:7305"});
    EXPECT_EQ(reg.register_name, "ann");
    EXPECT_EQ(reg.server, "http://h:7305");
    EXPECT_FALSE(reg.submit);
    const Options submit = parsed({"--submit", "run.ossrep", "--register", "ann", "--server", "s"});
    EXPECT_EQ(submit.submit, "run.ossrep");
    EXPECT_FALSE(submit.register_name) << "the first of the two counts";
    EXPECT_EQ(std::get<std::string>(parse({"--submit", "run.ossrep"})), "--submit needs --server URL");
    // The missing name is reported although the server is there; `--register` stands last and so
    // has no value.
    EXPECT_EQ(std::get<std::string>(parse({"--server", "s", "--register"})), "--register needs a name");
    EXPECT_EQ(parsed({"--check", "a", "--submit", "b"}).submit, std::nullopt) << "after --check every word is a file";
    const Options board = parsed({"--leaderboard", "3", "--server", "https://b.example"});
    // Kept as typed, from 1, unlike `Options::level`, which counts from 0; don't use it as an
    // index as it is.
    EXPECT_EQ(board.leaderboard, 3u);
    EXPECT_EQ(std::get<std::string>(parse({"--leaderboard", PAST_THE_LAST.c_str(), "--server", "s"})),
              "--leaderboard needs a level 1.." + std::to_string(game::LEVEL_COUNT) + ", not \"" + PAST_THE_LAST + "\"");
    EXPECT_EQ(std::get<std::string>(parse({"--leaderboard", "1"})), "--leaderboard needs --server URL");
}

// The journal modes, then the first of the tools, then the capture.
TEST(CommandLine, ModesRankAsTheHelpSays) {
    // A line with two competing modes and the option whose field must end up set. The member
    // `line` is unrelated to the fixture's function of that name.
    struct Case {
        std::vector<std::string> line;
        std::string_view wins;
    };
    // The winner often stands second on purpose. "--replay" beats an earlier "--export-video" by
    // rank, while between "--submit" and "--leaderboard", which rank alike, the one written first
    // counts.
    const Case cases[] = {
        {{"--export-video", "r", "v.webm", "--replay", "a"}, "--replay"},
        {{"--leaderboard", "1", "--server", "s", "--timedemo", "a"}, "--timedemo"},
        {{"--register", "ann", "--server", "s", "--record-pilot", "p"}, "--record-pilot"},
        {{"--leaderboard", "1", "--register", "ann", "--server", "s"}, "--leaderboard"},
        {{"--submit", "f", "--leaderboard", "1", "--server", "s"}, "--submit"},
        {{"--export-video", "r", "v.webm", "--leaderboard", "2", "--server", "s"}, "--export-video"},
        {{"--server", "s", "--register", "ann", "--export-video", "r", "v.webm"}, "--register"},
        {{"--capture", "x.png", "--leaderboard", "2", "--server", "s"}, "--leaderboard"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"ossuvane"};
        args.insert(args.end(), c.line.begin(), c.line.end());
        const auto read = app::parse_options(std::span<const std::string>(args));
        ASSERT_TRUE(std::holds_alternative<Options>(read)) << c.line.front();
        const Options& o = std::get<Options>(read);
        // Gathers the mode fields found set, so comparing with a list of one proves both that the
        // winner is set and that the loser is not. The capture has no entry here, so its case
        // shows just that the leaderboard was chosen.
        std::vector<std::string_view> set;
        if (o.replay) set.push_back("--replay");
        if (o.timedemo) set.push_back("--timedemo");
        if (o.record_pilot) set.push_back("--record-pilot");
        if (o.register_name) set.push_back("--register");
        if (o.submit) set.push_back("--submit");
        if (o.leaderboard) set.push_back("--leaderboard");
        if (o.export_video) set.push_back("--export-video");
        EXPECT_EQ(set, std::vector<std::string_view>{c.wins}) << c.line.front();
    }
}

}  // namespace

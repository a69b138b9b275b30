/*
 * Checks the help and version side of the command line: when the parser lets a request for them
 * override the rest of the line, and what the printed texts contain. The parsing tests look at the
 * `help` and `version` flags or the error. The text tests compare the usage text with the table of
 * option rows and with file paths worked out from a made-up environment, so they don't depend on
 * the user's own folders.
 */
#include "main/command_line_usage.h"

#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_line_fixture.h"
#include "main/command_line.h"

namespace {

using app::Options;
using command_line_fixture::line;

// A line and the two flags it should give. Both false means that neither request counts; the line
// may then be an error or an ordinary run.
struct HelpCase {
    std::vector<const char*> words;
    bool help;
    bool version;
};

// Asking for help or the version wins over every other option and every
// mistake on the line, unless the word is the value of another option.
TEST(Usage, HelpAndVersionWinUnlessTheyAreAValue) {
    // The deciding question is whether the word before is an option that takes it as a value. In
    // "--view --level --help", `--level` is the view's value and yet still an option, so it takes
    // `--help`. In "--level 2 --level --help" the first `--level` has its value already, so the
    // second takes nothing and the help is shown.
    const HelpCase cases[] = {
        {{"--help"}, true, false},
        {{"--version"}, false, true},
        {{"--verify", "--help"}, true, false},
        {{"--level", "9", "--help"}, true, false},          // an error otherwise
        {{"--time", "nan", "--version"}, false, true},
        {{"--help", "--version"}, true, false},             // the first one counts
        {{"--version", "--help"}, false, true},
        {{"--capture", "--help"}, false, false},            // a file named --help
        {{"--level", "--version"}, false, false},           // level "--version": an error
        {{"--view", "--level", "--help"}, false, false},    // --level's value, as the parser reads it
        {{"--level", "2", "--level", "--help"}, true, false},  // only the first --level takes a value
        {{"--frames", "--help", "--help"}, true, false},
        {{"-h"}, false, false},
        {{"--HELP"}, false, false},
        {{"--help=1"}, false, false},
    };
    for (const HelpCase& c : cases) {
        std::vector<std::string> args{"ossuvane"};
        std::string shown;
        for (const char* w : c.words) {
            args.emplace_back(w);
            shown += std::string(" ") + w;
        }
        SCOPED_TRACE(shown);
        auto parsed = app::parse_options(std::span<const std::string>(args));
        // A line that asks for neither may be refused, as "--level --version" is, so the branch
        // below looks at the flags just when there are options to look at.
        if (c.help || c.version) {
            ASSERT_TRUE(std::holds_alternative<Options>(parsed));
            const Options& o = std::get<Options>(parsed);
            EXPECT_EQ(o.help, c.help);
            EXPECT_EQ(o.version, c.version);
            EXPECT_FALSE(o.verify);
        } else if (auto* o = std::get_if<Options>(&parsed)) {
            EXPECT_FALSE(o->help);
            EXPECT_FALSE(o->version);
        }
    }
}

// The table above accepts an error or options for this line; here the error itself is required, so
// `--version` was read as the level's number.
TEST(Usage, ErrorsStayWhenNeitherIsAsked) {
    auto args = line({"--level", "--version"});
    auto parsed = app::parse_options(std::span<const std::string>(args));
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
    EXPECT_EQ(std::get<std::string>(parsed), "invalid digit found in string");
}

TEST(Usage, VersionIsTheProjectVersion) {
    const std::string v(app::version());
    ASSERT_FALSE(v.empty());
    // major.minor.patch, digits only
    int dots = 0;
    // Counts dots and digits but not their places, so a text such as "1..2" would pass too.
    for (char c : v) {
        if (c == '.') {
            ++dots;
        } else {
            EXPECT_TRUE(c >= '0' && c <= '9') << v;
        }
    }
    EXPECT_EQ(dots, 2) << v;
    EXPECT_EQ(app::version_text(), "ossuvane " + v + "\n");
}

TEST(Usage, EveryOptionHasOneLineAndTheFilesAreListed) {
    // The home and data folders are set and the rest are absent, so the paths below show both
    // rules: records go under the given data folder, while settings fall back to a folder inside
    // the home.
    const paths::Environment env{"/home/ana", "/xdg/data", std::nullopt, std::nullopt, std::nullopt};
    const std::string text = app::usage_text(env);
    std::set<std::string_view> seen;
    for (const app::UsageLine& row : app::usage_lines()) {
        SCOPED_TRACE(std::string(row.option));
        EXPECT_TRUE(row.option.starts_with("--"));
        // `insert` reports false in `second` when the name is there already, which catches a
        // doubled row.
        EXPECT_TRUE(seen.insert(row.option).second) << "listed twice";
        EXPECT_FALSE(row.what.empty());
        // How a row must begin in the text: two spaces, the option, its value if it has one, then
        // a space. The newline put before it in the search ties the match to the start of a line,
        // so a mention inside another row's description doesn't count.
        std::string start = "  " + std::string(row.option) + (row.value.empty() ? " " : " " + std::string(row.value) + " ");
        EXPECT_NE(text.find("\n" + start), std::string::npos);
        EXPECT_EQ(row.what.find('\n'), std::string_view::npos);
    }
    for (const char* must : {"--help", "--version", "--verify", "--capture"}) EXPECT_TRUE(seen.count(must)) << must;
#ifndef __APPLE__
    EXPECT_NE(text.find("/xdg/data/ossuvane/records-v1.txt\n"), std::string::npos) << text;
    EXPECT_NE(text.find("/xdg/data/ossuvane/screenshots\n"), std::string::npos) << text;
    EXPECT_NE(text.find("/home/ana/.config/ossuvane/settings.toml\n"), std::string::npos) << text;
    // Where `auto` keeps the render scale it settled on.
    EXPECT_NE(text.find("  render scale /home/ana/.local/state/ossuvane/auto-render-scale-v1.txt\n"), std::string::npos)
        << text;
#endif
    // No line is wider than a terminal.
    std::size_t start = 0;
    // Goes from newline to newline, so the text has to end with one for the walk to finish. The
    // width is counted in bytes, which makes a character outside ASCII count more than once.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        EXPECT_LE(end - start, 100u) << text.substr(start, end - start);
        start = end + 1;
    }
}

// With no home and no data folder there is nothing to build a path from, and the row must say so
// instead of showing a partial path.
TEST(Usage, WithoutHomeTheFilesSayNone) {
    const std::string text = app::usage_text(paths::Environment{});
    EXPECT_NE(text.find("records      (none"), std::string::npos) << text;
}

}  // namespace

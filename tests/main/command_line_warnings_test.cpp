#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_line_fixture.h"
#include "main/command_line.h"

namespace {

using command_line_fixture::line;

std::vector<std::string> warnings(std::initializer_list<const char*> words) {
    std::vector<std::string> args = line(words);
    return app::argument_warnings(args, app::parse_options(std::span<const std::string>(args)));
}

struct WarningCase {
    std::initializer_list<const char*> words;
    std::vector<std::string> expected;
};

TEST(ArgumentWarnings, SayWhatIsIgnoredOrReadOtherwiseInTheOrderOfTheLine) {
    const WarningCase cases[] = {
        {{"--level", "2", "--tour"}, {}},
        {{"--levle", "2"},
         {"ignoring unknown argument --levle; see --help", "ignoring unknown argument 2; see --help"}},
        {{"--level=2", "--TOUR", "x y"},
         {"ignoring unknown argument --level=2; see --help", "ignoring unknown argument --TOUR; see --help",
          "ignoring unknown argument x y; see --help"}},
        // A value is the next argument whatever it looks like; the one after it is not.
        {{"--capture", "--tour", "--idle"}, {}},
        {{"--time", "--time", "5"}, {"ignoring unknown argument 5; see --help"}},
        {{"--level", "2", "--level", "3", "--idle", "--idle"},
         {"ignoring the repeated --level 3; the first --level counts",
          "ignoring the repeated --idle; the first --idle counts"}},
        {{"--export-video", "a.ossrep", "a.webm", "--fps", "30", "extra"}, {"ignoring unknown argument extra; see --help"}},
        {{"--route", "3", "--level", "1"}, {"--route 3 on level 1 plays route 1"}},
        {{"--route", "1", "--level", "1"}, {}},
        {{"--route", "9", "--level", "4"}, {"--route 9 on level 4 plays route 3"}},
        {{"--route", "3", "--level", "4"}, {}},
        {{"--capture", "a.png", "--view", "diagonal"},
         {"--view diagonal is not a view; the capture draws the overview (see --help)"}},
        {{"--capture", "a.png", "--view", "side"}, {}},
        {{"--capture", "a.png", "--view", "fps"}, {}},
        // Every argument after --check is a journal; what comes before is read.
        {{"--frobnicate", "--check", "a.ossrep", "--levle"}, {"ignoring unknown argument --frobnicate; see --help"}},
        // A refused line still says what it ignored; its error message is its own.
        {{"--levle", "--level", "9"}, {"ignoring unknown argument --levle; see --help"}},
        // Nothing is said when --help, --version or --verify decides the run.
        {{"--levle", "--help"}, {}},
        {{"--levle", "--version"}, {}},
        {{"--levle", "--route", "9", "--verify"}, {}},
    };
    for (const WarningCase& c : cases) {
        std::string shown;
        for (const char* w : c.words) shown += std::string(" ") + w;
        EXPECT_EQ(warnings(c.words), c.expected) << "ossuvane" << shown;
    }
}

}  // namespace

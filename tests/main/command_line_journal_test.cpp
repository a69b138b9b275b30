/*
 * Feeds whole command lines to the option parser and checks which journal mode comes out, with
 * which files, and which other options it takes along. The fixture's `parsed` serves lines that
 * must be accepted and hands back their options, while `parse` keeps the raw variant for lines
 * whose error text is compared. No test leaves state behind for another.
 */
#include <gtest/gtest.h>

#include "command_line_fixture.h"
#include "main/command_line.h"

namespace {

using app::Options;
using command_line_fixture::parse;
using command_line_fixture::parsed;

using Files = std::vector<std::string>;

// Three modes stand on this line and one is set; the fields of the later two stay empty, so the
// caller can run whichever field it finds filled.
TEST(JournalModes, TheFirstModeOnTheLineWins) {
    Options o = parsed({"--replay", "a.ossrep", "--timedemo", "b.ossrep", "--check", "c"});
    EXPECT_EQ(o.replay, "a.ossrep");
    EXPECT_FALSE(o.timedemo || o.check || o.record_pilot);

    o = parsed({"--timedemo", "b.ossrep", "--frames", "50", "--replay", "a.ossrep"});
    EXPECT_EQ(o.timedemo, "b.ossrep");
    EXPECT_EQ(o.frames, 50u);
    EXPECT_FALSE(o.replay);

    // A pilot recording still reads its level and route. The level is typed from 1 and stored from
    // 0, so "2" gives 1, while the route number is stored as typed.
    o = parsed({"--record-pilot", "p.ossrep", "--level", "2", "--route", "1", "--capture", "x.png"});
    EXPECT_EQ(o.record_pilot, "p.ossrep");
    EXPECT_EQ(o.level, 1u);
    EXPECT_EQ(o.route, 1u);

    EXPECT_TRUE(parsed({"--check", "x", "--verify"}).verify) << "--verify still comes first";
}

// The list starts right after the first `--check` and runs to the end of the line, so even a
// second `--check` is a file name. An empty list is an error.
TEST(JournalModes, CheckTakesEveryLaterArgumentAsAFile) {
    Options o = parsed({"--level", "2", "--check", "a", "--replay", "--level", "9", "--check"});
    ASSERT_TRUE(o.check);
    EXPECT_EQ(*o.check, (Files{"a", "--replay", "--level", "9", "--check"}));
    EXPECT_EQ(parse({"--check"}), (std::variant<Options, std::string>(std::string("--check needs at least one journal file"))));
}

TEST(JournalModes, AModeWithoutItsFileIsAnError) {
    for (const char* mode : {"--replay", "--timedemo", "--record-pilot"}) {
        EXPECT_EQ(std::get<std::string>(parse({"--level", "1", mode})), std::string(mode) + " needs a journal file");
    }
}

TEST(JournalModes, ExportVideoTakesAJournalAndAVideoFile) {
    Options o = parsed({"--export-video", "run.ossrep", "run.webm", "--level", "2"});
    ASSERT_TRUE(o.export_video);
    // The fields are journal, video, width, height, frames per second and ghost; with just the two
    // files given, the size is 1920x1080 at 60 and there is no ghost.
    EXPECT_EQ(*o.export_video, (app::VideoExport{"run.ossrep", "run.webm", 1920, 1080, 60, std::nullopt}));
    EXPECT_FALSE(o.replay || o.auto_quality || o.view);

    // Options count on either side of the mode: the size and ghost come before it here, the rate,
    // view and quality after it.
    o = parsed({"--size", "1280x720", "--ghost", "best.ossrep", "--export-video", "r", "v.webm", "--fps", "30",
                "--view", "side", "--quality", "auto"});
    ASSERT_TRUE(o.export_video);
    EXPECT_EQ(*o.export_video, (app::VideoExport{"r", "v.webm", 1280, 720, 30, "best.ossrep"}));
    EXPECT_EQ(o.view, "side");
    EXPECT_TRUE(o.auto_quality);

    // The export's own options mean nothing to the other runs.
    EXPECT_EQ(parsed({"--size", "3x3", "--fps", "24", "--level", "1"}).level, 0u);
    // The width 16 is the smallest allowed, so it is the height, two over 7680, that gets the line
    // refused.
    EXPECT_EQ(std::get<std::string>(parse({"--export-video", "r", "v.webm", "--size", "16x7682"})),
              "--size: each side must be 16..7680 pixels, not 16x7682");
}

TEST(JournalModes, RecordGoesWithTheWindowedRun) {
    Options o = parsed({"--level", "1", "--record", "run.ossrep"});
    EXPECT_EQ(o.record, "run.ossrep");
    EXPECT_FALSE(o.replay || o.check || o.timedemo || o.record_pilot);
}

}  // namespace

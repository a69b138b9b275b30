// An assisted run is journaled as format 3, with its assists after the level
// start; it checks like any other and never becomes the ghost to race.
#include <filesystem>

#include <gtest/gtest.h>
#include <unistd.h>

#include "pilots/pilot.h"
#include "replay/journal.h"
#include "replay/library.h"
#include "replay/runs.h"
#include "replay/verdict.h"

namespace {

using replay::EventKind;
using replay::Journal;

// The pilot's level-1 route played with `assists`, journaled as the play core
// journals a fight: level start, assists, best, then the frames.
Journal assisted_win(const game::Assists& assists, std::int64_t when = 0) {
    replay::Writer w;
    game::Game g = game::Game::for_level(0);
    g.begin();
    w.level_start(0, true);
    g.run.assists = assists;
    if (assists.any()) w.assists(assists);
    w.set_best(0);
    app::Pilot pilot;
    const float dt = 1.0f / 60.0f;
    for (int i = 0; i < 60 * 180 && g.run.phase == game::Phase::Fight; ++i) {
        const game::Input in = pilot.input(g, dt);
        g.update(in, dt);
        w.frame(dt, in, replay::View{}, g);
    }
    Journal j = w.finish(g, g.run.phase == game::Phase::Won ? replay::Result::Won : replay::Result::Lost);
    j.header.recorded_at = when;
    return j;
}

game::Assists some_assists() {
    game::Assists a;
    a.speed = 70;
    a.damage = 50;
    return a;
}

TEST(AssistedJournal, IsFormatThreeAndChecksWhileAPlainOneStaysFormatTwo) {
    const Journal plain = assisted_win(game::Assists{});
    EXPECT_EQ(plain.header.format, replay::UNASSISTED_FORMAT);
    for (const replay::Event& e : plain.events) EXPECT_NE(e.kind, EventKind::Assists);

    const Journal j = assisted_win(some_assists());
    EXPECT_EQ(j.header.format, replay::ASSISTED_FORMAT);
    ASSERT_GE(j.events.size(), 2u);
    EXPECT_EQ(j.events[1].kind, EventKind::Assists) << "right after the level start";
    auto decoded = replay::decode(replay::encode(j));
    ASSERT_TRUE(std::holds_alternative<Journal>(decoded)) << std::get<std::string>(decoded);
    EXPECT_EQ(std::get<Journal>(decoded), j);
    const replay::CheckResult result = replay::check(j);
    EXPECT_FALSE(result.diverged);
    EXPECT_EQ(result.game.run.assists, some_assists());
    EXPECT_EQ(result.game.run.phase, game::Phase::Won);
    EXPECT_TRUE(std::holds_alternative<replay::Proven>(replay::verdict(replay::encode(j))));
    // Replayed without its assists, the same frames are another game.
    Journal stripped = j;
    stripped.events.erase(stripped.events.begin() + 1);
    EXPECT_TRUE(replay::check(stripped).diverged);
}

TEST(AssistedJournal, AssistsOutsideAnAssistedJournalAreRefused) {
    Journal j = assisted_win(some_assists());
    j.header.format = replay::UNASSISTED_FORMAT;
    const auto judged = replay::verdict(replay::encode(j));
    ASSERT_TRUE(std::holds_alternative<std::string>(judged));
    EXPECT_NE(std::get<std::string>(judged).find("assists out of place"), std::string::npos) << std::get<std::string>(judged);
    // A newer format than this build's is refused with the line older builds give.
    Journal newer = assisted_win(some_assists());
    newer.header.format = replay::FORMAT_VERSION + 1;
    auto decoded = replay::decode(replay::encode(newer));
    ASSERT_TRUE(std::holds_alternative<std::string>(decoded));
    EXPECT_EQ(std::get<std::string>(decoded), "format 4 is newer than this build's 3");
}

TEST(AssistedJournal, AnAssistedWinIsNeverTheBestRunToRace) {
    const std::filesystem::path dir =
        std::filesystem::path(testing::TempDir()) / ("ossuvane-assisted-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    // The same route with no damage: an equal clock, saved later, so it
    // would win the tie were it a plain run.
    game::Assists no_damage;
    no_damage.damage = 0;
    const Journal plain = assisted_win(game::Assists{}, 1'800'000'000);
    const Journal assisted = assisted_win(no_damage, 1'800'000'100);
    ASSERT_LE(assisted.header.clock, plain.header.clock);
    auto plain_file = replay::save_to_library(dir, plain);
    replay::save_to_library(dir, assisted);
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(plain_file));
    EXPECT_EQ(replay::fastest_win(dir, 0), std::get<std::filesystem::path>(plain_file));
    std::filesystem::remove_all(dir);
}

// Assisted fights race each other: the fastest assisted win is theirs, and
// the folder keeps it beside the plain one when thirty newer runs push both
// out of the recent ones.
TEST(AssistedJournal, EachKindOfFightKeepsItsOwnFastestWin) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(testing::TempDir()) / ("ossuvane-assisted-kinds-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const Journal plain = assisted_win(game::Assists{}, 1'800'000'000);
    const Journal assisted = assisted_win(some_assists(), 1'800'000'100);
    const auto plain_file = replay::write_to_library(dir, plain);
    const auto assisted_file = replay::write_to_library(dir, assisted);
    ASSERT_TRUE(std::holds_alternative<fs::path>(plain_file));
    ASSERT_TRUE(std::holds_alternative<fs::path>(assisted_file));
    EXPECT_EQ(replay::fastest_win(dir, 0, nullptr, replay::Fight::Assisted), std::get<fs::path>(assisted_file));
    EXPECT_EQ(replay::fastest_win(dir, 0, nullptr, replay::Fight::Plain), std::get<fs::path>(plain_file));

    // Thirty newer defeats: neither win is recent any more.
    replay::Writer w;
    game::Game g = game::Game::for_level(0);
    g.begin();
    w.level_start(0, true);
    w.set_best(0);
    for (int i = 0; i < 60 * 60 && g.run.phase == game::Phase::Fight; ++i) {
        g.update(game::Input{}, 1.0f / 60.0f);
        w.frame(1.0f / 60.0f, game::Input{}, replay::View{}, g);
    }
    Journal lost = w.finish(g, replay::Result::Lost);
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(replay::KEEP_RECENT); ++i) {
        lost.header.recorded_at = 1'800'001'000 + i;
        ASSERT_TRUE(std::holds_alternative<fs::path>(replay::write_to_library(dir, lost)));
    }
    replay::prune(dir);
    EXPECT_TRUE(fs::exists(std::get<fs::path>(plain_file)));
    EXPECT_TRUE(fs::exists(std::get<fs::path>(assisted_file)));

    // A plain fight in an assisted journal's format is still a plain fight:
    // the replay says which kind a run is, not the header.
    Journal plain_in_new_format = plain;
    plain_in_new_format.header.format = replay::ASSISTED_FORMAT;
    plain_in_new_format.header.recorded_at = 1'800'002'000;
    fs::remove(std::get<fs::path>(plain_file));
    const auto relabelled = replay::write_to_library(dir, plain_in_new_format);
    ASSERT_TRUE(std::holds_alternative<fs::path>(relabelled));
    EXPECT_EQ(replay::fastest_win(dir, 0, nullptr, replay::Fight::Assisted), std::get<fs::path>(assisted_file));
    EXPECT_EQ(replay::fastest_win(dir, 0, nullptr, replay::Fight::Plain), std::get<fs::path>(relabelled));
    fs::remove_all(dir);
}

}  // namespace

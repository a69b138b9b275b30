#include "play/core.h"

#include <gtest/gtest.h>

namespace {

play::Core app_on(std::size_t level, const records::Records& records) {
    return play::Core(game::Game::for_level(level), app::Pilot{}, false, records, std::nullopt);
}

TEST(AppGuide, ABareLaunchWithNoWinsNamesTheFirstFightOnTheDefaultLevelsTitle) {
    play::Core a = app_on(3, records::Records{});
    EXPECT_TRUE(a.guidance().card_note.empty()) << "only a launch with no arguments";
    a.new_player_note = true;
    EXPECT_EQ(a.guidance().card_note, "NEW HERE? PRESS 1 FOR THE FIRST FIGHT");

    // Another level's title, or a player with a win, gets no note.
    play::Core other = app_on(1, records::Records{});
    other.new_player_note = true;
    EXPECT_TRUE(other.guidance().card_note.empty());
    records::Records won{};
    won[2] = records::Record{900, 61.0f};
    play::Core veteran = app_on(3, won);
    veteran.new_player_note = true;
    EXPECT_TRUE(veteran.guidance().card_note.empty());
}

TEST(AppGuide, TheTitleCardShowsTheBestsAndTheVictoryCardWhatTheWinMadeNew) {
    records::Records r{};
    r[1] = records::Record{4800, 44.1f};
    play::Core a = app_on(1, r);
    EXPECT_EQ(a.guidance().card_note, "YOUR BEST 44.10S / 4800 POINTS");
    a.game.begin();
    a.coach_frame(game::Input{});
    EXPECT_TRUE(a.guidance().card_note.empty()) << "nothing over the fight";
    // The win raises the record; the card says so.
    a.game.phase = game::Phase::Won;
    a.records[1] = records::Record{4800, 40.0f};
    a.win_recorded = true;
    EXPECT_EQ(a.guidance().card_note, "NEW BEST TIME 40.00S (WAS 44.10S)");
}

}  // namespace

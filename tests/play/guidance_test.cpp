#include "play/core.h"

#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "../common/scratch_dir.h"

namespace {

play::Core app_on(std::size_t level, const records::Records& records) {
    return play::Core(game::Game::for_level(level), app::Pilot{}, false, records, std::nullopt);
}

// A bare launch opens on the last level's title.
constexpr std::size_t DEFAULT_LEVEL = game::LEVEL_COUNT - 1;

TEST(AppGuide, ABareLaunchWithNoWinsNamesTheFirstFightOnTheDefaultLevelsTitle) {
    play::Core a = app_on(DEFAULT_LEVEL, records::Records{});
    // A level not yet won explains its multipliers instead.
    const std::string multipliers = "JUMP DAMAGE X1.25: THROWN IN THE AIR / PERFECT X1.8: CAUGHT LATE";
    EXPECT_EQ(a.guidance().card_note, multipliers) << "the note is only for a launch with no arguments";
    a.new_player_note = true;
    EXPECT_EQ(a.guidance().card_note, "NEW HERE? PRESS 1 FOR THE FIRST FIGHT - C: SOUND CUES OFF");
    // It offers the sound cues: Use turns them on and off, and the note says so.
    a.press(settings::Action::Use);
    EXPECT_TRUE(a.settings.sound_cues);
    EXPECT_EQ(a.guidance().card_note, "NEW HERE? PRESS 1 FOR THE FIRST FIGHT - C: SOUND CUES ON");
    EXPECT_EQ(a.requests.ui_sound, play::UiSound::Change);
    a.press(settings::Action::Use);
    EXPECT_FALSE(a.settings.sound_cues);

    // Another level's title, or a player with a win, gets no note.
    play::Core other = app_on(1, records::Records{});
    other.new_player_note = true;
    EXPECT_EQ(other.guidance().card_note, multipliers);
    records::Records won{};
    won[2] = records::Record{900, 61.0f};
    play::Core veteran = app_on(DEFAULT_LEVEL, won);
    veteran.new_player_note = true;
    EXPECT_EQ(veteran.guidance().card_note, multipliers);
    veteran.press(settings::Action::Use);
    EXPECT_FALSE(veteran.settings.sound_cues) << "the offer is the first run's alone";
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
    a.game.run.phase = game::Phase::Won;
    a.records[1] = records::Record{4800, 40.0f};
    a.win_recorded = true;
    EXPECT_EQ(a.guidance().card_note, "NEW BEST TIME 40.00S (WAS 44.10S)");
}

}  // namespace

namespace {

// A free-play core whose next fight has the given settings' assists.
play::Core assisted_core(std::uint32_t damage) {
    play::Core c(game::Game::for_level(0), app::Pilot{}, false, records::Records{}, std::nullopt);
    c.recording.replays_dir = scratch::dir_path("ossuvane-assisted-replays");
    c.settings.damage_taken = damage;
    return c;
}

TEST(PlayAssists, AnAssistedFightIsJournaledAndItsWinKeptApart) {
    play::Core c = assisted_core(50);
    c.start_level(0);
    EXPECT_EQ(c.game.run.assists.damage, 50);
    EXPECT_TRUE(c.racing.assisted) << "its own ghost and splits";
    ASSERT_TRUE(c.recording.attempt);
    const replay::Journal& j = c.recording.attempt->journal();
    EXPECT_EQ(j.header.format, replay::ASSISTED_FORMAT);
    ASSERT_GE(j.events.size(), 2u);
    EXPECT_EQ(j.events[1].kind, replay::EventKind::Assists);
    EXPECT_TRUE(c.guidance().assisted);

    // The win goes to the assisted records, never the plain ones.
    c.game.run.phase = game::Phase::Won;
    c.game.run.clock = 50.0f;
    c.game.score.points = 3000;
    c.advance(1.0f / 60.0f, {1440, 900});
    EXPECT_EQ(c.assisted_records[0].score, 3000u);
    EXPECT_EQ(c.records[0], records::Record{});
    EXPECT_EQ(c.guidance().card_note, "ASSISTED: FIRST WIN HERE");

    // With the assists back at their defaults the next fight is plain.
    c.settings.damage_taken = 100;
    c.start_level(0);
    EXPECT_FALSE(c.game.run.assists.any());
    EXPECT_FALSE(c.racing.assisted);
    EXPECT_EQ(c.recording.attempt->journal().header.format, replay::UNASSISTED_FORMAT);
}

TEST(PlayAssists, TheThirdDefeatOnALevelOffersTheAssistsOnce) {
    play::Core c = assisted_core(100);
    for (int defeat = 1; defeat <= 4; ++defeat) {
        c.start_level(1);
        c.advance(1.0f / 60.0f, {1440, 900});
        c.game.run.phase = game::Phase::Lost;
        c.advance(1.0f / 60.0f, {1440, 900});
        c.advance(1.0f / 60.0f, {1440, 900});
        const bool offered = c.guidance().card_note.find("ASSISTS") != std::string::npos;
        EXPECT_EQ(offered, defeat == 3) << "defeat " << defeat;
    }
}

}  // namespace

namespace {

// The defeat card's recap names the run's split nearest its best segment,
// before the tip; the best segments are those kept once the run is counted.
TEST(AppGuide, TheDefeatRecapNamesTheBestSplitBeforeTheTip) {
    struct Case {
        const char* what;
        std::optional<std::uint32_t> module_ms, heart_free_ms;  // when the run passed them
        std::optional<std::uint32_t> best_module, best_heart;   // kept best segments before it
        std::string line;                                       // empty: none
    };
    const Case cases[] = {
        {"nothing passed", std::nullopt, std::nullopt, 5000, 3000, ""},
        {"slower than the best", 6240, std::nullopt, 5000, std::nullopt, "BEST SPLIT: MODULE 1 IN 6.24S (+1.24)"},
        {"a new best segment", 6240, std::nullopt, 7000, std::nullopt, "BEST SPLIT: MODULE 1 IN 6.24S (YOUR BEST)"},
        {"the nearer of two", 6240, 10000, 5000, 3700, "BEST SPLIT: HEART FREE IN 3.76S (+0.06)"},
        {"the earlier of equals", 5000, 8000, 5000, 3000, "BEST SPLIT: MODULE 1 IN 5.00S (YOUR BEST)"},
    };
    for (const Case& c : cases) {
        play::Core a = app_on(0, records::Records{});
        a.racing.active = true;
        auto& book = a.racing.plain.book.best[0];
        if (c.best_module) book.emplace_back("module-1", *c.best_module);
        if (c.best_heart) book.emplace_back("heart-free", *c.best_heart);
        a.start_level(0);
        a.advance(1.0f / 60.0f, {1440, 900});
        a.racing.race.live.ms[0] = c.module_ms;
        a.racing.race.live.ms[2] = c.heart_free_ms;
        a.game.run.phase = game::Phase::Lost;
        a.advance(1.0f / 60.0f, {1440, 900});
        const std::vector<std::string> recap = a.guidance().recap;
        ASSERT_EQ(recap.size(), c.line.empty() ? 3u : 4u) << c.what;
        if (!c.line.empty()) {
            EXPECT_EQ(recap[2], c.line) << c.what;
        }
        EXPECT_EQ(recap.back().rfind("HIT BY", 0), std::string::npos) << c.what << ": the tip stays last";
    }
}

}  // namespace

// The board's verdict on journals: real play is accepted with the replay's own
// numbers; every kind of forgery and scripted run is refused with its reason.
#include <fmt/core.h>
#include <gtest/gtest.h>

#include "board/verdict.h"
#include "board_fixture.h"
#include "replay/runs.h"

namespace {

using board_fixture::corpus_run;
using board_fixture::window_run;

// For bytes known to hold a journal: std::get throws std::bad_variant_access when decode returned
// its other alternative, so broken input goes straight to board::judge instead.
replay::Journal decoded(const std::string& bytes) { return std::get<replay::Journal>(replay::decode(bytes)); }

// Folds both outcomes into one string, so a test compares text and a failure prints the reason. A
// refusal may carry an empty reason, as a replay stopped by its caller does, and that stays
// distinct from "accepted".
std::string reason(const board::Verdict& v) {
    const std::string* r = std::get_if<std::string>(&v);
    return r ? *r : std::string("accepted");
}

TEST(BoardVerdict, RealPlayIsAcceptedWithTheReplaysNumbers) {
    for (const char* name : {"L1-first", "L1-second", "L2-first"}) {
        const std::string bytes = window_run(name);
        // The expected numbers come from a replay of the same bytes, not from literals, so
        // recording the runs again does not break this test.
        const replay::CheckResult checked = replay::check(decoded(bytes));
        board::Verdict v = board::judge(bytes);
        // Must be an ASSERT: std::get below would throw on a refusal, and the reason would go
        // unseen.
        ASSERT_EQ(reason(v), "accepted") << name;
        const board::Accepted& a = std::get<board::Accepted>(v);
        EXPECT_EQ(a.level, checked.game.run.level);
        EXPECT_EQ(a.clock, checked.game.run.clock);
        EXPECT_EQ(a.score, checked.game.score.points);
        EXPECT_EQ(a.frames, checked.frames);
        EXPECT_EQ(a.fingerprint.size(), 32u);
    }
    // The fingerprint follows the states, not the bytes: another view of the
    // same play is the same run, another best taken from the records is not.
    replay::Journal j = decoded(window_run("L1-first"));
    // Inputs, frame times and events stay as they were, so the replay passes through the same
    // states.
    for (replay::Frame& f : j.frames) f.view.yaw += 0.5f;
    const auto same = std::get<board::Accepted>(board::judge(replay::encode(j))).fingerprint;
    const auto first = std::get<board::Accepted>(board::judge(window_run("L1-first"))).fingerprint;
    const auto other = std::get<board::Accepted>(board::judge(board_fixture::with_best(window_run("L1-first"), 77)));
    EXPECT_EQ(same, first);
    EXPECT_NE(other.fingerprint, first);
}

// The inputs of a real win played again with assists and journaled as the
// window journals an assisted fight: a journal that proves itself, but of
// another game than the board ranks.
TEST(BoardVerdict, AnAssistedRunIsRefused) {
    const replay::Journal real = decoded(window_run("L1-first"));
    game::Assists assists;
    assists.damage = 50;
    replay::Writer w;
    game::Game g;
    // Frame events do not say which frame they mean; the frames lie in a list of their own, in
    // event order, so this index moves on once per Frame event.
    std::size_t frame = 0;
    for (const replay::Event& e : real.events) {
        if (e.kind == replay::EventKind::LevelStart) {
            w.level_start(e.value, e.flag != 0);
            g = game::Game::for_level(e.value);
            if (e.flag != 0) g.begin();
            // Set after for_level, which replaces the whole game and would drop assists set
            // earlier. The writer gets the same values, so journal and game agree.
            g.run.assists = assists;
            w.assists(assists);
        } else if (e.kind == replay::EventKind::SetBest) {
            w.set_best(e.value);
            g.display.best = e.value;
        } else if (e.kind == replay::EventKind::Frame) {
            const replay::Frame& f = real.frames[frame++];
            // Update comes before w.frame, so the writer is handed the game as it stands after
            // this frame.
            g.update(f.input, f.dt);
            w.frame(f.dt, f.input, f.view, g);
        }
    }
    // The old inputs must still win with the assists on; otherwise the Won passed to finish would
    // contradict the game.
    ASSERT_EQ(g.run.phase, game::Phase::Won);
    const replay::Journal assisted = w.finish(g, replay::Result::Won);
    EXPECT_EQ(reason(board::judge(replay::encode(assisted))), "assisted run: the board ranks runs without assists");
}

// Each forgery of a real win, and the reason it is refused with.
TEST(BoardVerdict, ForgeriesAreRefusedWithTheirReason) {
    const std::string real = window_run("L1-first");
    const replay::Journal won = decoded(real);
    // Each call edits its own copy of the win, so no forgery carries over into the next. Encoding
    // the copy again keeps the bytes readable, which leaves the edit itself as the ground for
    // refusal.
    auto edited = [&](auto edit) {
        replay::Journal j = won;
        edit(j);
        return replay::encode(j);
    };
    const std::string clock_ends = fmt::format("{:.2f}", won.header.clock);
    // `reason` needs to hold only the start of the expected text, since the loop compares with
    // starts_with; `what` labels the case in a failure.
    struct Case {
        const char* what;
        std::string bytes;
        std::string reason;
    };
    // Levels count from 0 in the journal and from 1 in the messages: a header level of 2 is
    // reported as level 3, and the run's level 0 as level 1.
    const Case cases[] = {
        {"header time", edited([](replay::Journal& j) { j.header.clock -= 1.5f; }),
         fmt::format("header says t={:.2f}; the run ends at {}", won.header.clock - 1.5f, clock_ends)},
        {"header level", edited([](replay::Journal& j) { j.header.level = 2; }),
         "header says level 3; the run is of level 1"},
        {"header result", edited([](replay::Journal& j) { j.header.result = replay::Result::Lost; }),
         "header says lost; the run ends Won"},
        {"played on another level", edited([](replay::Journal& j) {
             // The start event and the header change together, so they still agree with each
             // other, and the mismatch shows only when the inputs are replayed on the wrong level.
             j.events.front().value = 1;
             j.header.level = 1;
         }),
         "diverged at frame 120"},
        {"truncated", real.substr(0, real.size() / 2), "not a journal: truncated"},
        {"not a journal", std::string(80, 'x'), "not a journal"},
        {"other rules", edited([](replay::Journal& j) { j.header.rules = game::RULES_VERSION - 1; }),
         fmt::format("recorded with rules {}; this board ranks rules {}", game::RULES_VERSION - 1,
                     game::RULES_VERSION)},
        {"pilot journal", corpus_run("L1-route0.ossrep"), "scripted run: not started by play in the window"},
        {"pilot journal told it was window play",
         [] {
             game::Game end;
             replay::Journal j = replay::record_pilot(1, 0, end);
             // Gets past the refusal that the pilot journal above meets, so this one has to be
             // recognised by its inputs.
             j.header.start = replay::Start::Window;
             return replay::encode(j);
         }(),
         "scripted run: the inputs of the pilot's route 0"},
        {"a --time advance", edited([](replay::Journal& j) {
             // Goes in just behind the level start, which is the first event.
             j.events.insert(j.events.begin() + 1, replay::Event{replay::EventKind::Advance, 0, 10, 0});
         }),
         "scripted run: a --time advance"},
        {"two level starts", edited([](replay::Journal& j) { j.events.insert(j.events.begin(), j.events.front()); }),
         "scripted run: 2 level starts"},
        {"not won",
         [&] {
             replay::Journal j = won;
             std::size_t keep = 600;
             // The first 600 frames are played and journaled afresh rather than cut out of the
             // win, so the header written by finish fits the shorter run and the missing win is
             // what remains to refuse.
             replay::Writer w;
             game::Game g = game::Game::for_level(0);
             g.begin();
             // The `true` records that the fight was begun, matching g.begin() above; the assisted
             // replay reads the same flag back to decide whether to call begin().
             w.level_start(0, true);
             for (std::size_t i = 0; i < keep; ++i) {
                 g.update(j.frames[i].input, j.frames[i].dt);
                 w.frame(j.frames[i].dt, j.frames[i].input, j.frames[i].view, g);
             }
             return replay::encode(w.finish(g, replay::Result::Quit));
         }(),
         "not won"},
    };
    for (const Case& c : cases) {
        const std::string got = reason(board::judge(c.bytes));
        // EXPECT rather than ASSERT, so one wrong reason does not hide the cases after it.
        EXPECT_TRUE(got.starts_with(c.reason)) << c.what << ": " << got;
    }
}

TEST(BoardVerdict, AReplayStopsWhenAskedOrPastItsGameTime) {
    const std::string real = window_run("L1-first");
    int asked = 0;
    // The callback answers true the first time and false the second. Asked every 100 frames, it
    // ends the replay at frame 200, with an empty reason instead of a verdict on the run.
    EXPECT_EQ(reason(board::judge(real, [&] { return ++asked < 2; }, {board::MAX_GAME_SECONDS, 100})), "");
    EXPECT_EQ(asked, 2) << "asked at frames 100 and 200, stopped at 200";
    // With no callback given, only the limit of 10 seconds of game time can stop this replay; the
    // recorded win has to last longer than that.
    EXPECT_EQ(reason(board::judge(real, {}, {10.0f, 4096})), "too long: over 0:10 of game time");
    EXPECT_EQ(reason(board::judge(real)), "accepted") << "well under 30:00";
}

}  // namespace

// Whole runs of the window app driven headless through `advance`, with
// synthetic events through the app's own input handlers, and their journals.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "game/math.h"
#include "main/app_window.h"
#include "replay/journal.h"
#include "replay/library.h"
#include "replay/runs.h"
#include "replay/state_hash.h"

// Named: the unity build compiles this file together with others that have helpers of the same names.
namespace app_replay_test {

using app::App;
namespace fs = std::filesystem;
using app_fixture::button;
using app_fixture::fresh_dir;
using app_fixture::key;
using app_fixture::motion;

std::string bytes_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

replay::Journal read(const fs::path& file) {
    auto r = replay::read_file(file.string());
    if (auto* e = std::get_if<std::string>(&r)) ADD_FAILURE() << file << ": " << *e;
    return std::get<replay::Journal>(r);
}

constexpr play::RenderSize SIZE{1440, 900};

// A scripted player: runs toward the giant, sweeps the view, lifts and
// throws with the mouse, jumps and dashes now and then, at a steady 60 frames
// a second with an uneven frame every so often.
void play(App& a, int frames) {
    for (int i = 0; i < frames; ++i) {
        if (i % 240 == 0) a.handle_event(key(SDL_SCANCODE_W, true));
        if (i % 240 == 150) a.handle_event(key(SDL_SCANCODE_W, false));
        if (i % 90 == 10) a.handle_event(key(i % 180 == 10 ? SDL_SCANCODE_A : SDL_SCANCODE_D, true));
        if (i % 90 == 40) {
            a.handle_event(key(SDL_SCANCODE_A, false));
            a.handle_event(key(SDL_SCANCODE_D, false));
        }
        if (i % 120 == 5) a.handle_event(button(SDL_BUTTON_LEFT, true));
        if (i % 120 == 100) a.handle_event(button(SDL_BUTTON_LEFT, false));
        if (i % 200 == 77) a.handle_event(key(SDL_SCANCODE_SPACE, true));
        if (i % 200 == 78) a.handle_event(key(SDL_SCANCODE_SPACE, false));
        if (i % 310 == 3) a.handle_event(key(SDL_SCANCODE_E, true));
        if (i % 310 == 4) a.handle_event(key(SDL_SCANCODE_E, false));
        if (i % 60 == 0) a.handle_event(key(SDL_SCANCODE_LSHIFT, i % 120 == 0));
        a.handle_event(motion((i / 50) % 2 == 0 ? 3 : -3, (i / 70) % 2 == 0 ? 1 : -1));
        float dt = i % 97 == 0 ? 0.034f : 1.0f / 60.0f;
        a.advance(dt, SIZE);
    }
}

// Real play on level 1, restarted once, with a best score of 1000 in the
// records: every attempt lands in the replays folder, the whole run in the
// --record file, and each journal replays to the app's own final state.
TEST(AppJournal, SyntheticPlayReplaysToTheSameState) {
    fs::path dir = fresh_dir("ossuvane_app_journal");
    records::Records best{};
    best[0].score = 1000;
    game::Game g = game::Game::for_level(0);
    g.begin();
    g.display.best = best[0].score;
    App a(g, app::Pilot{}, false, best, std::nullopt);
    a.grabbed = true;  // as if the window had the mouse
    a.core.recording.replays_dir = dir / "replays";
    a.core.recording.record_file = (dir / "run.ossrep").string();
    a.core.start_journal([](play::Recording& r) {
        r.level_start(0, true);
        r.set_best(1000);
    });

    play(a, 900);
    game::Game first_attempt = a.core.game;
    a.handle_event(key(SDL_SCANCODE_R, true));  // restart: the first attempt ends
    a.handle_event(key(SDL_SCANCODE_R, false));
    play(a, 700);
    a.end_run();
    a.core.worker->drain();

    EXPECT_EQ(a.core.game.display.best, 1000u);
    EXPECT_GT(game::distance(first_attempt.player.pos, glm::vec3(0.0f, 0.0f, 18.0f)), 5.0f) << "the play should move";

    // The whole run.
    replay::Journal run = read(dir / "run.ossrep");
    replay::CheckResult whole = replay::check(run);
    EXPECT_FALSE(whole.diverged);
    EXPECT_EQ(whole.frames, 1600u);
    EXPECT_EQ(replay::state_hash(whole.game), replay::state_hash(a.core.game));

    // Each attempt on its own.
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir / "replays")) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), 2u);
    std::vector<replay::CheckResult> attempts;
    for (const fs::path& f : files) attempts.push_back(replay::check(read(f)));
    for (const auto& r : attempts) EXPECT_FALSE(r.diverged);
    bool found_restart = false;
    bool found_quit = false;
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::string name = files[i].filename().string();
        EXPECT_EQ(name.substr(0, 3), "L1-") << name;
        if (name.find("-restart-") != std::string::npos) {
            found_restart = true;
            EXPECT_EQ(attempts[i].game, first_attempt);
        }
        if (name.find("-quit-") != std::string::npos) {
            found_quit = true;
            EXPECT_EQ(attempts[i].game, a.core.game);
            EXPECT_EQ(attempts[i].frames, 700u);
        }
    }
    EXPECT_TRUE(found_restart && found_quit);

    // The corpus keeps one such run: scripts/record-corpus.sh sets this.
    if (const char* corpus = std::getenv("OSSUVANE_CORPUS_DIR")) {
        fs::copy_file(dir / "run.ossrep", fs::path(corpus) / "L1-real-play.ossrep", fs::copy_options::overwrite_existing);
    }
}

// A journal from a pilot's run, in a windowless app.
App watching(const replay::Journal& journal) {
    App a(game::Game::for_level(journal.header.level), app::Pilot{}, false, records::Records{}, std::nullopt);
    a.core.playback = std::make_unique<play::Playback>();
    a.core.playback->journal = journal;
    return a;
}

TEST(AppPlayback, AReplayPlaysToTheEndAndLeavesTheRecordsAlone) {
    fs::path home = fresh_dir("ossuvane_replay_home");
    app_fixture::use_home(home);  // the default folders under this home
    std::optional<fs::path> records_file = records::path();
    ASSERT_TRUE(records_file);
    records::Records before{};
    before[0] = {50, 99.0f};
    ASSERT_FALSE(records::save(*records_file, before));
    std::string bytes = bytes_of(*records_file);

    game::Game won;
    replay::Journal journal = replay::record_pilot(0, 0, won);
    App a = watching(journal);
    for (int i = 0; i < 5000 && !a.core.playback->ended; ++i) a.advance(1.0f / 60.0f, SIZE);
    a.end_run();
    a.core.worker->drain();
    EXPECT_TRUE(a.core.playback->ended);
    EXPECT_EQ(a.core.game, won);
    EXPECT_EQ(a.core.records, records::Records{});
    EXPECT_EQ(bytes_of(*records_file), bytes) << "a replay never writes the records";
    EXPECT_FALSE(fs::exists(home / ".local/share/ossuvane/replays"));
}

TEST(AppPlayback, KeysPauseChangeSpeedAndRestart) {
    game::Game played;
    App a = watching(replay::record_pilot(0, 0, played));
    auto press = [&](SDL_Scancode k) {
        a.handle_event(key(k, true));
        a.handle_event(key(k, false));
    };
    EXPECT_EQ(a.core.playback->label(), "REPLAY 1X");
    a.advance(0.5f, SIZE);
    EXPECT_NEAR(a.core.game.run.clock, 0.25f, 0.02f) << "catches up at most a quarter second per frame";
    press(SDL_SCANCODE_RIGHT);
    press(SDL_SCANCODE_RIGHT);
    press(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(a.core.playback->label(), "REPLAY 4X") << "at most 4x";
    float clock = a.core.game.run.clock;
    a.advance(0.05f, SIZE);
    EXPECT_NEAR(a.core.game.run.clock - clock, 0.2f, 0.02f);
    for (int i = 0; i < 5; ++i) press(SDL_SCANCODE_LEFT);
    EXPECT_EQ(a.core.playback->label(), "REPLAY 0.25X") << "at least 0.25x";
    press(SDL_SCANCODE_SPACE);
    EXPECT_EQ(a.core.playback->label(), "REPLAY 0.25X PAUSED");
    clock = a.core.game.run.clock;
    a.advance(0.1f, SIZE);
    EXPECT_EQ(a.core.game.run.clock, clock) << "paused";
    press(SDL_SCANCODE_R);
    EXPECT_EQ(a.core.game.run.clock, 0.0f) << "R starts over";
    EXPECT_EQ(a.core.game.run.phase, game::Phase::Title);
    // Mouse and game keys do nothing to a replay.
    a.handle_event(button(SDL_BUTTON_LEFT, true));
    EXPECT_FALSE(a.core.magnet);
    EXPECT_TRUE(a.core.running);
    press(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(a.core.running);
}

TEST(AppPlayback, TimedemoLine) {
    EXPECT_EQ(play::timedemo_line({10.0, 30.0, 20.0}, 2.0, {1.0, 2.0, 3.0, 2.0}),
              "TIMEDEMO frames=4 seconds=2.00 fps=2.0 median=20.00ms p95=30.00ms build=2.00ms\n");
}

}  // namespace app_replay_test

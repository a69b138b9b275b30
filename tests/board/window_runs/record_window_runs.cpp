// Records the winning runs the board's end-to-end test submits: real play,
// through the window app's own input handlers, by the synthetic player of
// the window tests (the board refuses pilot journals as scripted). Each run
// is started from the title with Enter and saved as the app saved it.
//
//     record_window_runs FOLDER   writes FOLDER/<name>.ossrep
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "../../main/app_fixture.h"
#include "../../main/synthetic_player.h"
#include "main/app_window.h"
#include "replay/journal.h"

namespace {

namespace fs = std::filesystem;
const char* folder = nullptr;

struct WindowRun {
    const char* name;
    std::size_t level;
    std::uint32_t route;
    int uneven;  // every uneven-th frame is a long one (0.034 s)
};

// Two players' wins of level 1 with different routes and frame times, and a
// win of level 2.
constexpr WindowRun RUNS[] = {
    {"L1-first", 0, 1, 3},
    {"L1-second", 0, 1, 7},
    {"L2-first", 1, 1, 5},
};

TEST(WindowRuns, EachRunIsWonThroughTheWindowHandlers) {
    ASSERT_NE(folder, nullptr) << "usage: record_window_runs FOLDER";
    fs::create_directories(folder);
    for (const WindowRun& run : RUNS) {
        auto a = std::make_unique<app::App>(game::Game::for_level(run.level), app::Pilot{}, false, records::Records{},
                                            std::nullopt);
        a->grabbed = true;  // as if the window had the mouse
        a->core.recording.replays_dir = app_fixture::fresh_dir(std::string("ossuvane_board_runs_") + run.name);
        app_fixture::tap(*a, SDL_SCANCODE_RETURN);
        synthetic::Player player;
        player.pilot.route = run.route;
        for (int i = 0; i < 60 * 120 && a->core.game.run.phase == game::Phase::Fight; ++i) {
            const float dt = i % run.uneven == 0 ? 0.034f : 1.0f / 60.0f;
            player.act(*a, dt);
            a->advance(dt, play::RenderSize{1440, 900});
        }
        ASSERT_EQ(a->core.game.run.phase, game::Phase::Won) << run.name;
        ASSERT_TRUE(a->core.recording.last_attempt) << run.name;
        const std::string file = (fs::path(folder) / (std::string(run.name) + ".ossrep")).string();
        ASSERT_EQ(replay::write_file(file, replay::encode(*a->core.recording.last_attempt)), std::nullopt);
        a->core.worker->drain();
    }
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc > 1) folder = argv[1];
    return RUN_ALL_TESTS();
}

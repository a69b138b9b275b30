// EXPORT VIDEO on the cards: the window app hands the run just played to a
// child process of the game and follows it on the card.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "main/app_window.h"
#include "replay/library.h"
#include "settings/keys.h"
#include "video/timeline.h"
#include "video_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace video_fixture;

// A windowless app on the defeat card of `journal`'s run, exporting small
// videos with the game itself into `data`/ossuvane/videos.
std::unique_ptr<app::App> on_the_card(const fs::path& data, const replay::Journal& journal) {
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    no_leak_check_in_games();
    auto a = std::make_unique<app::App>(game::Game::for_level(0), app::Pilot{}, false, records::Records{}, std::nullopt);
    a->exporter->program = OSSUVANE_GAME;
    a->exporter->extra_args = {"--size", "32x18", "--fps", "30"};
    a->core.recording.last_attempt = journal;
    a->core.game.run.phase = game::Phase::Lost;
    return a;
}

void press_export(app::App& a) {
    a.core.key(settings::keys::X, true);
    a.core.key(settings::keys::X, false);
    a.follow_requests();
}

// Polls like the frame loop until the export ends (at most five minutes: it runs at low priority).
void wait_for_end(app::App& a) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (a.exporter->running() && std::chrono::steady_clock::now() < give_up) {
        a.exporter->poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TEST(CardExport, TheRunJustPlayedBecomesAVideoWhileTheGameGoesOn) {
    const fs::path data = fresh_folder("data");
    const replay::Journal journal = pilot_journal(0, 20);
    auto a = on_the_card(data, journal);
    press_export(*a);
    ASSERT_TRUE(a->exporter->running());
    EXPECT_EQ(a->exporter->status().rfind("EXPORTING VIDEO", 0), 0u) << a->exporter->status();
    press_export(*a);
    EXPECT_EQ(a->exporter->status(), "AN EXPORT IS ALREADY RUNNING");
    wait_for_end(*a);
    const std::string name = replay::file_stem(journal.header) + ".webm";
    EXPECT_EQ(a->exporter->status(), "VIDEO SAVED: " + name);
    const fs::path videos = data / "ossuvane" / "videos";
    ASSERT_TRUE(fs::exists(videos / name));
    EXPECT_EQ(decode(videos / name).pts.size(), video::picture_count(journal_seconds(journal), 30));
    EXPECT_EQ(std::distance(fs::directory_iterator(videos), fs::directory_iterator{}), 1)
        << "the journal handed over is gone";
}

TEST(CardExport, QuittingStopsTheExportAndLeavesNoFile) {
    const fs::path data = fresh_folder("data");
    auto a = on_the_card(data, pilot_journal(0, 900));
    press_export(*a);
    ASSERT_TRUE(a->exporter->running());
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (a->exporter->status().find("FRAMES") == std::string::npos && std::chrono::steady_clock::now() < give_up) {
        a->exporter->poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_NE(a->exporter->status().find("FRAMES"), std::string::npos) << "the card shows the progress";
    a.reset();  // the game quits
    const fs::path videos = data / "ossuvane" / "videos";
    EXPECT_EQ(std::distance(fs::directory_iterator(videos), fs::directory_iterator{}), 0);
}

}  // namespace

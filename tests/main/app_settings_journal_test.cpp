// A run played with unusual settings journals the game's own inputs, so it
// checks ok in a replay that knows nothing of them.
#include <filesystem>

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "main/app_window.h"
#include "replay/journal.h"
#include "replay/runs.h"
#include "replay/state_hash.h"

namespace {

using app::App;
namespace fs = std::filesystem;
using app_fixture::button;
using app_fixture::key;
using app_fixture::motion;

TEST(AppSettingsJournal, ARunWithUnusualSettingsChecksOkWithoutThem) {
    fs::path dir = scratch::fresh_dir("ossuvane_settings_journal");

    game::Game g = game::Game::for_level(1);
    g.begin();
    App a(g, app::Pilot{}, false, records::Records{}, std::nullopt);
    // A reference to the app's own settings: the edits below land in the app directly, and
    // `apply_settings` follows once they are all made.
    settings::Settings& s = a.core.settings;
    s.sensitivity = 2.7f;
    s.invert_y = true;
    s.fov = 96.0f;
    s.head_motion = 0;
    s.screen_flash = 0;
    s.master_volume = 0;
    s.music_volume = 30;
    s.quality.render_scale = 60;
    s.frame_cap = 60;
    s.width_cap = 1920;
    s.pause_on_focus_loss = false;
    // From here the script must press Up, J and Left Ctrl to run, jump and dash. The replay is
    // never told of these bindings.
    settings::rebind(s.keys, settings::Action::Forward, static_cast<settings::Key>(SDL_SCANCODE_UP));
    settings::rebind(s.keys, settings::Action::Jump, static_cast<settings::Key>(SDL_SCANCODE_J));
    settings::rebind(s.keys, settings::Action::Dash, static_cast<settings::Key>(SDL_SCANCODE_LCTRL));
    a.apply_settings();
    a.grabbed = true;
    a.core.recording.record_file = (dir / "run.ossrep").string();
    // Names the same level as the game built above, and comes before the first `advance` so that
    // all 600 frames are journaled.
    a.core.start_journal([](play::Recording& r) { r.level_start(1, true); });

    const play::RenderSize size = play::render_size(a.core.width_cap, 2560, 1440);
    // The periods differ so that the actions overlap in changing ways: Up is held for 140 of every
    // 200 frames, and J goes down at 70, 220, 370 and 520.
    for (int i = 0; i < 600; ++i) {
        if (i % 200 == 0) a.handle_event(key(SDL_SCANCODE_UP, true));
        if (i % 200 == 140) a.handle_event(key(SDL_SCANCODE_UP, false));
        if (i % 90 == 10) a.handle_event(key(SDL_SCANCODE_A, true));
        if (i % 90 == 40) a.handle_event(key(SDL_SCANCODE_A, false));
        if (i % 120 == 5) a.handle_event(button(SDL_BUTTON_LEFT, true));
        if (i % 120 == 90) a.handle_event(button(SDL_BUTTON_LEFT, false));
        if (i % 150 == 70) a.handle_event(key(SDL_SCANCODE_J, true));
        if (i % 150 == 71) a.handle_event(key(SDL_SCANCODE_J, false));
        if (i % 250 == 3) a.handle_event(key(SDL_SCANCODE_LCTRL, true));
        if (i % 250 == 4) a.handle_event(key(SDL_SCANCODE_LCTRL, false));
        a.handle_event(motion((i / 40) % 2 == 0 ? 4 : -4, (i / 60) % 2 == 0 ? 1 : -1));
        // Every 89th frame is long, so the journal has to carry uneven frame times too.
        a.advance(i % 89 == 0 ? 0.031f : 1.0f / 60.0f, size);
    }
    // The run is ended first and the worker drained after, so the file is complete before it is
    // read back.
    a.end_run();
    a.core.worker->drain();

    auto read = replay::read_file((dir / "run.ossrep").string());
    // The message is evaluated only on failure, when the variant does hold the string; otherwise
    // std::get would throw.
    ASSERT_TRUE(std::holds_alternative<replay::Journal>(read)) << std::get<std::string>(read);
    const replay::CheckResult checked = replay::check(std::get<replay::Journal>(read));
    EXPECT_FALSE(checked.diverged);
    EXPECT_EQ(checked.frames, 600u);
    EXPECT_EQ(replay::state_hash(checked.game), replay::state_hash(a.core.game));
    // Seven frames of 0.031 s and 593 of 1/60 s add up to about 10.1 s. The bound shows that the
    // fight ran nearly throughout, so the matching hashes cover real play.
    EXPECT_GT(a.core.game.run.clock, 9.0f);
}

}  // namespace

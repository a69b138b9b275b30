/*
 * Drives the app by feeding SDL events to handle_event and then checking its state, the game input
 * it yields, its frame accounting and its saved records. Most tests build an App with no window,
 * so keys, mouse, pause and level changes can be checked without a display; their input is read
 * back through a camera made from the app's current yaw and pitch. The window tests use headless
 * drivers and go through redraw, where the game advances, frames count towards a limit and wins
 * reach the records. The last test runs the whole interactive loop in a separate process and ends
 * it with a signal.
 */
#include "main/app_window.h"
#include "main/app.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <thread>

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app_fixture.h"

namespace {

using app::App;
using game::Phase;
using app_fixture::button;
using app_fixture::key;
using app_fixture::motion;
using app_fixture::tap;
using app_fixture::window;

// Gives each level its own non-zero best score, so a test can tell which level's record was used:
// index 0 holds 1000, index 2 holds 3000.
records::Records some_records() {
    records::Records r{};
    for (std::size_t i = 0; i < r.size(); ++i) r[i].score = 1000 * static_cast<std::uint32_t>(i + 1);
    return r;
}

// A windowless app; `fight` begins the level first.
App make_app(std::size_t level, bool fight, bool tour = false) {
    // Without begin() the game stays on its title screen, which is how tests get an app outside a
    // fight. The final nullopt means no frame limit.
    game::Game g = game::Game::for_level(level);
    if (fight) g.begin();
    return App(g, app::Pilot{}, tour, some_records(), std::nullopt);
}

// Rebuilds the camera from the app's present yaw and pitch on each call, so the movement it
// returns follows the latest view. The app is taken by const reference, so a test can read the
// input several times between events.
game::Input input_of(const App& a) {
    scene::Camera camera = scene::Camera::first_person(a.core.game, a.core.yaw, a.core.pitch, 1.6f);
    return a.core.held_input(camera, scene::Aim{});
}

TEST(AppInput, MovementFromHeldKeys) {
    App a = make_app(0, true);
    scene::Camera camera = scene::Camera::first_person(a.core.game, a.core.yaw, a.core.pitch, 1.6f);
    // Only the x and z parts of the view direction count for walking. Dividing by their length
    // drops the starting pitch and leaves a unit vector, so the dot products below come out as
    // plain key amounts such as 1 or -1.
    glm::vec3 look = camera.look_at - camera.eye;
    float f_len = std::sqrt(look.x * look.x + look.z * look.z);
    float fx = look.x / f_len;
    float fz = look.z / f_len;
    // Diagonal movement is expected unnormalised here: W and D together give one unit forward and
    // one right, a length of about 1.414.
    const float r2 = std::sqrt(2.0f);

    struct Case {
        std::vector<SDL_Scancode> keys;
        float forward;  // along the view
        float right;    // along the view turned a quarter right
        float length;
    };
    // Opposite keys cancel rather than the last one winning, so W with S, and all four together,
    // give no movement.
    const Case cases[] = {
        {{}, 0.0f, 0.0f, 0.0f},
        {{SDL_SCANCODE_W}, 1.0f, 0.0f, 1.0f},
        {{SDL_SCANCODE_S}, -1.0f, 0.0f, 1.0f},
        {{SDL_SCANCODE_D}, 0.0f, 1.0f, 1.0f},
        {{SDL_SCANCODE_A}, 0.0f, -1.0f, 1.0f},
        {{SDL_SCANCODE_W, SDL_SCANCODE_D}, 1.0f, 1.0f, r2},
        {{SDL_SCANCODE_S, SDL_SCANCODE_A}, -1.0f, -1.0f, r2},
        {{SDL_SCANCODE_W, SDL_SCANCODE_S}, 0.0f, 0.0f, 0.0f},
        {{SDL_SCANCODE_W, SDL_SCANCODE_S, SDL_SCANCODE_A, SDL_SCANCODE_D}, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        // One app serves all the cases, so the held counts are cleared first. Otherwise W from the
        // second case would still be down in the third and cancel its S.
        a.core.held_count.fill(0);
        for (SDL_Scancode k : c.keys) a.handle_event(key(k, true));
        game::Input in = input_of(a);
        float len = std::sqrt(in.move_x * in.move_x + in.move_z * in.move_z);
        EXPECT_NEAR(len, c.length, 1e-5f) << c.keys.size() << " keys";
        // forward component along (fx, fz), right along (-fz, fx)
        EXPECT_NEAR(in.move_x * fx + in.move_z * fz, c.forward, 1e-5f);
        // A worked check of the quarter turn: facing -Z, (fx, fz) is (0, -1), so right is (1, 0)
        // and D shows up as positive move_x.
        EXPECT_NEAR(in.move_x * -fz + in.move_z * fx, c.right, 1e-5f);
    }

    // Facing -Z at the start, "right" is +X.
    a.core.held_count.fill(0);
    a.handle_event(key(SDL_SCANCODE_D, true));
    EXPECT_GT(input_of(a).move_x, 0.99f);

    // Releasing everything stops.
    a.handle_event(key(SDL_SCANCODE_D, false));
    EXPECT_EQ(input_of(a).move_x, 0.0f);
    EXPECT_EQ(input_of(a).move_z, 0.0f);
}

// Sprint, anchor and magnet follow what is held down, while dash, jump and use are only tapped and
// must still be waiting when the input is read.
TEST(AppInput, HeldModifiersAndOneShots) {
    App a = make_app(3, true);
    a.handle_event(key(SDL_SCANCODE_RSHIFT, true));
    EXPECT_FALSE(input_of(a).sprint) << "right Shift does not sprint";
    a.handle_event(key(SDL_SCANCODE_LSHIFT, true));
    a.handle_event(key(SDL_SCANCODE_G, true));
    tap(a, SDL_SCANCODE_E);
    tap(a, SDL_SCANCODE_SPACE);
    tap(a, SDL_SCANCODE_C);
    a.handle_event(button(SDL_BUTTON_LEFT, true));
    game::Input in = input_of(a);
    EXPECT_TRUE(in.sprint && in.anchor && in.dash && in.jump && in.use_key && in.magnet);
    EXPECT_FALSE(in.throw_ || in.drop);

    // Letting go of the left button does two things at once: the magnet switches off and a throw
    // becomes pending.
    a.handle_event(button(SDL_BUTTON_LEFT, false));
    in = input_of(a);
    EXPECT_TRUE(in.throw_);
    EXPECT_FALSE(in.magnet);

    a.handle_event(button(SDL_BUTTON_LEFT, true));
    EXPECT_FALSE(input_of(a).throw_) << "a press clears the release edge";
    // The left button is still down from the press above, so the magnet ends because of the drop
    // and not because of a release.
    a.handle_event(button(SDL_BUTTON_RIGHT, true));
    in = input_of(a);
    EXPECT_TRUE(in.drop);
    EXPECT_FALSE(in.magnet) << "a drop lets go of the magnet";
}

// A repeat event marks its key as held but triggers no action: the dash is not queued, the width
// cap keeps its 1440 and Escape does not pause the fight.
TEST(AppInput, RepeatsAreHeldButDoNotAct) {
    App a = make_app(1, true);
    a.handle_event(key(SDL_SCANCODE_E, true, /*repeat=*/true));
    a.handle_event(key(SDL_SCANCODE_Q, true, true));
    a.handle_event(key(SDL_SCANCODE_ESCAPE, true, true));
    EXPECT_FALSE(a.core.presses.dash);
    EXPECT_EQ(a.core.width_cap, 1440u);
    EXPECT_FALSE(a.core.paused);
    EXPECT_TRUE(a.core.held(settings::Action::Dash));
    EXPECT_TRUE(a.core.running);
}

// Pausing clears held keys and lets go of the magnet, and whatever is pressed during the pause
// must not surface after it. Both pause keys are tried, but P alone resumes, since Escape while
// paused would quit.
TEST(AppInput, PauseDropsActionsAndHeldKeys) {
    for (SDL_Scancode pause_key : {SDL_SCANCODE_P, SDL_SCANCODE_ESCAPE}) {
        App a = make_app(0, true);
        a.handle_event(key(SDL_SCANCODE_W, true));
        a.handle_event(button(SDL_BUTTON_LEFT, true));
        tap(a, pause_key);
        ASSERT_TRUE(a.core.paused);
        EXPECT_TRUE(a.core.running) << "Escape in a fight pauses, it does not quit";
        EXPECT_FALSE(a.core.magnet);

        // Presses while paused are lost, mouse buttons too.
        tap(a, SDL_SCANCODE_E);
        tap(a, SDL_SCANCODE_SPACE);
        tap(a, SDL_SCANCODE_C);
        a.handle_event(button(SDL_BUTTON_LEFT, true));
        a.handle_event(button(SDL_BUTTON_RIGHT, true));
        tap(a, SDL_SCANCODE_P);
        ASSERT_FALSE(a.core.paused);

        // Comparing with a default Input covers all its fields at once, so it also shows that the
        // magnet lost at the pause left no throw pending.
        game::Input in = input_of(a);
        EXPECT_EQ(in, (game::Input{})) << "W held before the pause must be pressed again";
    }
}

// Escape works in two steps during a fight: the first press pauses, and a press while already
// paused quits. On the title screen a single press quits. A window close request ends the app even
// in an unpaused fight.
TEST(AppInput, EscapeOutsideAnUnpausedFightQuits) {
    struct Case {
        bool fight;
        bool paused;
        bool quits;
    };
    for (Case c : {Case{true, false, false}, Case{true, true, true}, Case{false, false, true}}) {
        App a = make_app(2, c.fight);
        a.core.paused = c.paused;
        tap(a, SDL_SCANCODE_ESCAPE);
        EXPECT_EQ(!a.core.running, c.quits) << c.fight << c.paused;
    }
    App closing = make_app(0, true);
    closing.handle_event(window(SDL_WINDOWEVENT_CLOSE));
    EXPECT_FALSE(closing.core.running);
}

TEST(AppInput, DigitsSelectATitleScreenUnlessFightingUnpaused) {
    {
        App a = make_app(1, true);
        // A non-zero clock makes this game differ from a freshly made one, so a digit that wrongly
        // restarted the same level would be noticed.
        a.core.game.run.clock = 5.0f;
        game::Game before = a.core.game;
        tap(a, SDL_SCANCODE_4);
        EXPECT_EQ(a.core.game, before) << "a digit during the fight does nothing";
    }
    struct Case {
        bool fight;
        bool paused;
        SDL_Scancode digit;
        std::size_t level;
    };
    // Digit n picks level index n - 1, so the 4 key gives level 3, whose best must then read 4000.
    for (Case c : {Case{true, true, SDL_SCANCODE_1, 0}, Case{false, false, SDL_SCANCODE_3, 2},
                   Case{false, true, SDL_SCANCODE_4, 3}}) {
        App a = make_app(1, c.fight);
        a.core.paused = c.paused;
        // Set beforehand so that the check below proves the flag is cleared by the level change; a
        // leftover flag would keep the next win out of the records.
        a.core.win_recorded = true;
        tap(a, c.digit);
        EXPECT_EQ(a.core.game.run.level, c.level);
        EXPECT_EQ(a.core.game.run.phase, Phase::Title);
        EXPECT_EQ(a.core.game.display.best, 1000u * (c.level + 1)) << "best comes from the records";
        EXPECT_FALSE(a.core.paused);
        EXPECT_FALSE(a.core.win_recorded);
    }
    // The keypad digits are other keys.
    App a = make_app(1, false);
    // The app starts on level 1, so treating keypad 1 like the digit 1 would move it to level 0.
    tap(a, SDL_SCANCODE_KP_1);
    EXPECT_EQ(a.core.game.run.level, 1u);
}

// Enter moves on to the next level only after a win, wrapping from the last to the first; after a
// loss or on the title it starts the current level. R restarts the current level, whether it is
// won or still being fought.
TEST(AppInput, EnterAndRStartLevels) {
    struct Case {
        std::size_t level;
        Phase phase;
        SDL_Scancode key;
        std::size_t started;
    };
    // After a win on the last level, Enter starts the first.
    constexpr std::size_t last = game::LEVEL_COUNT - 1;
    const Case cases[] = {
        {last, Phase::Won, SDL_SCANCODE_RETURN, 0}, {0, Phase::Won, SDL_SCANCODE_RETURN, 1},
        {2, Phase::Lost, SDL_SCANCODE_RETURN, 2},   {1, Phase::Title, SDL_SCANCODE_RETURN, 1},
        {last, Phase::Won, SDL_SCANCODE_R, last},   {2, Phase::Fight, SDL_SCANCODE_R, 2},
    };
    for (const Case& c : cases) {
        App a = make_app(c.level, false);
        a.core.game.run.phase = c.phase;
        a.core.game.run.clock = 40.0f;
        // Everything a new run has to reset is first given a value it would not have at the start.
        // A field the restart forgot would then fail one of the checks below.
        a.core.paused = true;
        a.core.win_recorded = true;
        a.core.yaw = 0.5f;
        a.core.pitch = -1.0f;
        a.core.pilot.route = 2;
        a.core.pilot.wait = 0.4f;
        a.handle_event(key(SDL_SCANCODE_W, true));
        a.core.presses.jump = true;
        tap(a, c.key);

        // The expected game is built from scratch and compared whole, so nothing from the old run,
        // such as its clock of 40, may survive. The best score is the one part carried in from the
        // records.
        game::Game expected = game::Game::for_level(c.started);
        expected.display.best = 1000u * static_cast<std::uint32_t>(c.started + 1);
        expected.begin();
        EXPECT_EQ(a.core.game, expected) << "level " << c.level;
        EXPECT_FALSE(a.core.paused || a.core.win_recorded || a.core.presses.jump);
        EXPECT_EQ(a.core.held_count, decltype(a.core.held_count){});
        EXPECT_EQ(a.core.pilot, app::Pilot{});
        // The view returns to its starting direction too, dropping the 0.5 and -1.0 set above.
        EXPECT_EQ(a.core.yaw, 3.14159274f);
        EXPECT_EQ(a.core.pitch, 0.34f);
    }
}

// The view turns only if the mouse is grabbed, the fight is unpaused and no tour is running; each
// of the other cases breaks exactly one of these conditions.
TEST(AppInput, MouseLooksOnlyWhenGrabbedUnpausedAndNotTouring) {
    struct Case {
        bool grabbed;
        bool paused;
        bool tour;
        bool turns;
    };
    const Case cases[] = {
        {true, false, false, true},  {false, false, false, false},
        {true, true, false, false},  {true, false, true, false},
    };
    for (const Case& c : cases) {
        App a = make_app(0, true, c.tour);
        a.grabbed = c.grabbed;
        a.core.paused = c.paused;
        a.handle_event(motion(100, -50));
        if (c.turns) {
            // Each unit of motion turns the view by 0.0022: 100 to the right lowers yaw by 0.22,
            // and 50 upwards, which is negative y, raises pitch by 0.11.
            EXPECT_FLOAT_EQ(a.core.yaw, 3.14159274f - 0.22f);
            EXPECT_FLOAT_EQ(a.core.pitch, 0.34f + 0.11f);
        } else {
            EXPECT_EQ(a.core.yaw, 3.14159274f);
            EXPECT_EQ(a.core.pitch, 0.34f);
        }
    }
    App a = make_app(0, true);
    a.grabbed = true;
    // A motion this large would turn the pitch by 220, so it has to stop exactly at the limit of
    // 1.4, a little short of straight up. The opposite motion checks the lower limit.
    a.handle_event(motion(0, -100000));
    EXPECT_EQ(a.core.pitch, 1.4f);
    a.handle_event(motion(0, 100000));
    EXPECT_EQ(a.core.pitch, -1.4f);
}

TEST(AppInput, MouseButtonsOnlyInAnUnpausedFight) {
    struct Case {
        bool fight;
        bool paused;
        bool counts;
    };
    for (Case c : {Case{true, false, true}, Case{false, false, false}, Case{true, true, false}}) {
        App a = make_app(0, c.fight);
        a.core.paused = c.paused;
        // The right button has to come first. A drop lets go of the magnet, so pressing right
        // after left would leave the magnet off even in the case where both buttons count.
        a.handle_event(button(SDL_BUTTON_RIGHT, true));
        a.handle_event(button(SDL_BUTTON_LEFT, true));
        EXPECT_EQ(a.core.magnet, c.counts);
        EXPECT_EQ(a.core.presses.drop, c.counts);
    }
    App a = make_app(0, true);
    a.handle_event(button(SDL_BUTTON_MIDDLE, true));
    // Releasing the right button has no effect of its own; only the left button's release leads to
    // a throw.
    a.handle_event(button(SDL_BUTTON_RIGHT, false));
    EXPECT_FALSE(a.core.magnet || a.core.presses.drop || a.core.presses.throw_);
}

// Losing focus pauses only a fight that is not a tour, but held keys, the magnet and pending
// presses are cleared in all three cases, even where nothing pauses.
TEST(AppInput, FocusLossPausesAFightButNotATour) {
    struct Case {
        bool fight;
        bool tour;
        bool pauses;
    };
    for (Case c : {Case{true, false, true}, Case{true, true, false}, Case{false, false, false}}) {
        App a = make_app(3, c.fight, c.tour);
        a.grabbed = true;
        a.handle_event(key(SDL_SCANCODE_W, true));
        a.handle_event(key(SDL_SCANCODE_SPACE, true));
        a.core.magnet = true;
        a.handle_event(window(SDL_WINDOWEVENT_FOCUS_LOST));
        EXPECT_EQ(a.core.paused, c.pauses);
        EXPECT_EQ(a.core.held_count, decltype(a.core.held_count){});
        EXPECT_FALSE(a.core.magnet || a.core.presses.jump);
        EXPECT_TRUE(a.grabbed) << "without a window the grab is not touched";
    }
}

TEST(AppInput, QTogglesTheWidthCap) {
    App a = make_app(0, false);
    tap(a, SDL_SCANCODE_Q);
    EXPECT_EQ(a.core.width_cap, 1920u);
    tap(a, SDL_SCANCODE_Q);
    EXPECT_EQ(a.core.width_cap, 1440u);
}

// The cap limits the width and the height shrinks in proportion: 2880x1800 under a cap of 1440
// becomes 1440x900. A window narrower than the cap keeps its own size, and a height that would
// scale to half a pixel still comes out as 1.
TEST(AppFrame, RenderSize) {
    struct Case {
        std::uint32_t cap, w, h;
        play::RenderSize size;
    };
    const Case cases[] = {
        {1440, 2880, 1800, {1440, 900}}, {1920, 2880, 1800, {1920, 1200}},
        {1440, 1000, 700, {1000, 700}},  {1920, 1000, 700, {1000, 700}},
        {1440, 1440, 900, {1440, 900}},  {1440, 2880, 1, {1440, 1}},
        {1440, 1, 1, {1, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(play::render_size(c.cap, c.w, c.h), c.size) << c.cap << " " << c.w << "x" << c.h;
    }
}

TEST(AppFrame, FrameTimesSkipTheFirstThirtyFrames) {
    App a = make_app(0, false);
    // Frame i takes i ms: the 70 recorded intervals are 31..100 ms.
    for (int i = 1; i <= 100; ++i) a.count_frame(static_cast<float>(i) / 1000.0f);
    // The frame count includes the thirty frames left out of the timings, and it is the number
    // printed at the end of the line.
    EXPECT_EQ(a.frame_count, 100u);
    ASSERT_EQ(a.frame_times.count(), 70u);
    EXPECT_NEAR(a.frame_times.at(0), 31.0, 1e-4);

    // Sorted, index 35 is 66 ms and index 66 (95 * 70 / 100) is 97 ms,
    // whatever order the frames came in.
    app::FrameTimes shuffled;
    // The value passes through float just as count_frame's argument does, so both sets hold the
    // same numbers and differ only in order.
    for (int i = 100; i >= 31; --i) shuffled.add(static_cast<double>(static_cast<float>(i) / 1000.0f) * 1000.0);
    EXPECT_EQ(app::frame_time_line(a.frame_times, 100),
              std::optional<std::string>("FRAME_TIMES median=66.00ms p95=97.00ms frames=100\n"));
    EXPECT_EQ(app::frame_time_line(shuffled, 100),
              std::optional<std::string>("FRAME_TIMES median=66.00ms p95=97.00ms frames=100\n"));

    // Exactly thirty frames leave nothing recorded, so there is no line to print. The thirty-first
    // gives a single sample, which serves as both median and 95th percentile.
    App few = make_app(0, false);
    for (int i = 0; i < 30; ++i) few.count_frame(0.016f);
    EXPECT_FALSE(app::frame_time_line(few.frame_times, few.frame_count).has_value());
    few.count_frame(0.0125f);
    EXPECT_EQ(app::frame_time_line(few.frame_times, few.frame_count),
              std::optional<std::string>("FRAME_TIMES median=12.50ms p95=12.50ms frames=31\n"));
}

// The status line appears on the 300th frame and not before, which is why stderr is captured in
// two stages. Counting frames does not advance the game: 300 frames of 16 ms are counted, yet the
// clock still prints as 12.3.
TEST(AppFrame, StatusLineEveryThreeHundredFrames) {
    App a = make_app(1, true);
    a.core.game.run.clock = 12.345f;
    a.core.game.player.health = 87.6f;
    a.core.game.score.throws = 7;
    a.core.game.score.hits = 3;
    a.core.game.giant.hp[0] = 0.0f;
    a.core.game.giant.hp[1] = 37.5f;
    a.core.game.giant.hp[2] = 150.0f;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 299; ++i) a.count_frame(0.016f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    a.count_frame(0.016f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "frames=300 t=12.3 hp=88 phase=Fight nodes=[0.0, 37.5, 150.0] throws=7 hits=3\n");
}

// With no display, redraw leaves the game and the frame count alone, so a limit of 1 is not
// reached and the app keeps running. The limit is still checked, though: with 0 frames counted, a
// limit of 0 ends the loop.
TEST(AppFrame, WithoutAWindowNothingIsDrawnOrCounted) {
    App a = make_app(0, true);
    a.core.frames_limit = 1;
    game::Game before = a.core.game;
    a.redraw(app::Clock::now());
    EXPECT_EQ(a.core.game, before);
    EXPECT_EQ(a.frame_count, 0u);
    EXPECT_TRUE(a.core.running);

    a.core.frames_limit = 0;
    a.redraw(app::Clock::now());
    EXPECT_FALSE(a.core.running) << "a limit already reached ends the loop";
}

TEST(AppFrame, TitleIsPlainUtf8) {
    std::string_view title = app::WINDOW_TITLE;
    // The length of 16 counts bytes, not characters, and the escapes keep the comparison
    // independent of the encoding the compiler assumes for the source.
    EXPECT_EQ(title.substr(0, 16), "\xD0\x9E\xD1\x81\xD1\x81\xD1\x83\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xB5");
    EXPECT_NE(title.find("Ossuvane \xE2\x80\x94 FIRST PERSON"), std::string_view::npos);
    // The space after the last escape matters: a hex escape takes in every hex digit that follows,
    // so an E directly behind it would become part of the number.
    EXPECT_NE(title.find("\xC2\xB7 E dash"), std::string_view::npos);
}

// The real window path on SDL's offscreen driver, chosen on purpose: two
// redraws of a tour advance the game, are counted, and the limit ends the loop.
TEST(AppWindow, TourFramesOnTheOffscreenDriver) {
    // A fatal assertion inside a helper only returns from that helper, so this wrapper is what
    // stops the test if the video driver cannot be started.
    ASSERT_NO_FATAL_FAILURE(app_fixture::start_offscreen_video());
    {
        game::Game g = game::Game::for_level(0);
        g.begin();
        App a(g, app::Pilot{}, true, records::Records{}, 2);
        a.resumed();
        ASSERT_FALSE(a.error.has_value()) << *a.error;
        ASSERT_NE(a.display, nullptr);
        EXPECT_EQ(a.display->width, 1440u);
        bool redraw = false;
        a.about_to_wait(app::Clock::now(), redraw);
        EXPECT_TRUE(redraw);

        // Moving the last frame back by 50 ms gives the first redraw a real time step; otherwise
        // the clock might hardly advance and the check that it is above zero would mean little.
        a.last_frame = app::Clock::now() - std::chrono::milliseconds(50);
        a.redraw(app::Clock::now());
        EXPECT_EQ(a.frame_count, 1u);
        EXPECT_GT(a.core.game.run.clock, 0.0f);
        EXPECT_TRUE(a.core.running);
        a.redraw(app::Clock::now());
        EXPECT_FALSE(a.error.has_value());
        EXPECT_EQ(a.frame_count, 2u);
        EXPECT_FALSE(a.core.running);
        // The audio output opens beside the first frames and is taken once
        // ready; the dummy driver always opens.
        a.take_audio(true);
        EXPECT_TRUE(a.audio.has_value());
        EXPECT_FALSE(a.audio_opening.valid());
        // The pending opening has already been used up, so a second call must cope with having
        // nothing to collect and keep the output it took before.
        a.take_audio(true);
        EXPECT_TRUE(a.audio.has_value());

        // A win is written to the records once, and only by a free-play run.
        // A home of this process's own, with no XDG folders pointing elsewhere.
        std::string home = scratch::dir_path("ossuvane_app_home").string();
        // The home is switched before the records path is asked for, so the removal and the saving
        // below act on a file in this test's own folder and not in the user's.
        app_fixture::use_home(home);
        std::optional<std::filesystem::path> file = records::path();
        ASSERT_TRUE(file.has_value());
        a.core.records_file = file;  // as free play sets it
        std::filesystem::remove(*file);
        a.core.tour = false;
        a.core.running = true;
        // Having any frame limit marks the run as timed. Two frames have been counted so far, so
        // 100 is high enough not to end the loop during the next redraw.
        a.core.frames_limit = 100;
        a.core.game.run.phase = Phase::Won;
        a.core.game.score.points = 4321;
        a.core.game.run.clock = 61.5f;
        a.redraw(app::Clock::now());
        EXPECT_TRUE(a.core.win_recorded);
        EXPECT_EQ(a.core.records[0], records::Record{}) << "a timed run leaves the records alone";
        EXPECT_FALSE(std::filesystem::exists(*file));

        // The timed run has already set this flag although it saved nothing, so it must be
        // cleared, and the limit removed, before the same win can count as free play.
        a.core.win_recorded = false;
        a.core.frames_limit.reset();
        a.redraw(app::Clock::now());
        EXPECT_EQ(a.core.records[0].score, 4321u);
        a.core.worker->drain();  // the records are saved off the frame loop
        EXPECT_EQ(records::load(*file)[0].score, 4321u);
        // The phase is still Won, so only the flag stops this redraw from storing the higher
        // score.
        a.core.game.score.points = 9999;
        a.redraw(app::Clock::now());
        EXPECT_EQ(a.core.records[0].score, 4321u) << "the same win is recorded once";
        EXPECT_FALSE(a.error.has_value());

        a.display->occluded = true;
        // The variable still holds true from the earlier call, so about_to_wait has to write false
        // itself and cannot just leave it unchanged.
        a.about_to_wait(app::Clock::now(), redraw);
        EXPECT_FALSE(redraw) << "a hidden window is not redrawn";
    }
}

// A hang-up ends a windowed run the way closing the window does: the run
// returns normally instead of the process being killed. The run is made in a
// fresh copy of the test program, which leaves at once without the leak check
// (the GL driver it unloads at the end would leave its allocations unnamed).
void run_until_hung_up() {
    app_fixture::use_headless_drivers();
    // The run ends with SDL_Quit, which unloads Mesa's software driver; kept
    // loaded here, its own allocations stay named for the leak report's
    // suppressions (as the other window tests keep a GL window open).
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu/dri", "/usr/lib/aarch64-linux-gnu/dri", "/usr/lib64/dri",
                            "/usr/lib/dri"}) {
        const std::string driver = std::string(dir) + "/swrast_dri.so";
        // The returned handle is dropped on purpose: RTLD_NODELETE keeps the library in memory
        // even after others close it. Folders without the driver are skipped.
        if (std::filesystem::exists(driver)) dlopen(driver.c_str(), RTLD_NOW | RTLD_NODELETE);
    }
    game::Game g = game::Game::for_level(0);
    g.begin();
    app::Options options;
    options.tour = true;
    // The limit is only a backstop. Reaching it before the signal at 1.5 seconds would take over
    // 66,000 frames a second, so a normal return shows that the hang-up ended the run.
    options.frames = 100000;
    // The thread is started first because run_interactive blocks until the run is over. The delay
    // gives the app time to start handling the signal; arriving earlier, SIGHUP would by default
    // kill the process and fail the test.
    std::thread hang_up([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ::kill(::getpid(), SIGHUP);
    });
    const auto error = app::run_interactive(g, app::Pilot{}, options);
    // Destroying a std::thread that was never joined terminates the program, so the join comes
    // before the end of the function.
    hang_up.join();
    // _exit does not flush stdio buffers, so any message still waiting there would be lost without
    // this.
    std::fflush(stderr);
    ::_exit(error ? 2 : 0);
}

TEST(AppWindow, HangUpQuitsLikeACloseRequest) {
    // The threadsafe style starts the test program again for the child instead of only forking it,
    // so the run does not inherit SDL state or threads from tests that ran earlier in this
    // process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // ExitedWithCode accepts only a normal exit, so a child killed by SIGHUP fails here, as does
    // one that returns an error and leaves with code 2.
    EXPECT_EXIT(run_until_hung_up(), testing::ExitedWithCode(0), "");
}

}  // namespace

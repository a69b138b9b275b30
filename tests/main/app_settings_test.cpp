#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "main/app_input.h"
#include "main/app_window.h"
#include "scene/hud.h"

namespace {

using app::App;
using settings::Action;
using app_fixture::key;
using app_fixture::tap;

App fighting_app(std::size_t level = 0) {
    game::Game g = game::Game::for_level(level);
    g.begin();
    return App(g, app::Pilot{}, false, records::Records{}, std::nullopt);
}

// Settings that change only what is seen and heard.
settings::Settings unusual_view() {
    settings::Settings s;
    s.fov = 100.0f;
    s.head_motion = 0;
    s.screen_flash = 0;
    s.master_volume = 10;
    s.music_volume = 0;
    s.quality.render_scale = 50;
    s.vsync = false;
    s.frame_cap = 30;
    return s;
}

TEST(AppSettings, SensitivityAndInvertTurnTheViewByTheExpectedAngle) {
    struct Case {
        float sensitivity;
        bool invert;
    } cases[] = {{1.0f, false}, {2.5f, false}, {0.5f, true}};
    for (const Case& c : cases) {
        App a = fighting_app();
        a.core.settings.sensitivity = c.sensitivity;
        a.core.settings.invert_y = c.invert;
        a.grabbed = true;
        const float yaw = a.core.yaw;
        const float pitch = a.core.pitch;
        a.mouse_motion(40.0f, 10.0f);
        EXPECT_FLOAT_EQ(a.core.yaw, yaw - 0.0022f * c.sensitivity * 40.0f);
        const float down = 0.0022f * c.sensitivity * 10.0f;
        EXPECT_FLOAT_EQ(a.core.pitch, c.invert ? pitch + down : pitch - down);
    }
    // At sensitivity 1 the turn is today's to the bit.
    App a = fighting_app();
    a.grabbed = true;
    a.mouse_motion(3.0f, -7.0f);
    EXPECT_EQ(a.core.yaw, 3.14159274f - 0.0022f * 3.0f);
    EXPECT_EQ(a.core.pitch, std::clamp(0.34f - 0.0022f * -7.0f, -1.4f, 1.4f));
}

TEST(AppSettings, FieldOfViewChangesTheDrawnViewButNeverTheAimOrTheInput) {
    // A fight with a weak point near the crosshair's edge, where the aim
    // assist's pixel measure would notice any change of view.
    App plain = fighting_app(1);
    App odd = fighting_app(1);
    odd.core.settings = unusual_view();
    for (App* a : {&plain, &odd}) {
        a->core.yaw = 3.0f;
        a->core.pitch = 0.55f;
        a->handle_event(key(SDL_SCANCODE_W, true));
        a->handle_event(key(SDL_SCANCODE_D, true));
    }
    const float aspect = 1440.0f / 900.0f;
    EXPECT_NE(odd.core.view_camera(aspect).projection(), plain.core.view_camera(aspect).projection());
    EXPECT_EQ(odd.core.play_camera(aspect).projection(), plain.core.play_camera(aspect).projection());
    EXPECT_EQ(odd.core.play_camera(aspect).eye, plain.core.play_camera(aspect).eye);

    for (int frame = 0; frame < 120; ++frame) {
        std::vector<game::Input> inputs;
        for (App* a : {&plain, &odd}) {
            scene::Camera c = a->core.play_camera(aspect);
            scene::Aim aim = c.aim(a->core.game, 720.0f, 450.0f, 1440.0f, 900.0f);
            inputs.push_back(a->core.held_input(c, aim));
            a->core.game.update(inputs.back(), 1.0f / 60.0f);
        }
        ASSERT_EQ(inputs[0].target, inputs[1].target) << frame;
        ASSERT_EQ(inputs[0].aim, inputs[1].aim) << frame;
        ASSERT_EQ(inputs[0].move_x, inputs[1].move_x) << frame;
        ASSERT_EQ(inputs[0].move_z, inputs[1].move_z) << frame;
    }
    EXPECT_EQ(plain.core.game.player, odd.core.game.player);
    EXPECT_EQ(plain.core.game.run.clock, odd.core.game.run.clock);
}

TEST(AppSettings, ReboundKeysActByScancodeAndTheOldKeyIsFree) {
    App a = fighting_app();
    settings::rebind(a.core.settings.keys, Action::Jump, static_cast<settings::Key>(SDL_SCANCODE_J));
    settings::rebind(a.core.settings.keys, Action::Forward, static_cast<settings::Key>(SDL_SCANCODE_UP));
    tap(a, SDL_SCANCODE_SPACE);
    EXPECT_FALSE(a.core.presses.jump);
    tap(a, SDL_SCANCODE_J);
    EXPECT_TRUE(a.core.presses.jump);
    a.handle_event(key(SDL_SCANCODE_UP, true));
    EXPECT_TRUE(a.core.held(Action::Forward));
    game::Input moved = a.core.held_input(a.core.play_camera(1.6f), scene::Aim{});
    EXPECT_GT(std::hypot(moved.move_x, moved.move_z), 0.99f);

    // A swap: dash onto C hands use the E key.
    settings::rebind(a.core.settings.keys, Action::Dash, static_cast<settings::Key>(SDL_SCANCODE_C));
    tap(a, SDL_SCANCODE_C);
    EXPECT_TRUE(a.core.presses.dash);
    EXPECT_FALSE(a.core.presses.use_key);
    tap(a, SDL_SCANCODE_E);
    EXPECT_TRUE(a.core.presses.use_key);
}

TEST(AppSettings, OptionsScreenRebindsWithAKeyPressAndEscapeCancels) {
    game::Game g = game::Game::for_level(0);  // the title card
    App a(g, app::Pilot{}, false, records::Records{}, std::nullopt);
    tap(a, SDL_SCANCODE_O);
    ASSERT_TRUE(a.core.options.is_open());
    // Down to the jump binding's row, Enter, then a key.
    const std::size_t jump_row = play::OptionsMenu::row_count() - 2 - settings::BINDING_COUNT +
                                 settings::index_of(Action::Jump);
    for (std::size_t i = 0; i < jump_row; ++i) tap(a, SDL_SCANCODE_DOWN);
    tap(a, SDL_SCANCODE_RETURN);
    ASSERT_EQ(a.core.options.capturing(), Action::Jump);
    tap(a, SDL_SCANCODE_ESCAPE);  // cancels the capture, not the screen
    EXPECT_FALSE(a.core.options.capturing());
    EXPECT_TRUE(a.core.options.is_open());
    EXPECT_EQ(a.core.settings.keys[settings::index_of(Action::Jump)], settings::keys::SPACE);
    tap(a, SDL_SCANCODE_RETURN);
    tap(a, SDL_SCANCODE_E);  // dash's key: the two swap
    EXPECT_EQ(a.core.settings.keys[settings::index_of(Action::Jump)], settings::keys::E);
    EXPECT_EQ(a.core.settings.keys[settings::index_of(Action::Dash)], settings::keys::SPACE);
    // Right on the first row raises the sensitivity at once.
    for (std::size_t i = 0; i < jump_row; ++i) tap(a, SDL_SCANCODE_UP);
    tap(a, SDL_SCANCODE_RIGHT);
    EXPECT_FLOAT_EQ(a.core.settings.sensitivity, 1.1f);
    tap(a, SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(a.core.options.is_open());
    EXPECT_TRUE(a.core.running);  // Escape closed the screen; it did not quit
}

// At 200 % the options span the window with the crosshair's band left open
// between their rows: a click finds the row it lands on below the band, and
// a click on the crosshair finds none.
TEST(AppSettings, AClickBelowTheCrosshairsBandFindsTheRowDrawnThere) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    {
        App a = fighting_app(0);
        a.resumed();
        ASSERT_TRUE(a.display) << a.error.value_or("no window");
        a.core.settings.hud_scale = 200;
        tap(a, SDL_SCANCODE_P);
        tap(a, SDL_SCANCODE_O);
        ASSERT_TRUE(a.core.options.is_open());
        const play::RenderSize size = play::render_size(a.core.width_cap, a.display->width, a.display->height);
        const scene::OptionsLayout l =
            scene::options_layout(static_cast<float>(size.width), static_cast<float>(size.height), a.hud_scale());
        ASSERT_LT(l.rows_before_gap, l.visible_rows) << "the rows split around the band";
        int w = 0;
        int h = 0;
        SDL_GetWindowSize(a.display->window, &w, &h);
        auto click = [&](float x, float y) {
            SDL_Event e = app_fixture::button(SDL_BUTTON_LEFT, true);
            e.button.x = static_cast<int>(x * static_cast<float>(w) / static_cast<float>(size.width));
            e.button.y = static_cast<int>(y * static_cast<float>(h) / static_cast<float>(size.height));
            a.handle_event(e);
            a.handle_event(app_fixture::button(SDL_BUTTON_LEFT, false));
        };
        const std::size_t first = a.core.options.first_shown(l.visible_rows);
        const std::size_t below = l.rows_before_gap;
        click(l.x + 40.0f * l.unit, l.row_y(below) + l.row_height / 2.0f);
        EXPECT_EQ(a.core.options.selected(), first + below);
        click(static_cast<float>(size.width) / 2.0f, static_cast<float>(size.height) / 2.0f);
        EXPECT_EQ(a.core.options.selected(), first + below) << "the crosshair's band is no row";
        click(l.x + 40.0f * l.unit, l.row_y(0) + l.row_height / 2.0f);
        EXPECT_EQ(a.core.options.selected(), first);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(AppSettings, FocusLossPausesOnlyWhenTheSettingSaysSo) {
    for (bool pause : {true, false}) {
        App a = fighting_app();
        a.core.settings.pause_on_focus_loss = pause;
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
        a.handle_event(e);
        EXPECT_EQ(a.core.paused, pause);
    }
}

TEST(AppSettings, HudNamesTheBoundKeysAndTheController) {
    settings::Bindings b = settings::default_bindings();
    scene::Prompts defaults = app::keyboard_prompts(b);
    // The US layout's names of the default keys are the HUD's own words.
    EXPECT_EQ(scene::name_keys("HOLD G / [C] / E TO DASH / R TO RETRY", defaults),
              "HOLD G / [C] / E TO DASH / R TO RETRY");
    EXPECT_EQ(scene::name_keys("WASD MOVE  SHIFT SPRINT  ENTER", defaults), "WASD MOVE  SHIFT SPRINT  ENTER");

    settings::rebind(b, Action::Anchor, static_cast<settings::Key>(SDL_SCANCODE_K));
    settings::rebind(b, Action::Use, static_cast<settings::Key>(SDL_SCANCODE_TAB));
    settings::rebind(b, Action::Forward, static_cast<settings::Key>(SDL_SCANCODE_UP));
    scene::Prompts p = app::keyboard_prompts(b);
    EXPECT_EQ(scene::name_keys("SLAM INCOMING - HOLD G OR LEAVE BLUE LANE", p),
              "SLAM INCOMING - HOLD K OR LEAVE BLUE LANE");
    EXPECT_EQ(scene::name_keys("OPEN HATCH [C]", p), "OPEN HATCH [TAB]");
    EXPECT_EQ(scene::name_keys("WASD MOVE", p), "UP/A/S/D MOVE");
    // Ordinary words that look like keys are left alone.
    EXPECT_EQ(scene::name_keys("AIM AT A GOLDEN JOINT", p), "AIM AT A GOLDEN JOINT");

    scene::Prompts pad = app::controller_prompts(SDL_CONTROLLER_TYPE_XBOXONE);
    EXPECT_EQ(scene::name_keys("SPACE TO JUMP / E TO DASH / HOLD LMB", pad), "A TO JUMP / B TO DASH / HOLD RT");
    // Escape and P both pause: on a controller that is one button, said once.
    EXPECT_EQ(scene::name_keys("RMB DROP  ESC / P PAUSE  R RESTART", pad), "LT DROP  START PAUSE  BACK RESTART");
    scene::Prompts ps = app::controller_prompts(SDL_CONTROLLER_TYPE_PS5);
    EXPECT_EQ(scene::name_keys("SPACE JUMP", ps), "CROSS JUMP");
    EXPECT_EQ(app::key_name(SDL_SCANCODE_LSHIFT), "LEFT SHIFT");
}

// A controller through SDL's virtual joystick: no hardware needed.
class VirtualController : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        attach();
    }
    void TearDown() override {
        if (joystick) SDL_JoystickClose(joystick);
        if (index >= 0) SDL_JoystickDetachVirtual(index);
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    void attach() {
        index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                          SDL_CONTROLLER_BUTTON_MAX, 0);
        ASSERT_GE(index, 0) << SDL_GetError();
        joystick = SDL_JoystickOpen(index);
        ASSERT_NE(joystick, nullptr) << SDL_GetError();
        // Triggers rest at the bottom of their travel.
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    }
    void detach() {
        SDL_JoystickClose(joystick);
        joystick = nullptr;
        SDL_JoystickDetachVirtual(index);
        index = -1;
    }
    // Lets SDL see the virtual device's state and hands every event to the app.
    void deliver(App& a) {
        SDL_PumpEvents();
        SDL_Event e;
        while (SDL_PollEvent(&e)) a.handle_event(e);
    }
    void axis(SDL_GameControllerAxis which, Sint16 value) {
        SDL_JoystickSetVirtualAxis(joystick, which, value);
    }
    void button(SDL_GameControllerButton which, bool down) {
        SDL_JoystickSetVirtualButton(joystick, which, down ? 1 : 0);
    }
    int index = -1;
    SDL_Joystick* joystick = nullptr;
};

TEST_F(VirtualController, SticksMoveByDirectionWithARadialDeadZone) {
    App a = fighting_app();
    deliver(a);
    ASSERT_TRUE(a.pad.open());
    const scene::Camera camera = a.core.play_camera(1.6f);
    auto move_of = [&] {
        game::Input in = a.core.held_input(camera, scene::Aim{});
        return glm::vec2(in.move_x, in.move_z);
    };
    axis(SDL_CONTROLLER_AXIS_LEFTY, -5000);  // inside the 0.2 dead zone
    deliver(a);
    EXPECT_EQ(move_of(), glm::vec2(0.0f));

    // Forward at half and at full deflection: the same move as W.
    a.handle_event(key(SDL_SCANCODE_W, true));
    const glm::vec2 w = move_of();
    a.handle_event(key(SDL_SCANCODE_W, false));
    axis(SDL_CONTROLLER_AXIS_LEFTY, -16000);
    deliver(a);
    EXPECT_NEAR(move_of().x, w.x, 1e-5f);
    EXPECT_NEAR(move_of().y, w.y, 1e-5f);
    axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    deliver(a);
    EXPECT_NEAR(move_of().x, w.x, 1e-5f);
    EXPECT_NEAR(move_of().y, w.y, 1e-5f);
    EXPECT_EQ(a.core.last_device, play::Device::Controller);

    // The right stick turns the view at a steady rate.
    axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    axis(SDL_CONTROLLER_AXIS_RIGHTX, 32767);
    deliver(a);
    const float yaw = a.core.yaw;
    a.core.stick_look(0.1f);
    EXPECT_NEAR(a.core.yaw, yaw - play::STICK_TURN * 0.1f, 1e-4f);
}

TEST_F(VirtualController, TriggerHoldsTheMagnetAndItsReleaseThrows) {
    App a = fighting_app();
    deliver(a);
    ASSERT_TRUE(a.pad.open());
    axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    deliver(a);
    EXPECT_TRUE(a.core.magnet);
    EXPECT_FALSE(a.core.presses.throw_);
    axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    deliver(a);
    EXPECT_FALSE(a.core.magnet);
    EXPECT_TRUE(a.core.presses.throw_);

    axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    deliver(a);
    EXPECT_TRUE(a.core.presses.drop);

    button(SDL_CONTROLLER_BUTTON_A, true);
    deliver(a);
    EXPECT_TRUE(a.core.presses.jump);
    button(SDL_CONTROLLER_BUTTON_Y, true);  // North holds the anchor
    deliver(a);
    EXPECT_TRUE(a.core.held_input(a.core.play_camera(1.6f), scene::Aim{}).anchor);
    // The HUD now names the controller's buttons.
    EXPECT_EQ(a.prompts().jump, "A");
}

TEST_F(VirtualController, UnpluggingInAFightPausesAndPluggingBackWorks) {
    App a = fighting_app();
    deliver(a);
    ASSERT_TRUE(a.pad.open());
    detach();
    deliver(a);
    EXPECT_FALSE(a.pad.open());
    EXPECT_TRUE(a.core.paused);
    EXPECT_EQ(a.prompts().jump, "SPACE");

    attach();
    deliver(a);
    EXPECT_TRUE(a.pad.open());
    button(SDL_CONTROLLER_BUTTON_START, true);  // resumes
    deliver(a);
    EXPECT_FALSE(a.core.paused);
}

}  // namespace

namespace {

// The whole loop in a real window: a virtual controller walks, lifts and
// throws, and its unplugging pauses the fight.
TEST_F(VirtualController, PlaysAFightInAWindow) {
    // A window nobody looks at (offscreen, or under Xvfb without a window
    // manager) may never have the focus SDL wants before it reports a pad.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    {
        App a = fighting_app(0);
        a.resumed();
        ASSERT_TRUE(a.display) << a.error.value_or("no window");
        // Small frames keep the software rasteriser quick.
        SDL_SetWindowSize(a.display->window, 320, 200);
        deliver(a);
        ASSERT_TRUE(a.pad.open());
        const glm::vec3 start = a.core.game.player.pos;
        auto frames = [&](int n) {
            for (int i = 0; i < n && a.core.running; ++i) {
                deliver(a);
                a.redraw(a.last_frame + std::chrono::milliseconds(33));
            }
        };
        axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);  // forward
        axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
        frames(12);
        ASSERT_FALSE(a.core.paused);
        EXPECT_NEAR(a.pad.axes[SDL_CONTROLLER_AXIS_LEFTY], -1.0f, 1e-6f);
        EXPECT_TRUE(a.core.magnet);
        EXPECT_LT(a.core.game.player.pos.z, start.z - 0.5f);  // toward the giant, along -Z
        EXPECT_EQ(a.prompts().lift, "RT");
        axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
        axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
        frames(2);
        EXPECT_FALSE(a.core.magnet);
        detach();
        frames(2);
        EXPECT_TRUE(a.core.paused);
        EXPECT_FALSE(a.error) << *a.error;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace

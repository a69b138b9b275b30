// A synthetic new player: no route, no knowledge of the level, only what the
// display tells it. It plays through the window app's own handlers (keys,
// mouse motion and buttons) and reads the guidance the HUD draws: the metal
// outlined, the joint marked "THROW HERE", the arrow toward the free heart
// and then the beacon. It jumps a shockwave it sees coming and takes the
// shells as they come. Release builds only; it stops at 300 s of game time.
#include <cmath>
#include <optional>

#include <fmt/core.h>
#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "game/math.h"
#include "main/app_window.h"
#include "replay/journal.h"
#include "replay/runs.h"

namespace {

using app::App;
using app_fixture::button;
using app_fixture::key;
using app_fixture::motion;
using app_fixture::tap;

constexpr play::RenderSize SIZE{1440, 900};
constexpr float FRAME = 1.0f / 30.0f;      // s of wall time a frame
constexpr float GAME_LIMIT = 300.0f;       // s of game time at most
constexpr float LIFT_REACH = 8.0f;         // m: close enough to lift what is outlined
constexpr float THROW_REACH = 15.0f;       // m from the giant's root to throw from
constexpr float HEART_REACH = 6.0f;        // m: close enough to lift the heart

struct NewPlayer {
    bool left = false;
    bool forward = false;
    float pressed_for = 0.0f;  // s the magnet has been held for nothing

    void set_left(App& a, bool on) {
        if (on == left) return;
        left = on;
        a.handle_event(button(SDL_BUTTON_LEFT, on));
    }
    void set_forward(App& a, bool on) {
        if (on == forward) return;
        forward = on;
        a.handle_event(key(SDL_SCANCODE_W, on));
    }
    // Turns the view toward `point` with the mouse, as a person would.
    void look_at(App& a, glm::vec3 point, bool level = false) {
        const game::Game& g = a.core.game;
        const glm::vec3 eye = g.player.pos + glm::vec3(0.0f, game::EYE_HEIGHT, 0.0f);
        glm::vec3 d = point - eye;
        if (level) d.y = 0.0f;
        d = game::unit_or_zero(d);
        if (d == glm::vec3(0.0f)) return;
        const float yaw = std::atan2(d.x, d.z);
        const float pitch = std::clamp(std::asin(d.y), -1.3f, 1.3f);
        const float dyaw = std::remainder(a.core.yaw - yaw, 6.2831855f);
        const int dx = static_cast<int>(std::lround(dyaw / play::MOUSE_TURN));
        const int dy = static_cast<int>(std::lround((a.core.pitch - pitch) / play::MOUSE_TURN));
        if (dx != 0 || dy != 0) a.handle_event(motion(dx, dy));
    }
    void walk_to(App& a, glm::vec3 point, float reach) {
        const game::Game& g = a.core.game;
        const float d = game::distance(glm::vec3(point.x, 0.0f, point.z), glm::vec3(g.player.pos.x, 0.0f, g.player.pos.z));
        look_at(a, point, true);
        set_forward(a, d > reach);
    }
    // A shockwave's front about to reach the feet: jump.
    void jump_rings(App& a) {
        const game::Game& g = a.core.game;
        for (const game::Ring& r : g.objects.rings) {
            if (r.hit) continue;
            const float front = game::RING_SPEED * r.age;
            const float d = game::distance(glm::vec3(r.pos.x, 0.0f, r.pos.z), glm::vec3(g.player.pos.x, 0.0f, g.player.pos.z));
            if (d > front && d - front < 1.2f && g.player.pos.y <= 0.001f) tap(a, SDL_SCANCODE_SPACE);
        }
    }

    void act(App& a) {
        const game::Game& g = a.core.game;
        if (g.run.phase != game::Phase::Fight) return;
        const scene::Guidance guide = a.core.guidance();
        jump_rings(a);
        if (g.player.carrying_heart && guide.arrow_to) {
            // The arrow leads to the beacon: keep the magnet on and walk.
            set_left(a, true);
            walk_to(a, *guide.arrow_to, 0.5f);
            return;
        }
        if (g.giant.heart_free && guide.arrow_to) {
            const glm::vec3 heart = *guide.arrow_to;
            // Whatever is still in the magnet goes down first.
            if (g.player.held) {
                a.handle_event(button(SDL_BUTTON_RIGHT, true));
                a.handle_event(button(SDL_BUTTON_RIGHT, false));
                set_left(a, false);
                return;
            }
            walk_to(a, heart, HEART_REACH);
            if (game::distance(heart, g.player.pos) < HEART_REACH + 3.0f) {
                look_at(a, heart);
                grab(a);
            }
            return;
        }
        if (g.player.held && guide.throw_at) {
            // Closer to the giant, then aim at the marked joint and let go.
            walk_to(a, g.giant.root, THROW_REACH);
            look_at(a, *guide.throw_at);
            if (!forward && g.player.hold_time >= 0.6f) set_left(a, false);
            return;
        }
        if (!guide.outlined.empty()) {
            const glm::vec3 metal = guide.outlined.front();
            walk_to(a, metal, LIFT_REACH);
            if (game::distance(metal, g.player.pos) < LIFT_REACH + 2.0f) {
                look_at(a, metal);
                grab(a);
            }
            return;
        }
        walk_to(a, g.giant.root, THROW_REACH);
    }
    // Holds the magnet down; one held for a second and a half with nothing
    // in it is let go, to press again.
    void grab(App& a) {
        if (a.core.game.player.held) return;
        if (left) {
            pressed_for += FRAME;
            if (pressed_for > 1.5f) {
                set_left(a, false);
                pressed_for = 0.0f;
            }
            return;
        }
        set_left(a, true);
        pressed_for = 0.0f;
    }
};

struct Outcome {
    game::Phase phase = game::Phase::Title;
    float clock = 0.0f;
    std::optional<replay::Journal> journal;
};

// Level 1 from its title with Enter, the assists chosen first on the
// options' rows (as settings), played until it ends or 300 s of game time.
Outcome play_level_1(std::uint32_t speed, std::uint32_t damage) {
    App a(game::Game::for_level(0), app::Pilot{}, false, records::Records{}, std::nullopt);
    a.grabbed = true;  // as if the window had the mouse
    a.core.recording.replays_dir = app_fixture::fresh_dir("ossuvane-new-player") / "replays";
    a.core.settings.game_speed = speed;
    a.core.settings.damage_taken = damage;
    tap(a, SDL_SCANCODE_RETURN);
    NewPlayer player;
    while (a.core.game.run.phase == game::Phase::Fight && a.core.game.run.clock < GAME_LIMIT) {
        player.act(a);
        a.advance(FRAME, SIZE);
    }
    Outcome out;
    out.phase = a.core.game.run.phase;
    out.clock = a.core.game.run.clock;
    out.journal = a.core.recording.last_attempt;
    return out;
}

TEST(NewPlayer, WinsLevelOneWithTheAssistsFollowingTheGuidanceAlone) {
#ifndef NDEBUG
    GTEST_SKIP() << "release builds only: minutes of game time";
#endif
    app_fixture::use_headless_drivers();
    const Outcome plain = play_level_1(100, 100);
    fmt::print(stderr, "new player without assists: {} at {:.1f} s of game time\n", game::phase_name(plain.phase),
               plain.clock);
    const Outcome assisted = play_level_1(70, 50);
    fmt::print(stderr, "new player at 70 % speed and 50 % damage: {} at {:.1f} s of game time\n",
               game::phase_name(assisted.phase), assisted.clock);
    EXPECT_EQ(assisted.phase, game::Phase::Won);
    ASSERT_TRUE(assisted.journal);
    EXPECT_EQ(assisted.journal->header.format, replay::ASSISTED_FORMAT);
    const replay::CheckResult checked = replay::check(*assisted.journal);
    EXPECT_FALSE(checked.diverged);
    EXPECT_EQ(checked.game.run.phase, game::Phase::Won);
}

}  // namespace

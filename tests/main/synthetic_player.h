// Test support: a scripted player that plays through the window app's own input handlers:
// each frame it asks the pilot what to do, then turns that into the events a
// person would make — mouse motion to look where the pilot aims, WASD for the
// nearest of the eight directions to the pilot's move, the mouse buttons for
// the magnet, and the keys for jump, dash, sprint, use and anchor.
#pragma once

#include <cmath>
#include <set>

#include <SDL.h>

#include "app_fixture.h"
#include "game/math.h"
#include "main/app_window.h"
#include "pilots/pilot.h"
#include "replay/runs.h"

namespace synthetic {

struct Player {
    app::Pilot pilot;
    std::set<SDL_Scancode> down;
    bool left = false;

    void hold(app::App& a, SDL_Scancode k, bool on) {
        if (on == (down.count(k) != 0)) return;
        if (on) {
            down.insert(k);
        } else {
            down.erase(k);
        }
        a.handle_event(app_fixture::key(k, on));
    }
    void tap(app::App& a, SDL_Scancode k) {
        a.handle_event(app_fixture::key(k, true));
        a.handle_event(app_fixture::key(k, false));
        down.erase(k);
    }
    // Everything the pilot would do in the next frame of `dt` seconds, as events.
    void act(app::App& a, float dt) {
        const game::Game& g = a.core.game;
        if (g.run.phase != game::Phase::Fight) return;
        const game::Input in = pilot.input(g, dt);
        // Look where the pilot aims (as the window's tour view does).
        if (game::unit_or_zero(in.aim - (g.player.pos + glm::vec3(0.0f, game::EYE_HEIGHT, 0.0f))) != glm::vec3(0.0f)) {
            float yaw = 0.0f;
            float pitch = 0.0f;
            replay::follow_aim(g, in, yaw, pitch);
            float dyaw = std::remainder(a.core.yaw - yaw, 6.2831855f);
            int dx = static_cast<int>(std::lround(dyaw / play::MOUSE_TURN));
            int dy = static_cast<int>(std::lround((a.core.pitch - pitch) / play::MOUSE_TURN));
            if (dx != 0 || dy != 0) a.handle_event(app_fixture::motion(dx, dy));
        }
        // The nearest of the eight key directions to the pilot's move.
        float fx = std::sin(a.core.yaw);
        float fz = std::cos(a.core.yaw);
        float len = std::sqrt(in.move_x * in.move_x + in.move_z * in.move_z);
        float along = len > 0.0f ? (in.move_x * fx + in.move_z * fz) / len : 0.0f;
        float side = len > 0.0f ? (in.move_x * -fz + in.move_z * fx) / len : 0.0f;
        constexpr float CONE = 0.3826834f;  // cos 67.5 degrees
        hold(a, SDL_SCANCODE_W, along > CONE);
        hold(a, SDL_SCANCODE_S, along < -CONE);
        hold(a, SDL_SCANCODE_D, side > CONE);
        hold(a, SDL_SCANCODE_A, side < -CONE);
        hold(a, SDL_SCANCODE_LSHIFT, in.sprint);
        hold(a, SDL_SCANCODE_G, in.anchor);
        if (in.jump) tap(a, SDL_SCANCODE_SPACE);
        if (in.dash) tap(a, SDL_SCANCODE_E);
        if (in.use_key) tap(a, SDL_SCANCODE_C);
        if (in.drop) {
            a.handle_event(app_fixture::button(SDL_BUTTON_RIGHT, true));
            a.handle_event(app_fixture::button(SDL_BUTTON_RIGHT, false));
        }
        if (in.magnet != left) {
            left = in.magnet;
            a.handle_event(app_fixture::button(SDL_BUTTON_LEFT, left));
        }
    }
    void reset(app::App& a) {
        for (SDL_Scancode k : std::set<SDL_Scancode>(down)) hold(a, k, false);
        if (left) a.handle_event(app_fixture::button(SDL_BUTTON_LEFT, false));
        left = false;
        pilot = app::Pilot{};
    }
};

}  // namespace synthetic

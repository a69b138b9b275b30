// Test support for the window app's tests: the SDL events a person makes,
// folders and a home of the test process's own, and SDL's headless drivers.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <SDL.h>
#include <gtest/gtest.h>

#include "main/app_window.h"
#include "../common/scratch_dir.h"

namespace app_fixture {

inline SDL_Event key(SDL_Scancode code, bool pressed, bool repeat = false) {
    SDL_Event e{};
    e.type = pressed ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.type = e.type;
    e.key.state = pressed ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = code;
    return e;
}

inline SDL_Event button(Uint8 which, bool pressed) {
    SDL_Event e{};
    e.type = pressed ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.type = e.type;
    e.button.button = which;
    e.button.state = pressed ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

inline SDL_Event motion(int dx, int dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    return e;
}

inline SDL_Event window(SDL_WindowEventID id) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = id;
    return e;
}

// A key pressed and let go.
inline void tap(app::App& a, SDL_Scancode code) {
    a.handle_event(key(code, true));
    a.handle_event(key(code, false));
}

// A new, empty folder named by the process too, removed when the test ends.
using scratch::fresh_dir;

// `home` as the player's home, with no XDG folders pointing elsewhere, so the
// game's default folders are under it.
inline void use_home(const std::string& home) {
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
}

// SDL's drivers that need no display and no sound card.
inline void use_headless_drivers() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// SDL's video on the headless drivers, with a hidden GL window kept until the
// process ends: it holds the GL library loaded, as drivers unloaded when an
// app's window closes would leave their own allocations unnamed in the leak
// report. Call under ASSERT_NO_FATAL_FAILURE.
inline void start_offscreen_video() {
    use_headless_drivers();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    static SDL_Window* keep_gl_loaded =
        SDL_CreateWindow("keep", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(keep_gl_loaded, nullptr) << SDL_GetError();
}

}  // namespace app_fixture

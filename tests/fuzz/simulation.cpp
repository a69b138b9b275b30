// The simulation driven by a byte stream: the first byte picks the level and
// the pilot's route, then every 8 bytes are one frame - its time (including
// NaN, negative and overlong frames), the buttons, where the move and aim
// come from (the bytes, the scripted pilot, or both mixed) and a weak-point
// number. After every frame the state must hold: every position, speed and
// hit point finite, a valid phase, every index in range and every list
// within its bound.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "game/game.h"
#include "game_checks.h"
#include "pilots/pilot.h"

namespace {

using game::Game;
using game::Input;

using fuzz::check;
using fuzz::check_state;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// A byte as a value in -1.27..1.27, or one of the values no camera sends.
float signed_unit(std::uint8_t b) {
    switch (b) {
        case 0x80: return NaN;
        case 0x7F: return INF;
        case 0x81: return -INF;
        case 0x7E: return 3.0e38f;
        default: return static_cast<float>(static_cast<std::int8_t>(b)) / 100.0f;
    }
}

float frame_time(std::uint8_t b) {
    switch (b) {
        case 255: return NaN;
        case 254: return -1.0f;
        case 253: return INF;
        case 252: return 0.5f;
        case 251: return 1.0e-7f;
        default: return static_cast<float>(b) * (0.1f / 250.0f);
    }
}

std::optional<std::size_t> weak_point(std::uint8_t code) {
    switch (code & 7u) {
        case 1: return 0;
        case 2: return 1;
        case 3: return 2;
        case 4: return 3;
        case 5: return 7;
        case 6: return std::numeric_limits<std::size_t>::max();
        default: return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    Game g = Game::for_level(data[0] & 3u);
    g.begin();
    app::Pilot pilot;
    pilot.route = (data[0] >> 2) & 3u;
    check_state(g);

    constexpr std::size_t FRAME_BYTES = 8;
    constexpr std::size_t MAX_FRAMES = 1024;
    for (std::size_t at = 1; at + FRAME_BYTES <= size && at < 1 + MAX_FRAMES * FRAME_BYTES; at += FRAME_BYTES) {
        const std::uint8_t* f = data + at;
        const float dt = frame_time(f[0]);
        const std::uint8_t buttons = f[1];
        const std::uint8_t source = f[2] & 3u;

        Input in;
        if (source >= 2) in = pilot.input(g, dt);
        if (source != 2) {
            in.move_x = signed_unit(f[3]);
            in.move_z = signed_unit(f[4]);
            if (f[5] == 0xFF) {
                in.aim = glm::vec3(signed_unit(f[6]) * 1.0e38f, signed_unit(f[7]), NaN);
            } else {
                const glm::vec3 off(static_cast<float>(f[5]) - 128.0f, static_cast<float>(f[6]) - 128.0f,
                                    static_cast<float>(f[7]) - 128.0f);
                in.aim = g.player.pos + off * 0.25f;
            }
            in.target = weak_point(static_cast<std::uint8_t>(f[2] >> 2));
            in.magnet = in.magnet || (buttons & 1u);
            in.throw_ = in.throw_ || (buttons & 2u);
            in.drop = in.drop || (buttons & 4u);
            in.dash = in.dash || (buttons & 8u);
            in.jump = in.jump || (buttons & 16u);
            in.sprint = in.sprint || (buttons & 32u);
            in.use_key = in.use_key || (buttons & 64u);
            in.anchor = in.anchor || (buttons & 128u);
        }
        g.update(in, dt);
        check_state(g);
    }
    return 0;
}

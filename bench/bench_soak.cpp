// Long sessions: hours of game time of random play on one level, to see what
// a player who keeps going does to the game's lists. The player catches at
// the shells that come close, throws, drops, dashes and jumps at random and
// cannot die (health is topped up every frame), so one fight lasts for hours;
// a won fight starts again. Reports game hours per wall-clock second and the
// longest every list of the game grew.
//
// Arguments: the level number, 1 .. LEVEL_COUNT. The game hours per level come from the
// environment variable OSSUVANE_SOAK_HOURS (default 1).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/game.h"
#include "game/math.h"
#include "game/rules.h"
#include "pilots/pilot.h"

namespace {

struct Random {
    std::uint32_t x = 2463534242u;
    std::uint32_t next() {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    }
    float unit() { return static_cast<float>(next()) * 0x1p-32f; }
    bool chance(float p) { return unit() < p; }
};

struct Peaks {
    std::size_t props = 0;
    std::size_t particles = 0;
    std::size_t bolts = 0;
    std::size_t rings = 0;
    std::size_t strikes = 0;
    void note(const game::Game& g) {
        props = std::max(props, g.objects.props.size());
        particles = std::max(particles, g.effects.particles.size());
        bolts = std::max(bolts, g.objects.bolts.size());
        rings = std::max(rings, g.objects.rings.size());
        strikes = std::max(strikes, g.objects.strikes.size());
    }
};

// A restless player: looks at the nearest shell when one is close and holds
// the magnet for it, otherwise wanders, looks around and throws.
game::Input restless(const game::Game& g, Random& rng, bool& magnet) {
    game::Input in;
    const glm::vec3 chest = g.player.pos + glm::vec3(0.0f, 1.0f, 0.0f);
    const game::Bolt* near = nullptr;
    float best = 12.0f;
    for (const game::Bolt& b : g.objects.bolts) {
        const float d = game::distance(b.pos, chest);
        if (d < best) {
            best = d;
            near = &b;
        }
    }
    if (near) {
        in.aim = near->pos;
        if (!magnet && best < 4.0f) magnet = true;  // a fresh press just before it arrives
    } else {
        in.aim = glm::vec3(rng.unit() * 50.0f - 25.0f, rng.unit() * 12.0f, rng.unit() * 50.0f - 25.0f);
        if (rng.chance(0.05f)) in.target = rng.next() % 4;
        if (magnet && rng.chance(0.08f)) {
            magnet = false;
            in.throw_ = true;
        } else if (!magnet && rng.chance(0.04f)) {
            magnet = true;
        }
    }
    in.magnet = magnet;
    in.move_x = rng.unit() * 2.0f - 1.0f;
    in.move_z = rng.unit() * 2.0f - 1.0f;
    in.drop = rng.chance(0.01f);
    in.dash = rng.chance(0.02f);
    in.jump = rng.chance(0.02f);
    in.sprint = rng.chance(0.5f);
    in.use_key = rng.chance(0.01f);
    in.anchor = rng.chance(0.1f);
    return in;
}

void BM_Soak(benchmark::State& state) {
    const auto level = static_cast<std::size_t>(state.range(0)) - 1;
    const char* hours_text = std::getenv("OSSUVANE_SOAK_HOURS");
    const double hours = hours_text ? std::max(std::atof(hours_text), 0.001) : 1.0;
    constexpr float FRAME = 1.0f / 60.0f;
    const auto frames = static_cast<std::uint64_t>(hours * 3600.0 * 60.0);

    Peaks peaks;
    std::uint64_t fights = 0;
    std::uint64_t catches = 0;
    float longest_clock = 0.0f;
    for (auto _ : state) {
        Random rng;
        bool magnet = false;
        game::Game g = game::Game::for_level(level);
        g.begin();
        fights = 1;
        for (std::uint64_t f = 0; f < frames; ++f) {
            g.player.health = 100.0f;
            g.update(restless(g, rng, magnet), FRAME);
            peaks.note(g);
            if (g.run.phase != game::Phase::Fight) {
                catches += g.score.catches;
                longest_clock = std::max(longest_clock, g.run.clock);
                g = game::Game::for_level(level);
                g.begin();
                ++fights;
            }
        }
        catches += g.score.catches;
        longest_clock = std::max(longest_clock, g.run.clock);
        benchmark::DoNotOptimize(g.run.clock);
    }
    const double game_hours = static_cast<double>(frames) / 60.0 / 3600.0;
    state.counters["game_h_per_wall_s"] =
        benchmark::Counter(game_hours * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_props"] = static_cast<double>(peaks.props);
    state.counters["peak_particles"] = static_cast<double>(peaks.particles);
    state.counters["peak_bolts"] = static_cast<double>(peaks.bolts);
    state.counters["peak_rings"] = static_cast<double>(peaks.rings);
    state.counters["peak_strikes"] = static_cast<double>(peaks.strikes);
    state.counters["fights"] = static_cast<double>(fights);
    state.counters["catches"] = static_cast<double>(catches);
    state.counters["longest_clock_s"] = static_cast<double>(longest_clock);
}
BENCHMARK(BM_Soak)->DenseRange(1, static_cast<int>(game::LEVEL_COUNT))->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

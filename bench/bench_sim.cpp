// How fast the simulation runs: a whole level-1 run played by the pilot at the
// fixed step, reported as game seconds simulated per wall-clock second.
#include <benchmark/benchmark.h>

#include "game/game.h"
#include "pilots/pilot.h"

namespace {

void BM_SimLevel1Pilot(benchmark::State& state) {
    double game_seconds = 0.0;
    for (auto _ : state) {
        game::Game g = game::Game::for_level(0);
        g.begin();
        app::Pilot pilot;
        for (int i = 0; i < 36000 && g.run.phase == game::Phase::Fight; ++i) {
            g.update(pilot.input(g, game::DT), game::DT);
        }
        benchmark::DoNotOptimize(g.score.points);
        game_seconds += static_cast<double>(g.run.clock);
    }
    state.counters["game_s_per_wall_s"] = benchmark::Counter(game_seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SimLevel1Pilot)->Unit(benchmark::kMillisecond);

}  // namespace

// How fast the verification workload runs, level by level: every pilot
// route of the level and its idle run, played in-process exactly as the
// verification run plays them, reported as game seconds simulated per
// wall-clock second. BM_Verify/all plays every level in turn.
#include <benchmark/benchmark.h>

#include <string>

#include "game/rules.h"
#include "main/verify.h"

namespace {

void play_levels(benchmark::State& state, std::size_t first, std::size_t last) {
    double game_seconds = 0.0;
    for (auto _ : state) {
        for (std::size_t k = first; k <= last; ++k) {
            app::LevelReport report;
            if (std::optional<std::string> error = app::verify_level(k, report)) {
                state.SkipWithError(error->c_str());
                return;
            }
            benchmark::DoNotOptimize(report.lines.data());
            game_seconds += report.game_seconds;
        }
    }
    state.counters["game_s_per_wall_s"] = benchmark::Counter(game_seconds, benchmark::Counter::kIsRate);
}

// Argument: the level number, 1 .. LEVEL_COUNT.
void BM_Verify(benchmark::State& state) {
    const auto level = static_cast<std::size_t>(state.range(0)) - 1;
    play_levels(state, level, level);
}
BENCHMARK(BM_Verify)->DenseRange(1, static_cast<int>(game::LEVEL_COUNT))->Unit(benchmark::kMillisecond);

void BM_VerifyAll(benchmark::State& state) { play_levels(state, 0, game::LEVEL_COUNT - 1); }
BENCHMARK(BM_VerifyAll)->Name("BM_Verify/all")->Unit(benchmark::kMillisecond);

}  // namespace

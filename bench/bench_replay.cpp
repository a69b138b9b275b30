// Journals: how fast a journal checks, and how small it is stored.
//
// BM_Check/N reads (unpacks) and replays as --check does, comparing every stored hash, the
// journals of every pilot route and the idle run of level N — the same runs
// BM_Verify/N plays with the pilot — reported as game seconds checked per
// wall-clock second; the two should stay within a few per cent.
// BM_JournalSize/N/R records route R (R = 4: the idle player) once and
// reports its size stored plainly (per frame a mask of the changed fields
// and their raw values) and as the file stores it (second differences in
// byte planes, zlib), both per minute of play (120 frames a second).
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "game/rules.h"
#include "pilots/pilot.h"
#include "replay/journal.h"
#include "replay/runs.h"
#include "replay/verdict.h"

namespace {

std::uint32_t routes_of(std::size_t level) { return app::route_count(game::LEVELS[level]); }

// Encoded journals of every route and the idle run of a level, made once.
const std::vector<std::string>& journals_of(std::size_t level) {
    static std::map<std::size_t, std::vector<std::string>> made;
    auto& list = made[level];
    if (list.empty()) {
        for (std::uint32_t r = 0; r <= routes_of(level); ++r) {
            std::optional<std::uint32_t> route;
            if (r < routes_of(level)) route = r;
            game::Game g;
            list.push_back(replay::encode(replay::record_pilot(level, route, g)));
        }
    }
    return list;
}

void BM_Check(benchmark::State& state) {
    const auto level = static_cast<std::size_t>(state.range(0)) - 1;
    const std::vector<std::string>& journals = journals_of(level);
    double game_seconds = 0.0;
    for (auto _ : state) {
        for (const std::string& bytes : journals) {
            auto checked = replay::verdict(bytes);
            auto* found = std::get_if<replay::Proven>(&checked);
            if (!found) {
                state.SkipWithError("journal refused");
                return;
            }
            game_seconds += static_cast<double>(found->game.run.clock);
        }
    }
    state.counters["game_s_per_wall_s"] = benchmark::Counter(game_seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Check)->DenseRange(1, static_cast<int>(game::LEVEL_COUNT))->Unit(benchmark::kMillisecond);

void BM_JournalSize(benchmark::State& state) {
    const auto level = static_cast<std::size_t>(state.range(0)) - 1;
    const auto r = static_cast<std::uint32_t>(state.range(1));
    if (r < 4 && r >= routes_of(level)) {
        state.SkipWithError("no such route on this level");
        return;
    }
    std::optional<std::uint32_t> route;
    if (r < 4) route = r;
    game::Game g;
    replay::Journal journal = replay::record_pilot(level, route, g);
    std::size_t packed = 0;
    for (auto _ : state) {
        std::string bytes = replay::encode(journal);
        packed = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    double minutes = static_cast<double>(journal.frames.size()) / 120.0 / 60.0;
    double plain = static_cast<double>(replay::plain_changes_size(journal));
    state.counters["frames"] = static_cast<double>(journal.frames.size());
    state.counters["plain_B"] = plain;
    state.counters["packed_B"] = static_cast<double>(packed);
    state.counters["plain_KiB_per_min"] = plain / 1024.0 / minutes;
    state.counters["packed_KiB_per_min"] = static_cast<double>(packed) / 1024.0 / minutes;
}
BENCHMARK(BM_JournalSize)
    ->ArgsProduct({{1, 2, 3, 4}, {0, 1, 2, 3, 4}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

// How long building one frame takes, against the floor of simply copying as
// many bytes as that frame's two vertex lists hold.
//
// Cases are real frames: the first level's title screen, the citadel in
// mid-fight with lightning marks and sparks, the port in mid-fight, and for
// every level the frame with the most vertices in the scripted pilot's whole
// run (the fight and its closing card). Each is reached by letting the pilot
// play; the counters report the frame's vertex counts so the ratio
// build / memcpy can be read per case.
//
// `BM_SceneBuild` rebuilds into one kept scene, as the window does frame
// after frame; `BM_SceneBuildFresh` builds a new scene each time and so also
// pays for its lists' allocation, as a one-off capture does. The `VsMemcpy`
// cases time a build and the copy of its bytes back to back in every
// iteration and report the ratio (`vs_memcpy`), the figure to read on a
// shared machine whose load moves between separate cases.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/game.h"
#include "ghost/race.h"
#include "pilots/pilot.h"
#include "replay/runs.h"
#include "scene/camera.h"
#include "scene/race.h"
#include "scene/scene.h"

// Named: the unity build compiles this file together with others that have helpers of the same names.
namespace bench_scene {

constexpr float WIDTH = 1440.0f;
constexpr float HEIGHT = 900.0f;

struct Frame {
    std::string name;
    game::Game game;
};

scene::Camera camera(const game::Game& g) {
    return scene::Camera::first_person(g, 3.1415927f, 0.34f, WIDTH / HEIGHT);
}

scene::Scene build(const game::Game& g) {
    return scene::Scene::build(g, camera(g), false, WIDTH, HEIGHT, WIDTH / 2.0f, HEIGHT / 2.0f);
}

void rebuild(scene::Scene& s, const game::Game& g, const scene::RaceView& race = {}) {
    s.rebuild(g, camera(g), false, WIDTH, HEIGHT, WIDTH / 2.0f, HEIGHT / 2.0f, race);
}

// Plays at least `seconds` with the pilot, then until `ready` holds; stops
// at the last frame of the fight should the fight end first.
template <typename Ready>
game::Game play(std::size_t level, float seconds, Ready ready) {
    constexpr float LIMIT = 240.0f;
    game::Game g = game::Game::for_level(level);
    g.begin();
    app::Pilot pilot;
    while (g.run.clock < LIMIT && (g.run.clock < seconds || !ready(g))) {
        game::Game next = g;
        next.update(pilot.input(g, game::DT), game::DT);
        if (next.run.phase != game::Phase::Fight) break;
        g = std::move(next);
    }
    return g;
}

// The frame with the most vertices in the pilot's run of `level`, looked at
// every tenth of a second of the fight and once on the card that closes it
// (the clock stops when the fight is decided).
game::Game heaviest(std::size_t level) {
    constexpr float LIMIT = 240.0f;
    constexpr int STEPS_PER_LOOK = 12;
    game::Game g = game::Game::for_level(level);
    g.begin();
    app::Pilot pilot;
    scene::Scene s;
    game::Game best = g;
    std::size_t most = 0;
    for (int step = 1; g.run.clock < LIMIT; ++step) {
        g.update(pilot.input(g, game::DT), game::DT);
        const bool decided = g.run.phase != game::Phase::Fight;
        if (!decided && step % STEPS_PER_LOOK != 0) continue;
        rebuild(s, g);
        if (s.world.size() + s.ui.size() > most) {
            most = s.world.size() + s.ui.size();
            best = g;
        }
        if (decided) break;
    }
    return best;
}

constexpr const char* CASES[] = {"level1_title",    "level3_fight_storm", "level4_fight",
                                 "level1_heaviest", "level2_heaviest",    "level3_heaviest",
                                 "level4_heaviest"};

// Played on first use, inside main: the game's own tables may not be set up
// yet while static objects are being constructed. In the order of CASES.
const std::vector<Frame>& frames() {
    static const std::vector<Frame> played = [] {
        std::vector<Frame> frames;
        frames.push_back({"level1_title", game::Game::for_level(0)});
        frames.push_back({"level3_fight_storm", play(2, 10.0f, [](const game::Game& g) {
                              bool struck = false;
                              for (const game::Strike& s : g.objects.strikes) struck = struck || s.struck;
                              return struck && !g.effects.particles.empty();
                          })});
        frames.push_back({"level4_fight", play(3, 60.0f, [](const game::Game&) { return true; })});
        for (std::size_t level = 0; level < game::LEVEL_COUNT; ++level) {
            frames.push_back({"level" + std::to_string(level + 1) + "_heaviest", heaviest(level)});
        }
        return frames;
    }();
    return played;
}

void set_counters(benchmark::State& state, const game::Game& g, const scene::Scene& s) {
    state.counters["world_vertices"] = static_cast<double>(s.world.size());
    state.counters["ui_vertices"] = static_cast<double>(s.ui.size());
    state.counters["strikes"] = static_cast<double>(g.objects.strikes.size());
    state.counters["particles"] = static_cast<double>(g.effects.particles.size());
}

std::size_t frame_bytes(const scene::Scene& s) {
    return (s.world.size() + s.ui.size()) * sizeof(scene::Vertex);
}

// Into one scene kept across iterations, as the window keeps its own.
void BM_SceneBuild(benchmark::State& state, std::size_t frame) {
    const game::Game& g = frames()[frame].game;
    scene::Scene s;
    rebuild(s, g);
    for (auto _ : state) {
        rebuild(s, g);
        benchmark::DoNotOptimize(s.world.data());
        benchmark::DoNotOptimize(s.ui.data());
        benchmark::ClobberMemory();
    }
    set_counters(state, g, s);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame_bytes(s)));
}

// The best run raced beside a frame, as the window does a frame of free play
// at 60 frames a second: each `next` steps the ghost 1/60 s further through
// the level's pilot journal (its run restarted when it ends) and gives the
// view the scene is built with: the ghost, the split and the label.
class Race {
public:
    explicit Race(const game::Game& g) : level_(g.run.level), live_(g) {
        game::Game played;
        replay::Journal journal = replay::record_pilot(level_, 0, played);
        journal.header.result = replay::Result::Won;
        auto best = ghost::best_run_from(std::move(journal), level_);
        if (!best) return;
        race_.start(level_);
        race_.set_best(std::make_shared<const ghost::BestRun>(std::move(*best)));
        // The live run as the race sees it: only its clock moves. Always
        // fighting, so a card frame is measured with the ghost alone, not
        // with the splits table the card would add.
        live_.run.clock = 0.0f;
        live_.run.phase = game::Phase::Fight;
        ready_ = true;
    }
    bool ready() const { return ready_; }

    scene::RaceView next() {
        live_.run.clock += 1.0f / 60.0f;
        race_.after_update(live_);
        if (race_.ghost.run.phase != game::Phase::Fight) {
            race_.start(level_);
            live_.run.clock = 0.0f;
        }
        return race_.view(live_, book_);
    }

private:
    std::size_t level_;
    game::Game live_;
    ghost::GhostRace race_;
    const ghost::SplitsBook book_;
    bool ready_ = false;
};

// The same with the best run raced beside it.
void BM_SceneBuildGhost(benchmark::State& state, std::size_t frame) {
    const game::Game& g = frames()[frame].game;
    Race race(g);
    if (!race.ready()) {
        state.SkipWithError("the pilot's journal is no best run");
        return;
    }
    scene::Scene s;
    rebuild(s, g);
    for (auto _ : state) {
        rebuild(s, g, race.next());
        benchmark::DoNotOptimize(s.world.data());
        benchmark::DoNotOptimize(s.ghost.data());
        benchmark::ClobberMemory();
    }
    set_counters(state, g, s);
    state.counters["ghost_vertices"] = static_cast<double>(s.ghost.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame_bytes(s)));
}

void BM_SceneBuildFresh(benchmark::State& state, std::size_t frame) {
    const game::Game& g = frames()[frame].game;
    std::size_t bytes = 0;
    for (auto _ : state) {
        scene::Scene s = build(g);
        benchmark::DoNotOptimize(s.world.data());
        benchmark::DoNotOptimize(s.ui.data());
        bytes = frame_bytes(s);
    }
    const scene::Scene s = build(g);
    set_counters(state, g, s);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// The same bytes, copied from the frame's own lists into a buffer that is
// already allocated.
void BM_SceneBytesMemcpy(benchmark::State& state, std::size_t frame) {
    const game::Game& g = frames()[frame].game;
    const scene::Scene s = build(g);
    const std::size_t world_bytes = s.world.size() * sizeof(scene::Vertex);
    const std::size_t ui_bytes = s.ui.size() * sizeof(scene::Vertex);
    std::vector<unsigned char> out(world_bytes + ui_bytes);
    for (auto _ : state) {
        std::memcpy(out.data(), s.world.data(), world_bytes);
        std::memcpy(out.data() + world_bytes, s.ui.data(), ui_bytes);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    set_counters(state, g, s);
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * (world_bytes + ui_bytes)));
}

// Both, timed back to back in every iteration so that on a shared machine
// the two see the same load: a build (with the ghost raced beside it when
// `raced`), then the copy of its bytes. `vs_memcpy` is the builds' total
// time over the copies'.
void BM_SceneBuildVsMemcpy(benchmark::State& state, std::size_t frame, bool raced) {
    using Clock = std::chrono::steady_clock;
    const game::Game& g = frames()[frame].game;
    std::optional<Race> race;
    if (raced) race.emplace(g);
    scene::Scene s;
    rebuild(s, g);
    std::vector<unsigned char> out(frame_bytes(s));
    Clock::duration building{};
    Clock::duration copying{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        rebuild(s, g, race ? race->next() : scene::RaceView{});
        benchmark::DoNotOptimize(s.world.data());
        benchmark::DoNotOptimize(s.ui.data());
        benchmark::ClobberMemory();
        const Clock::time_point built = Clock::now();
        const std::size_t world_bytes = s.world.size() * sizeof(scene::Vertex);
        std::memcpy(out.data(), s.world.data(), world_bytes);
        std::memcpy(out.data() + world_bytes, s.ui.data(), s.ui.size() * sizeof(scene::Vertex));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        building += built - start;
        copying += Clock::now() - built;
    }
    set_counters(state, g, s);
    state.counters["vs_memcpy"] =
        std::chrono::duration<double>(building).count() / std::chrono::duration<double>(copying).count();
}

const bool registered = [] {
    for (std::size_t i = 0; i < std::size(CASES); ++i) {
        benchmark::RegisterBenchmark((std::string("BM_SceneBuild/") + CASES[i]).c_str(),
                                     BM_SceneBuild, i)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("BM_SceneBuildGhost/") + CASES[i]).c_str(),
                                     BM_SceneBuildGhost, i)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("BM_SceneBuildFresh/") + CASES[i]).c_str(),
                                     BM_SceneBuildFresh, i)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("BM_SceneBytesMemcpy/") + CASES[i]).c_str(),
                                     BM_SceneBytesMemcpy, i)
            ->Unit(benchmark::kMicrosecond);
        for (bool raced : {false, true}) {
            benchmark::RegisterBenchmark(
                (std::string(raced ? "BM_SceneBuildGhostVsMemcpy/" : "BM_SceneBuildVsMemcpy/") +
                 CASES[i])
                    .c_str(),
                BM_SceneBuildVsMemcpy, i, raced)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    return true;
}();

}  // namespace bench_scene

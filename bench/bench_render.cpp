// The last passes of one 1440 x 900 frame on the headless GL context (Mesa's
// llvmpipe here): the glow and the tone map with the display on top, to the
// finished image. The world is the foundry's from the capture
// camera 20 s into the pilot's run, drawn once before the timing starts.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <variant>

#include <benchmark/benchmark.h>

#include "game/game.h"
#include "pilots/pilot.h"
#include "render/context.h"
#include "render/frame.h"
#include "render/renderer.h"
#include "render/shadow_stream.h"
#include "render/uniforms.h"
#include "scene/camera.h"
#include "scene/scene.h"

namespace {

constexpr std::uint32_t WIDTH = 1440;
constexpr std::uint32_t HEIGHT = 900;

// The pilot's run of a level 20 s in (or at its last fight step), seen from
// the capture camera, and the frame built from it.
struct PilotFrame {
    game::Game game;
    scene::Camera camera;
    scene::Scene scene;
};

PilotFrame pilot_frame(std::size_t level) {
    PilotFrame f{game::Game::for_level(level), {}, {}};
    game::Game& g = f.game;
    g.begin();
    app::Pilot pilot;
    while (g.run.clock < 20.0f && g.run.phase == game::Phase::Fight) g.update(pilot.input(g, game::DT), game::DT);
    f.camera = scene::Camera::create(g, std::nullopt, float(WIDTH) / float(HEIGHT));
    f.scene = scene::Scene::build(g, f.camera, false, float(WIDTH), float(HEIGHT), WIDTH / 2.0f, HEIGHT / 2.0f);
    return f;
}

void BM_GlowAndComposite(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    auto context = render::HeadlessContext::create();
    if (auto* error = std::get_if<std::string>(&context)) {
        state.SkipWithError(error->c_str());
        return;
    }
    auto made = render::make_resources();
    if (auto* error = std::get_if<std::string>(&made)) {
        state.SkipWithError(error->c_str());
        return;
    }
    render::Resources& gpu = *std::get<std::unique_ptr<render::Resources>>(made);
    auto target = render::Target::create(WIDTH, HEIGHT);
    if (auto* error = std::get_if<std::string>(&target)) {
        state.SkipWithError(error->c_str());
        return;
    }
    const render::TargetObjects& objects = std::get<render::Target>(target).objects();

    const PilotFrame f = pilot_frame(1);
    const scene::Scene& s = f.scene;
    const render::Uniforms u = render::make_uniforms(scene::frame_shading(f.game), f.camera);
    render::draw_frame(gpu, objects, s, u, WIDTH, HEIGHT);
    glFinish();

    // Wall time to the finished image: a software rasteriser's timer queries
    // leave out the work a pass waits on, so each pass ends with glFinish.
    for (auto _ : state) {
        render::draw_glow_pass(gpu);
        render::draw_final_pass(gpu, objects, static_cast<GLsizei>(s.ui.size()), u.theme.w);
        glFinish();
    }
}
BENCHMARK(BM_GlowAndComposite)->Unit(benchmark::kMillisecond)->Iterations(30)->Repetitions(3);

// The shadow pass's positions and indices made from a busy frame of the
// port level (the pilot's run 20 s in), as every frame makes them.
void BM_ShadowStream(benchmark::State& state) {
    const scene::Scene s = pilot_frame(3).scene;
    render::ShadowStream stream;
    for (auto _ : state) {
        stream.rebuild(s.world);
        benchmark::DoNotOptimize(stream.indices.data());
    }
    state.counters["world_vertices"] = static_cast<double>(s.world.size());
    state.counters["positions"] = static_cast<double>(stream.positions.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.world.size() * sizeof(scene::Vertex)));
}
BENCHMARK(BM_ShadowStream)->Unit(benchmark::kMillisecond);

}  // namespace

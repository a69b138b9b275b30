// How fast the synthesiser runs: seconds of 48 kHz stereo audio produced per
// second of CPU time with every layer sounding (the worst case the callback
// meets), in buffers of 512 and 4096 frames. The callback has to stay far
// ahead of real time; the goal is at least 1,000x on one core.
// BM_SynthPlain runs the plain x86-64 loops where the processor has AVX2;
// BM_SynthMoving changes the levels every buffer (a flash decaying, the
// intensity and the giant's place moving), so every control value ramps.
#include <cstdint>
#include <span>
#include <vector>

#include <benchmark/benchmark.h>

#include "audio/synth.h"

namespace {

void run_synth(benchmark::State& state, bool moving = false) {
    constexpr float RATE = 48000.0f;
    constexpr std::uint32_t CHANNELS = 2;
    const std::size_t frames = static_cast<std::size_t>(state.range(0));
    audio::Levels levels;
    levels.clock = 30.0f;
    levels.intensity = 0.9f;
    levels.lift = 0.8f;
    levels.flash = 0.5f;
    levels.health = 20;  // alarm on
    levels.active = true;
    levels.holding = true;

    audio::Synth synth(nullptr, CHANNELS, RATE);
    std::vector<float> buffer(frames * CHANNELS);
    std::uint32_t buffers = 0;
    for (auto _ : state) {
        if (moving) {
            ++buffers;
            levels.flash = buffers % 16 == 0 ? 1.0f : levels.flash * 0.85f;
            levels.intensity = buffers % 2 == 0 ? 0.9f : 0.8f;
            levels.lift = 0.5f + 0.3f * static_cast<float>(buffers % 5) / 5.0f;
            levels.giant_pan = static_cast<float>(buffers % 7) / 7.0f - 0.5f;
        }
        synth.render(std::span<float>(buffer), levels);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
        levels.clock += static_cast<float>(frames) / RATE;
    }
    const double seconds = static_cast<double>(state.iterations()) * static_cast<double>(frames) / 48000.0;
    state.counters["audio_s_per_s"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

void BM_Synth(benchmark::State& state) { run_synth(state); }

void BM_SynthPlain(benchmark::State& state) {
    const bool wide = audio::use_wide_loops(false);
    run_synth(state);
    audio::use_wide_loops(wide);
}

void BM_SynthMoving(benchmark::State& state) { run_synth(state, true); }

BENCHMARK(BM_Synth)->Arg(512)->Arg(4096);
BENCHMARK(BM_SynthPlain)->Arg(512)->Arg(4096);
BENCHMARK(BM_SynthMoving)->Arg(512)->Arg(4096);

}  // namespace

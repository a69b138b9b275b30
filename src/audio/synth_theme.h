// The title card's theme: quiet, slow and played on the fight's own
// instruments — the bass line's voice as a breathing drone that walks its
// four notes, and small struck-metal bells picking out a pentatonic tune
// above it, alternately left and right. No thump and no ticks, so it is
// never mistaken for a fight.
//
// It starts from its first note whenever the title comes up after silence
// and fades in and out smoothly with its target. Plain values; no allocation.
#pragma once

#include <array>
#include <cstdint>

#include "audio/synth_math.h"
#include "audio/synth_voices.h"

namespace audio {

class Theme {
public:
    // Adds `frames` frames of the theme to the left and right channels
    // (`left` alone for mono), gliding toward `target` (0..1) as it goes.
    void add(float* left, float* right, std::uint32_t frames, float target, float rate, bool mono);
    // Whether anything is still heard; once it is not, the next start plays
    // the theme from its beginning.
    bool sounding() const { return gain_ > 0.0f; }

    static constexpr float STEP_SECONDS = 0.6f;  // one step of the tune
    static constexpr std::uint32_t STEPS = 16;   // the tune repeats after this many
    static constexpr std::uint32_t STEPS_PER_NOTE = 4;  // the drone's note lasts this many

private:
    std::uint64_t frame_ = 0;  // frames since the theme began
    float gain_ = 0.0f;
    std::array<Ring, 4> bells_{};
    std::uint32_t next_bell_ = 0;
    Phasor drone_;
    std::uint32_t noise_ = 0x6d2b79f5u;
};

}  // namespace audio

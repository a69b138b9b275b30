// The event sounds: a few short synthesised voices, started by the fight's
// events and mixed under the synthesiser's layers.
//
// Each voice is one formula of its age: the cannon's boom (a falling low sine
// over a noise burst), thunder (slow low noise, starting as late as the
// sound takes to cross the distance), a whoosh (noise swelling through a
// sweeping filter), a footfall on metal (inharmonic partials with a tick), a
// magnetic clang, the crunch of a breaking module, and the victory and
// defeat stings (three and four notes). Far sounds are quieter; every voice
// is panned by equal power. Eight voices at most: a new event takes the
// place of the oldest. Plain values; no allocation.
#pragma once

#include <array>
#include <cstdint>

#include "audio/control.h"

namespace audio {

class Voices {
public:
    // Starts the sound of `event` at a device running at `rate` frames a second.
    void start(const SoundEvent& event, float rate);
    // Whether any voice is still to be heard (or waiting for its delay).
    bool sounding() const;
    // Adds the next `frames` frames of every voice to `left` and `right`
    // (with `mono`, the whole sound to `left` only) and ages them.
    void add(float* left, float* right, std::uint32_t frames, bool mono);

    // Seconds a sound lasts before its voice is freed.
    static float length(Sound sound);

private:
    struct Voice {
        bool live = false;
        Sound sound = Sound::Land;
        std::uint32_t wait = 0;     // frames before it starts (thunder's travel)
        std::uint32_t age = 0;      // frames since it started
        std::uint32_t frames = 0;   // its length in frames
        float inv_rate = 0.0f;      // seconds per frame
        float gain = 0.0f;          // distance falloff
        float left = 0.0f;          // pan gains
        float right = 0.0f;
        float low = 0.0f;           // low-passed noise
        float phase = 0.0f;         // the boom's and the crunch's falling sine, cycles
        std::uint32_t noise = 1;    // its own xorshift state
        std::uint32_t started = 0;  // order of starting, to find the oldest
    };
    float sample(Voice& v);

    std::array<Voice, 8> voices_{};
    std::uint32_t started_ = 0;
};

}  // namespace audio

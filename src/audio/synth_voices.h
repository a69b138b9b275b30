// The event sounds: a few short synthesised voices, started by the fight's
// events and mixed under the synthesiser's layers.
//
// Each voice is one formula of its age: the cannon's boom (a falling low sine
// over a noise burst), thunder (slow low noise, starting as late as the
// sound takes to cross the distance), a whoosh (noise swelling through a
// sweeping filter), a footfall on metal (inharmonic partials with a tick),
// the crunch of a breaking module, and the victory and defeat stings (three
// and four notes).
//
// Whatever strikes metal — a hit on the giant, a shell on the player's hull,
// a catch, a throw leaving the magnet, a breaking module, the cards' ticks —
// rings as struck metal: a click of noise for the blow, then a few
// inharmonic partials, each dying away faster the higher it is. No two hits
// are the same: every strike draws its pitch, ring and the balance of its
// partials from the voices' own generator (never the game's).
//
// Far sounds are quieter; every voice is panned by equal power. Eight voices
// at most: a new event takes the place of the oldest. Plain values; no
// allocation.
#pragma once

#include <array>
#include <cstdint>

#include "audio/control.h"
#include "audio/synth_math.h"

namespace audio {

// A struck piece of metal: its partials as multiples of its pitch, their
// levels, how long the lowest rings and how loud the blow's click is.
struct Strike {
    float hz;                   // the lowest partial
    std::array<float, 4> ratio;  // partials, in multiples of `hz`
    std::array<float, 4> level;
    float ring;   // s for the lowest partial to fall by 1/e; higher ones die sooner
    float click;  // level of the blow's noise
};

// One ringing strike: four partials turning as phasors, each under a decay
// worked as one product a frame.
class Ring {
public:
    // `pitch` and `length` scale the strike's pitch and ring (about 1);
    // `balance` (-1..1) tilts its partials toward the low or the high ones.
    void strike(const Strike& s, float pitch, float length, float balance, float rate);
    // The next frame: the partials and the click (from `white`, -1..1).
    float next(float white);

private:
    std::array<Phasor, 4> partial_{};
    std::array<float, 4> env_{};
    std::array<float, 4> fall_{};  // each envelope's factor per frame
    float click_ = 0.0f;
    float click_fall_ = 0.0f;
    float rise_ = 0.0f;       // the blow's attack, 0 .. 1
    float rise_step_ = 0.0f;  // per frame
};

// What makes the event sounds wide: each side passes through allpass
// filters of its own, which keep the level of every tone but let the two
// ears hear a sound straight ahead at slightly different moments, as in a
// hall of metal. A sound placed on one side stays there.
class Diffuser {
public:
    void set_rate(float rate);
    // Filters `frames` frames of the left and right event sounds in place
    // (`mono`: the left alone, unchanged).
    void run(float* left, float* right, std::uint32_t frames, bool mono);
    // Nothing left in its lines: silence in gives exact silence out.
    bool idle() const { return energy_ == 0.0f; }

private:
    static constexpr std::uint32_t LINE = 2048;  // frames: the longest delay at 96 kHz fits
    struct Allpass {
        std::array<float, LINE> line{};
        std::uint32_t delay = 1;
        float operator()(float x, std::uint32_t at);
    };
    std::array<Allpass, 2> left_{};
    std::array<Allpass, 2> right_{};
    std::uint32_t at_ = 0;
    float energy_ = 0.0f;  // a slow measure of what is still in the lines
};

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
        Ring ring;                  // the struck metal, for the sounds that have it
    };
    float sample(Voice& v);

    std::array<Voice, 8> voices_{};
    std::uint32_t started_ = 0;
    std::uint32_t variation_ = 0x9e3779b9u;  // xorshift state of the strikes' variation
    float vary(float spread);                // 1 +- spread, from `variation_`
};

}  // namespace audio

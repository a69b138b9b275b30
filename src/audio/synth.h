// The procedural synthesiser: every sample of the game's sound from a fixed
// formula, driven only by the control block.
//
// Layers: a pulsing low thump with noise ticks and a four-note bass line (the
// pattern), an opening swell at pattern time 1.4 s, the low body of a hit
// (flash), a two-tone low-health alarm (880 and 660 Hz beeps), a magnet hum
// while metal is held, a rumble that rises with the harbor lift, and a quiet
// noise bed. The giant's machinery hums and the nearest shell whines from
// where they are, placed by the view and quieter the further they are. The
// ticks and the noise bed draw on a generator of their own for each side, and
// the rumble's low tone sits a quarter cycle apart on the two, so the mix
// fills the space between the speakers. The sum is soft-clipped, faded in and
// out by a smoothed gain (so the stream never stops: an inactive or muted
// game fades to exact silence) and spread slightly between left and right.
// The event sounds (synth_voices.h) and the title card's theme
// (synth_theme.h) join after the clip, through a limiter that holds every
// peak under -1.5 dBFS; a fight's mix sits near -20 LUFS.
//
// The pattern runs on a clock of its own, carried across buffers so that its
// waveform never jumps at a buffer boundary. The game clock arrives once per
// drawn frame, late and unevenly; the pattern clock follows it by running up
// to half a percent fast or slow, and is set to it only after silence or when
// the two are more than a quarter second apart (a restart, a stall). The
// control values (intensity, lift, flash, alarm, magnet) likewise ramp across
// each buffer from the last buffer's reading to the new one.
//
// Time is kept so that nothing drifts however long the game runs: the synth's
// own time as a 64-bit frame count, every fixed tone on it as a whole-number
// phase (frames times hertz, modulo the rate), the pattern time in double
// precision, reduced to each phase before it becomes a float. The fixed
// tones and the slow stereo drift sound as phasors in double precision,
// carried from block to block by a fixed turn, set from the exact phases
// whenever sound resumes and put back on the unit circle every buffer; the
// bass note's phasor is set from the exact pattern time at the start of every
// buffer and when a note changes. Within a block every phasor turns by a
// table made for its pitch, so no frame calls a sine for them.
//
// A `Synth` is a plain callable object: the stream's callback owns one and
// calls it once per buffer on the audio thread; tests render buffers with it
// directly. Rendering never allocates, locks or makes a system call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "audio/control.h"
#include "audio/synth_math.h"
#include "audio/synth_theme.h"
#include "audio/synth_voices.h"

namespace audio {

// Angular frequencies of the bass line, rad/s: about 55, 65.4, 73.4 and 49 Hz.
constexpr float BASS_LINE[4] = {345.5752f, 410.958f, 461.28635f, 307.8761f};

// Seed of the noise generator: the same noise on every start.
constexpr std::uint32_t NOISE_SEED = 183762;
// The right side's noise generator: the same kind, another seed.
constexpr std::uint32_t NOISE_SEED_RIGHT = 2466023;

// Output sample conversions of a value v in -1 .. 1: signed 16-bit is
// v * 32768 truncated toward zero and clamped to -32768 .. 32767 (NaN gives 0);
// unsigned 16-bit is that plus 32768.
std::int16_t to_s16(float v);
std::uint16_t to_u16(float v);

// The fixed tones the mix keeps a phase for (and the same rounded up to a
// whole number of vectors), and the frames it works at once.
constexpr std::size_t TONE_SLOTS = 13;
constexpr std::size_t TONE_LANES = 16;
constexpr std::uint32_t TONE_BLOCK = 128;

// A steady rotation across a block: its turn (cos, sin) after 1 .. TONE_BLOCK
// frames, in single precision for the block loops and in double precision
// for carrying a phasor on to the next block.
struct Turns {
    float c[TONE_BLOCK];
    float s[TONE_BLOCK];
    double carry_c[TONE_BLOCK];
    double carry_s[TONE_BLOCK];
    // The turns of `step` radians a frame, each from its own angle.
    void make(double step);
    // The same from the turn of one frame by repeated rotation: cheaper, for
    // a rotation that is made again while the sound plays (to 1e-14).
    void make_by_rotation(double step);
};

// The beat's and the tick's decay across a block, e^(-18 * 1.6 t) and
// e^(-45 * 6.4 t) at each frame's t = j dt on from the block's first.
struct Decays {
    float beat[TONE_BLOCK];
    float tick[TONE_BLOCK];
    double dt = -1.0;  // pattern seconds a frame they were made for; none yet
    void make(double frame_dt);
};

// A unit phasor (cos, sin) carried from block to block by `Turns`.
struct Turning {
    double c = 1.0;
    double s = 0.0;
    void set(double angle);                               // radians
    void carry(const Turns& turns, std::uint32_t frames);  // 1 .. TONE_BLOCK
    void renormalise();                                    // back onto the unit circle
};

// The block loops (mix, clip, noise, beat, bass, tones) run as AVX2 code
// where the processor has it, else as plain x86-64 code; both give the same
// samples within a millionth. `wide`
// false forces the plain loops (true goes back to the processor's choice);
// returns whether AVX2 loops were running. Not for use while a stream plays.
bool use_wide_loops(bool wide);

class Synth {
public:
    // `channels` >= 1 interleaved channels at `rate` frames per second (> 0,
    // taken as a whole number of frames, as every device runs).
    // `control` may be null: the synth then renders silence-bound levels (all zero).
    Synth(std::shared_ptr<const Control> control, std::uint32_t channels, float rate);

    // The data callback: one snapshot of the control block, then the whole
    // interleaved buffer. A buffer that ends inside a frame gets that frame's
    // leading channels.
    void operator()(std::span<float> out);
    void operator()(std::span<std::int16_t> out);
    void operator()(std::span<std::uint16_t> out);

    // Starts the sound of one event; the callback does this for every event
    // it takes from the control block before it renders.
    void hear(const SoundEvent& event);

    // The same from an explicit snapshot (what the callback does after reading).
    void render(std::span<float> out, const Levels& levels);
    void render(std::span<std::int16_t> out, const Levels& levels);
    void render(std::span<std::uint16_t> out, const Levels& levels);

    // State carried between buffers.
    std::uint64_t frames() const { return frames_; }  // frames produced so far
    double elapsed() const;                            // synth time E, s
    float gain() const { return gain_; }               // smoothed output gain D, 0..1
    float music_gain() const { return music_gain_; }   // smoothed music volume, 0..1
    float effects_gain() const { return effects_gain_; }
    std::uint32_t noise_state() const { return noise_; }
    std::uint32_t channels() const { return channels_; }
    float rate() const { return rate_; }

private:
    template <class Sample>
    void render_samples(std::span<Sample> out, const Levels& levels);
    void advance(std::uint32_t frames);  // E and the tone phases
    // The noise bed's next `frames` frames (<= TONE_BLOCK) from each side's
    // generator: white noise and the same low-passed.
    void next_noise(std::uint32_t frames, float* white_left, float* smooth_left, float* white_right,
                    float* smooth_right);
    // Adds the event sounds to `m` finished frames of the left and right
    // channels (at the effects volume of each frame, their largest magnitude
    // `peak`) and limits them. The title's theme joins them there at
    // `theme_target`.
    void add_event_sounds(float* left, float* right, const float* effects, std::uint32_t m, float peak,
                          float fx_target, float theme_target);
    // The callback's reading of the block: new events heard, then the levels.
    Levels take_control();
    // The fixed tones' and the spread's phasors, set from the exact time.
    void set_turnings();

    std::shared_ptr<const Control> control_;
    std::uint32_t channels_;
    float rate_;                        // whole frames per second
    std::uint32_t whole_rate_;          // the same as an integer, >= 1
    std::uint64_t frames_ = 0;          // synth time E = frames_ / rate_
    std::uint32_t phase_[TONE_LANES] = {};  // the fixed tones' phases, hz * frames mod rate
    std::uint32_t block_turn_[TONE_LANES] = {};  // how far a whole block moves each, the same way
    // The fixed tones and the slow stereo drift turn as phasors from block to
    // block, set from the exact time after silence (`turnings_set_` false).
    Turns tone_turns_[TONE_SLOTS]{};    // made once for the rate
    Turns spread_turns_{};
    // Each tone's phasor before the next block's first frame (lanes past the
    // tones stay at (1, 0)), and its turn over a whole block.
    double tone_c_[TONE_LANES] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
    double tone_s_[TONE_LANES] = {};
    double block_turn_c_[TONE_LANES] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
    double block_turn_s_[TONE_LANES] = {};
    Turning spread_;
    bool turnings_set_ = false;
    // The bass note's phasor and its turns, made again when the note or the
    // pattern's speed changes; valid for the current buffer only.
    Turns bass_turns_{};
    double bass_step_ = 0.0;            // radians a frame the turns were made for
    Decays decays_;                     // made again when the pattern's speed changes
    std::uint32_t noise_ = NOISE_SEED;  // xorshift state
    std::uint32_t noise_right_ = NOISE_SEED_RIGHT;
    // Each side's low-passed noise F works eight frames at once from the
    // last eight frames' inputs, sums and outputs (see low_pass).
    float noise_tail_[2][24] = {};
    Voices voices_;                     // the event sounds
    Diffuser diffuser_;                 // which spreads them between the sides
    Theme theme_;                       // the title card's
    std::uint32_t events_seen_ = 0;     // events taken from the control block
    float fx_gain_ = 0.0f;              // the event sounds' gain: master volume, 0 when muted
    float limit_ = 1.0f;                // the limiter's gain, 1 when idle
    float gain_ = 0.0f;                 // D, follows the target gain (the master volume)
    float music_gain_ = 1.0f;           // follows the music volume
    float effects_gain_ = 1.0f;         // follows the effects volume
    // The pattern's own clock: its time at the next buffer's first frame, s.
    // Not live after silence, when the next buffer starts it from the game.
    double pattern_ = 0.0;
    bool pattern_live_ = false;
    double drift_ = 0.0;  // smoothed game clock minus pattern clock, s
    // The control values the last buffer ended on: intensity, lift, flash,
    // alarm (0/1), holding (0/1) and the giant's and the shell's gains,
    // ramped from in the next buffer.
    struct LastMix {
        float intensity = 0.0f, lift = 0.0f, flash = 0.0f, alarm = 0.0f, holding = 0.0f;
        float giant_l = 0.0f, giant_r = 0.0f, shell_l = 0.0f, shell_r = 0.0f;
    };
    LastMix last_mix_;
};

}  // namespace audio

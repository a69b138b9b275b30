// The block loops below vectorise only when the compiler may assume that
// floating-point operations raise no traps (this never changes a result). It
// comes before every header so the inline functions they define share it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("no-trapping-math")
#endif

#include "audio/synth.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

#include "audio/synth_math.h"

namespace audio {
namespace {

// The tones that run on synth time, in whole hertz, with their phase slots,
// and the level each is heard at (folded into its phasor, so the mix takes
// it for free). The alarm's beeps swell and fade as the square of its 4 Hz
// swing; its 1 Hz pair says which beep sounds.
enum Tone {
    ALARM_HIGH, ALARM_LOW, ALARM_PAIR, ALARM_SWING, MAGNET, MAGNET_OCTAVE, IMPACT, RUMBLE_LOW, RUMBLE_HIGH,
    GIANT_LOW, GIANT_HIGH, SHELL, SHELL_WOBBLE, TONE_COUNT
};
static_assert(TONE_COUNT == TONE_SLOTS);
constexpr std::uint32_t TONE_HZ[TONE_COUNT] = {880, 660, 1, 4, 87, 174, 47, 38, 57, 41, 123, 1150, 7};

// The low-health alarm: a high and a low beep every second, well above the
// bass and the thump so that it cuts through the mix.
constexpr float ALARM_LEVEL = 0.2f;

constexpr float TONE_LEVEL[TONE_LANES] = {
    ALARM_LEVEL, ALARM_LEVEL, 1.0f, 1.0f,
    0.045f, 0.02f,   // the magnet's hum and its octave
    0.12f,           // the flash's low body
    0.14f, 0.06f,    // the rumble
    0.05f, 0.025f,   // the giant's machinery
    0.03f, 0.2f,     // a shell's whine and its wobble
    0.0f, 0.0f, 0.0f,  // (no tone)
};

// The pattern keeps its own clock from buffer to buffer. It follows the game
// clock it is sent by running up to half a percent fast or slow (the error
// smoothed over about 20 buffers, what exceeds 5 ms of it worked off over
// 2 s), and jumps to it only
// when the two are further apart than this: a restart, a pause, a stall.
constexpr double RESYNC_SECONDS = 0.25;
constexpr double MAX_SPEED_CHANGE = 0.005;
// The limiter keeps every peak of the mix with the event sounds under
// -1.5 dBFS, so that the peaks between samples stay under -1 dB too.
constexpr float LIMIT_CEILING = 0.84f;
constexpr double DRIFT_ALLOWED = 0.005;  // s; the game clock's own jitter is left alone

// The output stage: the layers' sum is soft-clipped to +-1, then scaled by
// this (a fight's mix then sits near -20 LUFS).
constexpr float OUTPUT_SCALE = 1.1f;
// The event sounds, against the layers.
constexpr float EVENT_GAIN = 1.57f;

// The giant's hum and a shell's whine fall off with distance: the giant at
// half its level this far away, m; a shell at half its level this close and
// silent from `Levels::SHELL_HEARD`.
constexpr float GIANT_FALLOFF = 25.0f;
constexpr float SHELL_FALLOFF = 8.0f;

// Frames are worked in blocks, one pass per kind of work: what runs from
// frame to frame (the noise generators, a gain that glides) in a loop of its
// own, everything else in loops of a fixed count whose frames do not wait
// for one another, so the compiler works four frames at once (eight with
// AVX2). What changes only from block to block (the phasors, the pattern's
// place) is worked once a block. Frames past the end of a buffer are worked
// and dropped.
constexpr std::uint32_t BLOCK = TONE_BLOCK;

// How far from its peak the opening chirp can still be heard, in units of
// 4 (g - 1.4): beyond sqrt(87) its envelope is below the smallest normal float.
constexpr float SWELL_REACH = 9.4f;

// Values of one block, one entry per frame.
struct Block {
    float p[BLOCK];      // the thump's place in its beat, frac(1.6 g)
    float e1[BLOCK];     // its envelope e^(-18 p)
    float e2[BLOCK];     // the tick's envelope e^(-45 frac(6.4 g))
    float pair[BLOCK];   // the alarm's place in its second, frac(E)
    float y[BLOCK];      // white noise, left
    float fn[BLOCK];     // smoothed noise F, left
    float y2[BLOCK];     // the same from the right's own generator
    float fn2[BLOCK];
    float d[BLOCK];      // gain D
    float music[BLOCK];    // the player's music volume, ramped
    float effects[BLOCK];  // the player's effects volume, ramped
    float bass[BLOCK];   // the bass line
    float sum[BLOCK];    // the mix both sides share
    float side_l[BLOCK];  // what differs: the noise, the rumble, the giant and the shell, placed
    float side_r[BLOCK];
    float left[BLOCK];   // even channels
    float right[BLOCK];  // odd channels
};

// Where the pattern is on a block's first frame, and how it moves across the
// block: frame j is `dt` j pattern seconds on.
struct Pattern {
    float beat0;       // the thump's place in its beat, frac(1.6 g)
    float tick0;       // the tick's, frac(6.4 g)
    float beat_decay;  // their envelopes there, e^(-18 beat0) and e^(-45 tick0)
    float tick_decay;
    float swell0;      // 4 (g - 1.4): the opening chirp's distance from its peak
    float chirp0;      // the chirp's phase, frac(85 g + 90 g^2) cycles
    float chirp_rate;  // its cycles per second there
    float dt;
};

// A beat's envelope one whole beat on: e^18 and e^45.
constexpr float BEAT_WRAP = 65659968.0f;
constexpr float TICK_WRAP = 3.4934271e19f;

// What the mix takes from the control block for a buffer.
struct Mix {
    float intensity;
    float lift;
    float flash;
    float alarm;    // 1 below 30 hit points, else 0
    float holding;  // 1 while the magnet holds metal, else 0
    // The giant's and the shell's levels in each channel: loudness by
    // distance times the pan's equal-power gain (mono: the loudness alone).
    float giant_l, giant_r, shell_l, shell_r;
};

// A control value across one block: `at` on the block's first frame, moving
// by `step` a frame. Each buffer ramps every value from where the last buffer
// left it to its new reading, so a change never steps.
struct Ramp {
    float at;
    float step;
    // Where the ramp is at frame j; `STILL` when its step is known to be 0.
    template <bool STILL>
    float at_frame(std::uint32_t j) const {
        return STILL ? at : at + step * static_cast<float>(static_cast<std::int32_t>(j));
    }
};
struct MixRamp {
    Ramp intensity, lift, flash, alarm, holding, giant_l, giant_r, shell_l, shell_r;
    bool still() const {
        for (const Ramp* r : {&intensity, &lift, &flash, &alarm, &holding, &giant_l, &giant_r, &shell_l, &shell_r}) {
            if (r->step != 0.0f) return false;
        }
        return true;
    }
};

// The gains of a source at `pan` (-1..1) heard at `loudness`, into `l` and `r`.
void place(float pan, float loudness, bool mono, float& l, float& r) {
    if (mono) {
        l = loudness;
        r = 0.0f;
        return;
    }
    const float p = std::isfinite(pan) ? std::clamp(pan, -1.0f, 1.0f) : 0.0f;
    const float angle = 0.125f * (p + 1.0f);  // cycles, 0 .. 1/4
    l = loudness * sin_cycles(angle + 0.25f);
    r = loudness * sin_cycles(angle);
}

// `m` frames of a one-pole glide of `value` toward `target` (a time constant
// of 500 frames) into `out`. Within 1/10000 of the target (-80 dB, and about
// where single precision stops moving it) it takes the target itself, so
// that a steady gain costs a fill.
// `filled` is what all of `out` already holds (not a number when nothing).
void glide(float& value, float target, float* out, std::uint32_t m, float& filled) {
    if (value == target) {
        if (filled != target) std::fill(out, out + BLOCK, target);  // (a fixed count works eight at once)
        filled = target;
        return;
    }
    for (std::uint32_t j = 0; j < m; ++j) {
        value = value + 0.002f * (target - value);
        out[j] = value;
    }
    std::fill(out + m, out + BLOCK, value);  // (frames past the buffer's end, worked and dropped)
    filled = std::numeric_limits<float>::quiet_NaN();
    if (std::fabs(target - value) < 1e-4f) value = target;
}

// A level from the control block that is not a number would poison every
// sample after it: treat it as silence in that layer.
float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

template <class Sample>
Sample convert(float v);
template <>
float convert<float>(float v) {
    return v;
}
template <>
std::int16_t convert<std::int16_t>(float v) {
    return to_s16(v);
}
template <>
std::uint16_t convert<std::uint16_t>(float v) {
    return to_u16(v);
}

// The pattern time g = c + n / R of a block starting at frame n0 of the
// buffer, and the phases the pattern takes from it. Single precision would
// not do for g itself: it stops resolving single frames after three minutes
// of a fight (and g w of the bass much sooner), and the beat would stutter.
// So each phase is taken at the block's first frame in double precision,
// reduced, and only the short run across the block is worked in single
// precision.
Pattern pattern_at(double start, std::uint32_t n0, double inv_rate) {
    const double g0 = start + static_cast<double>(n0) * inv_rate;
    const float beat0 = static_cast<float>(frac(1.6 * g0));
    const float tick0 = static_cast<float>(frac(6.4 * g0));
    return Pattern{beat0,
                   tick0,
                   exp_nonpositive(-18.0f * beat0),
                   exp_nonpositive(-45.0f * tick0),
                   static_cast<float>(4.0 * (g0 - 1.4)),
                   static_cast<float>(frac(85.0 * g0 + 90.0 * g0 * g0)),
                   static_cast<float>(85.0 + 180.0 * g0),
                   static_cast<float>(inv_rate)};
}

// The bass note (0 .. 3) at frame j of a block: the note changes every
// 1.25 s and the line repeats every 5 s.
std::uint32_t note_at(double start, std::uint32_t n0, double inv_rate, std::uint32_t j) {
    const double g0 = start + static_cast<double>(n0) * inv_rate;
    const float line0 = static_cast<float>(4.0 * frac(0.2 * g0));  // 0.8 g mod 4
    const float since = static_cast<float>(static_cast<std::int32_t>(j)) * static_cast<float>(inv_rate);
    const float in_line = 4.0f * frac((line0 + 0.8f * since) * 0.25f);
    const float whole = round_small(in_line);
    return static_cast<std::uint32_t>(std::isgreater(whole, in_line) ? whole - 1.0f : whole) % 4;
}

// A volume from the control block, 0..1; anything else (not a number) is 0.
inline float volume_or_zero(float v) { return v >= 0.0f && v <= 1.0f ? v : v > 1.0f ? 1.0f : 0.0f; }

// Where a tone of `hz` is in its cycle at frame j of a block, in cycles, from
// its phase before the block's first frame: phase + (j + 1) hz stays a whole
// number below R + TONE_BLOCK * hz, exact in a float; the sine reduces it.
inline float tone_at(std::uint32_t phase, std::uint32_t hz, std::uint32_t j, float inv_rate) {
    return static_cast<float>(static_cast<std::int32_t>(phase + (j + 1) * hz)) * inv_rate;
}

// The fixed tones across a block: each tone's phasor before the block's first
// frame turned by its own step, frame j by j + 1 steps, from a table made
// once for the rate. Two products and a sum a frame, where a sine would be a
// polynomial.
struct Tones {
    float s[TONE_LANES];  // sin and cos of each tone before the block's first frame, at its level
    float c[TONE_LANES];
    const Turns* turns;
    float sin(std::size_t t, std::uint32_t j) const { return s[t] * turns[t].c[j] + c[t] * turns[t].s[j]; }
    float cos(std::size_t t, std::uint32_t j) const { return c[t] * turns[t].c[j] - s[t] * turns[t].s[j]; }
};

// The low pass of the noise bed, F_j = 0.86 F_(j-1) + 0.14 y_j, would make
// every frame wait for the one before. Written out eight frames back,
// F_j = 0.86^8 F_(j-8) + 0.14 (the last eight inputs, each by its power of
// 0.86: a sum of four, and the sum of four before it by 0.86^4), so eight
// frames are worked at once. Each block keeps the last eight inputs, sums
// and outputs for the next.
constexpr float NOISE_POLE = 0.86f;
constexpr float NOISE_IN = 0.14f;
constexpr float NOISE_POLE2 = NOISE_POLE * NOISE_POLE;
constexpr float NOISE_POLE4 = NOISE_POLE2 * NOISE_POLE2;
constexpr float NOISE_POLE8 = NOISE_POLE4 * NOISE_POLE4;
constexpr std::uint32_t NOISE_BACK = 8;  // frames of each kept from block to block
// The two sides' generators side by side in one vector.
using StatePair = std::uint32_t __attribute__((vector_size(8)));

// The block loops, built for plain x86-64 and for AVX2; the one the
// processor has runs (`use_wide_loops`).
namespace plain {
#include "audio/synth_loops.inc"
}  // namespace plain
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#pragma GCC push_options
#pragma GCC target("avx2")
namespace wide {
#include "audio/synth_loops.inc"
}  // namespace wide
#pragma GCC pop_options
bool has_avx2() { return __builtin_cpu_supports("avx2"); }
#else
namespace wide = plain;  // other compilers and processors: the plain loops
bool has_avx2() { return false; }
#endif

// Whether the AVX2 loops run: the processor has AVX2, unless a test asked
// for the plain ones.
bool wide_loops = has_avx2();

// The build of a block loop that runs.
#define BLOCK_LOOP(name) (wide_loops ? wide::name : plain::name)

}  // namespace

bool use_wide_loops(bool wide) {
    const bool was = wide_loops;
    wide_loops = wide && has_avx2();
    return was;
}

std::int16_t to_s16(float v) {
    const float x = v * 32768.0f;
    if (std::isnan(x)) return 0;
    // Clamping before the cast keeps it defined; truncation then agrees with
    // truncating first and clamping after.
    return static_cast<std::int16_t>(std::clamp(x, -32768.0f, 32767.0f));
}

std::uint16_t to_u16(float v) {
    return static_cast<std::uint16_t>(static_cast<std::int32_t>(to_s16(v)) + 32768);
}

void Turns::make(double step) {
    for (std::uint32_t j = 0; j < TONE_BLOCK; ++j) {
        const double angle = step * static_cast<double>(j + 1);
        carry_c[j] = std::cos(angle);
        carry_s[j] = std::sin(angle);
        c[j] = static_cast<float>(carry_c[j]);
        s[j] = static_cast<float>(carry_s[j]);
    }
}

void Turns::make_by_rotation(double step) {
    const double one_c = std::cos(step);
    const double one_s = std::sin(step);
    double tc = one_c;
    double ts = one_s;
    for (std::uint32_t j = 0; j < TONE_BLOCK; ++j) {
        carry_c[j] = tc;
        carry_s[j] = ts;
        c[j] = static_cast<float>(tc);
        s[j] = static_cast<float>(ts);
        const double nc = tc * one_c - ts * one_s;
        ts = ts * one_c + tc * one_s;
        tc = nc;
    }
}

void Decays::make(double frame_dt) {
    // Powers of each frame's factor (made again while the sound plays, when
    // the pattern speeds up or slows down: no exponential a frame).
    dt = frame_dt;
    const double beat_frame = std::exp(-18.0 * 1.6 * frame_dt);
    const double tick_frame = std::exp(-45.0 * 6.4 * frame_dt);
    double b = 1.0;
    double t = 1.0;
    for (std::uint32_t j = 0; j < TONE_BLOCK; ++j) {
        beat[j] = static_cast<float>(b);
        tick[j] = static_cast<float>(t);
        b *= beat_frame;
        t *= tick_frame;
    }
}

void Turning::set(double angle) {
    c = std::cos(angle);
    s = std::sin(angle);
}

void Turning::carry(const Turns& turns, std::uint32_t frames) {
    const double tc = turns.carry_c[frames - 1];
    const double ts = turns.carry_s[frames - 1];
    const double nc = c * tc - s * ts;
    s = s * tc + c * ts;
    c = nc;
}

void Turning::renormalise() {
    // One Newton step toward 1 / |(c, s)|: the drift of a buffer is ~1e-16.
    const double k = 1.5 - 0.5 * (c * c + s * s);
    c *= k;
    s *= k;
}

Synth::Synth(std::shared_ptr<const Control> control, std::uint32_t channels, float rate)
    : control_(std::move(control)), channels_(channels == 0 ? 1 : channels),
      rate_(rate >= 1.0f && rate <= 1048576.0f ? std::round(rate) : 48000.0f),
      whole_rate_(static_cast<std::uint32_t>(rate_)) {
    diffuser_.set_rate(rate_);
    // Each tone's turn over 1 .. BLOCK frames, each worked from its own
    // angle in double precision, so that no error builds up along a block.
    const double rate_d = static_cast<double>(whole_rate_);
    for (std::size_t t = 0; t < TONE_COUNT; ++t) {
        tone_turns_[t].make(6.283185307179586 * static_cast<double>(TONE_HZ[t] % whole_rate_) / rate_d);
        block_turn_[t] = static_cast<std::uint32_t>(static_cast<std::uint64_t>(BLOCK) * TONE_HZ[t] % whole_rate_);
        block_turn_c_[t] = tone_turns_[t].carry_c[BLOCK - 1];
        block_turn_s_[t] = tone_turns_[t].carry_s[BLOCK - 1];
    }
    spread_turns_.make(0.7 / rate_d);
}

double Synth::elapsed() const { return static_cast<double>(frames_) / static_cast<double>(whole_rate_); }

void Synth::advance(std::uint32_t frames) {
    frames_ += frames;
    if (frames == BLOCK) {
        // A whole block: no division, every lane at once (those past the
        // tones stay 0).
        for (std::size_t t = 0; t < TONE_LANES; ++t) {
            const std::uint32_t p = phase_[t] + block_turn_[t];
            phase_[t] = p >= whole_rate_ ? p - whole_rate_ : p;
        }
        return;
    }
    for (std::size_t t = 0; t < TONE_COUNT; ++t) {
        const std::uint64_t p = static_cast<std::uint64_t>(phase_[t]) + static_cast<std::uint64_t>(frames) * TONE_HZ[t];
        phase_[t] = static_cast<std::uint32_t>(p % whole_rate_);
    }
}

void Synth::set_turnings() {
    const double rate = static_cast<double>(whole_rate_);
    for (std::size_t t = 0; t < TONE_COUNT; ++t) {
        const double angle = 6.283185307179586 * static_cast<double>(phase_[t]) / rate;
        tone_c_[t] = std::cos(angle);
        tone_s_[t] = std::sin(angle);
    }
    // sin(0.7 E), E at the frame before the next block's first.
    spread_.set(0.7 * (static_cast<double>(frames_) / rate));
    turnings_set_ = true;
}

void Synth::next_noise(std::uint32_t frames, float* white_left, float* smooth_left, float* white_right,
                       float* smooth_right) {
    std::uint32_t states[2] = {noise_, noise_right_};
    BLOCK_LOOP(next_noise_block)(states, frames, noise_tail_, white_left, smooth_left, white_right, smooth_right);
    noise_ = states[0];
    noise_right_ = states[1];
}

template <class Sample>
void Synth::render_samples(std::span<Sample> out, const Levels& levels) {
    // The snapshot for this whole buffer.
    // (A clock before the start would index the bass line backwards.)
    const float c = std::max(finite_or_zero(levels.clock), 0.0f);
    Mix mix{finite_or_zero(levels.intensity), finite_or_zero(levels.lift), finite_or_zero(levels.flash),
            levels.health < 30 ? 1.0f : 0.0f, levels.holding ? 1.0f : 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    const bool mono = channels_ == 1;
    auto last_of = [](const Mix& x) {
        return LastMix{x.intensity, x.lift, x.flash, x.alarm, x.holding, x.giant_l, x.giant_r, x.shell_l, x.shell_r};
    };
    const float giant_d = std::max(finite_or_zero(levels.giant_distance), 0.0f);
    place(levels.giant_pan, 1.0f / (1.0f + giant_d / GIANT_FALLOFF), mono, mix.giant_l, mix.giant_r);
    // (Not a number is as far as can be heard.)
    const float shell_d = levels.shell_distance >= 0.0f ? std::min(levels.shell_distance, Levels::SHELL_HEARD)
                                                        : Levels::SHELL_HEARD;
    place(levels.shell_pan, (1.0f - shell_d / Levels::SHELL_HEARD) / (1.0f + shell_d / SHELL_FALLOFF), mono,
          mix.shell_l, mix.shell_r);
    // The master volume is the gain's target, so it fades like a mute does.
    const float target = levels.active && !levels.muted ? volume_or_zero(levels.master) : 0.0f;
    const float music_target = volume_or_zero(levels.music);
    const float effects_target = volume_or_zero(levels.effects);
    // The event sounds follow the master volume and are silent when muted;
    // outside the fight too, so the victory and defeat stings are heard.
    const float fx_target = levels.muted ? 0.0f : volume_or_zero(levels.master);
    // The title's theme, at the music volume.
    const float theme_target = levels.title && !levels.active && !levels.muted
                                   ? volume_or_zero(levels.master) * volume_or_zero(levels.music)
                                   : 0.0f;
    const double rate = static_cast<double>(whole_rate_);
    const float inv_rate = 1.0f / rate_;
    const std::size_t buffer_frames = (out.size() + channels_ - 1) / channels_;

    // The pattern clock: carried on from the last buffer, nudged toward the
    // game clock, or set to it after silence or a jump.
    const double error = static_cast<double>(c) - pattern_;
    double speed = 1.0;
    if (!pattern_live_ || !(std::fabs(error) < RESYNC_SECONDS)) {
        pattern_ = static_cast<double>(c);
        drift_ = 0.0;
        pattern_live_ = true;
        last_mix_ = last_of(mix);  // nothing to ramp from
    } else {
        drift_ += 0.05 * (error - drift_);
        const double excess = drift_ - std::clamp(drift_, -DRIFT_ALLOWED, DRIFT_ALLOWED);
        speed += std::clamp(excess / 2.0, -MAX_SPEED_CHANGE, MAX_SPEED_CHANGE);
    }
    const double pattern_step = speed / rate;  // pattern seconds per frame
    // A block moves the fastest of the beats (the tick's, 6.4 a second) on by
    // less than a whole one, and the alarm's second by less than a second.
    const bool steady = 6.4 * static_cast<double>(BLOCK) * pattern_step < 1.0 && whole_rate_ > BLOCK;
    // The ramps from the last buffer's readings to this one's, reached on its
    // last frame.
    const float per_frame = buffer_frames > 0 ? 1.0f / static_cast<float>(buffer_frames) : 0.0f;
    auto ramp = [&](float from, float to, std::uint32_t first) {
        const float step = (to - from) * per_frame;
        return Ramp{from + step * static_cast<float>(first + 1), step};
    };
    auto ramps_from = [&](std::uint32_t first) {
        return MixRamp{ramp(last_mix_.intensity, mix.intensity, first), ramp(last_mix_.lift, mix.lift, first),
                       ramp(last_mix_.flash, mix.flash, first),     ramp(last_mix_.alarm, mix.alarm, first),
                       ramp(last_mix_.holding, mix.holding, first), ramp(last_mix_.giant_l, mix.giant_l, first),
                       ramp(last_mix_.giant_r, mix.giant_r, first), ramp(last_mix_.shell_l, mix.shell_l, first),
                       ramp(last_mix_.shell_r, mix.shell_r, first)};
    };

    // Nothing sounding: the event gain may simply take its new value.
    if (!voices_.sounding()) fx_gain_ = fx_target;

    Block b;  // (every loop writes all of its arrays before the next reads them)
    // What the gain and the volumes hold across the whole block, when each is steady.
    float filled[3] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::quiet_NaN()};
    // The bass note's phasor, set from the exact pattern time at the buffer's
    // start and whenever the note changes.
    std::uint32_t note = 4;  // none
    Turning bass;

    std::size_t i = 0;     // next sample
    std::uint32_t n0 = 0;  // this block's first frame in the buffer
    while (i < out.size()) {
        const std::size_t frames_left = (out.size() - i + channels_ - 1) / channels_;
        const std::uint32_t m = static_cast<std::uint32_t>(std::min<std::size_t>(BLOCK, frames_left));

        // Faded all the way out and staying out: the output is exactly 0, but
        // time and noise run on so nothing depends on the pauses.
        const bool theme = theme_target > 0.0f || theme_.sounding();
        if (gain_ == 0.0f && target == 0.0f && !voices_.sounding() && !theme) {
            next_noise(m, b.y, b.fn, b.y2, b.fn2);
            advance(m);
            const std::size_t end = std::min(out.size(), i + static_cast<std::size_t>(m) * channels_);
            for (; i < end; ++i) out[i] = convert<Sample>(0.0f);
            n0 += m;
            note = 4;
            turnings_set_ = false;
            pattern_live_ = false;  // the next sound starts on the game clock
            continue;
        }

        // E advances before it is used: the block's first frame is at E + 1/R.
        const Pattern pattern = pattern_at(pattern_, n0, pattern_step);
        if (!turnings_set_) set_turnings();
        // Four notes, 1.25 s each: sin(g w) + a little of sin(g 2w), the
        // phasor carried from block to block and set afresh at a new note
        // (which then sounds from its first frame).
        const std::uint32_t first_note = note_at(pattern_, n0, pattern_step, 0);
        const std::uint32_t last_note = note_at(pattern_, n0, pattern_step, m - 1);
        std::uint32_t change = m;  // the block's first frame of the new note
        if (first_note != last_note) {
            change = 1;
            while (change < m && note_at(pattern_, n0, pattern_step, change) == first_note) ++change;
        }
        auto start_note = [&](std::uint32_t index) {
            note = index;
            const double w = static_cast<double>(BASS_LINE[note]);
            if (w * pattern_step != bass_step_) {
                bass_step_ = w * pattern_step;
                bass_turns_.make_by_rotation(bass_step_);
            }
            // Set at the frame before the block's first, so that frame j
            // is j + 1 turns on.
            bass.set((pattern_ + (static_cast<double>(n0) - 1.0) * pattern_step) * w);
        };
        if (first_note != note) start_note(first_note);
        BLOCK_LOOP(bass_block)(static_cast<float>(bass.s), static_cast<float>(bass.c), bass_turns_, b.bass);
        if (change < m) {
            start_note(last_note);
            float later[BLOCK];
            BLOCK_LOOP(bass_block)(static_cast<float>(bass.s), static_cast<float>(bass.c), bass_turns_, later);
            std::copy(later + change, later + BLOCK, b.bass + change);
        }
        bass.carry(bass_turns_, m);

        next_noise(m, b.y, b.fn, b.y2, b.fn2);
        // A fade with a time constant of 500 frames; the volumes glide the
        // same way, so a change never clicks.
        glide(gain_, target, b.d, m, filled[0]);
        glide(music_gain_, music_target, b.music, m, filled[1]);
        glide(effects_gain_, effects_target, b.effects, m, filled[2]);
        // exp(-(4 (g - 1.4))^2) is exactly 0 once (4 (g - 1.4))^2 >= 87.
        const float swell_end = pattern.swell0 + 4.0f * (static_cast<float>(BLOCK - 1) * pattern.dt);
        const bool swell = !(pattern.swell0 > SWELL_REACH || swell_end < -SWELL_REACH);
        Tones tones;
        tones.turns = tone_turns_;
        if (m == BLOCK) {
            BLOCK_LOOP(carry_tones)(tone_c_, tone_s_, block_turn_c_, block_turn_s_, TONE_LEVEL, tones.s, tones.c);
        } else {
            double turn_c[TONE_LANES] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
            double turn_s[TONE_LANES] = {};
            for (std::size_t t = 0; t < TONE_COUNT; ++t) {
                turn_c[t] = tone_turns_[t].carry_c[m - 1];
                turn_s[t] = tone_turns_[t].carry_s[m - 1];
            }
            BLOCK_LOOP(carry_tones)(tone_c_, tone_s_, turn_c, turn_s, TONE_LEVEL, tones.s, tones.c);
        }
        if (steady) {
            if (decays_.dt != pattern_step) decays_.make(pattern_step);
            BLOCK_LOOP(beat_block<true>)(pattern, decays_, phase_[ALARM_PAIR], whole_rate_, inv_rate, b);
        } else {
            BLOCK_LOOP(beat_block<false>)(pattern, decays_, phase_[ALARM_PAIR], whole_rate_, inv_rate, b);
        }
        const MixRamp ramps = ramps_from(n0);
        BLOCK_LOOP(mix_layers)(swell, ramps.still(), ramps, tones, pattern, b);
        // The slow stereo drift sin(0.7 E) (0 for mono, which then has no spread).
        const float drift_s = mono ? 0.0f : static_cast<float>(spread_.s);
        const float drift_c = mono ? 0.0f : static_cast<float>(spread_.c);
        const float peak = BLOCK_LOOP(clip_block)(drift_s, drift_c, spread_turns_, m, b);
        spread_.carry(spread_turns_, m);
        advance(m);
        // (Always: the layers alone may reach the ceiling.)
        add_event_sounds(b.left, b.right, b.effects, m, peak, fx_target, theme_target);

        if constexpr (std::is_same_v<Sample, float>) {
            if (channels_ == 2 && m == BLOCK && i + 2 * static_cast<std::size_t>(BLOCK) <= out.size()) {
                BLOCK_LOOP(interleave)(b.left, b.right, out.data() + i);
                i += 2 * static_cast<std::size_t>(BLOCK);
                n0 += m;
                continue;
            }
        }
        if (channels_ == 2 && i + 2 * static_cast<std::size_t>(m) <= out.size()) {
            for (std::uint32_t j = 0; j < m; ++j, i += 2) {
                out[i] = convert<Sample>(b.left[j]);
                out[i + 1] = convert<Sample>(b.right[j]);
            }
        } else {
            for (std::uint32_t j = 0; j < m; ++j) {
                for (std::uint32_t ch = 0; ch < channels_ && i < out.size(); ++ch, ++i) {
                    out[i] = convert<Sample>(ch % 2 == 0 ? b.left[j] : b.right[j]);
                }
            }
        }
        n0 += m;
    }
    // The phasors keep to the unit circle.
    for (std::size_t t = 0; t < TONE_COUNT; ++t) {
        Turning tone{tone_c_[t], tone_s_[t]};
        tone.renormalise();
        tone_c_[t] = tone.c;
        tone_s_[t] = tone.s;
    }
    spread_.renormalise();
    // The next buffer carries on from this one's end.
    if (pattern_live_) pattern_ += static_cast<double>(n0) * pattern_step;
    last_mix_ = last_of(mix);
}

void Synth::hear(const SoundEvent& event) { voices_.start(event, rate_); }

void Synth::add_event_sounds(float* left, float* right, const float* effects, std::uint32_t m, float peak,
                             float fx_target, float theme_target) {
    // Nothing to add and nothing to limit: the block stays as the layers made it.
    if (!voices_.sounding() && diffuser_.idle() && !theme_.sounding() && !(theme_target > 0.0f) &&
        limit_ == 1.0f && fx_gain_ == fx_target) {
        if (!(peak > LIMIT_CEILING)) return;
    }
    float fx_left[BLOCK] = {};
    float fx_right[BLOCK] = {};
    float theme_left[BLOCK] = {};
    float theme_right[BLOCK] = {};
    const bool mono = channels_ == 1;
    voices_.add(fx_left, fx_right, m, mono);
    diffuser_.run(fx_left, fx_right, m, mono);
    theme_.add(theme_left, theme_right, m, theme_target, rate_, mono);
    for (std::uint32_t j = 0; j < m; ++j) {
        fx_gain_ = fx_gain_ + 0.002f * (fx_target - fx_gain_);
        const float g = EVENT_GAIN * fx_gain_ * effects[j];
        const float l = left[j] + g * fx_left[j] + theme_left[j];
        const float r = right[j] + (mono ? g * fx_left[j] + theme_left[j] : g * fx_right[j] + theme_right[j]);
        // The limiter: a peak over the ceiling is pulled down at once, and
        // the gain comes back over about 40 ms.
        const float peak = std::max(std::fabs(l), std::fabs(r));
        const float allowed = peak * limit_ > LIMIT_CEILING ? LIMIT_CEILING / peak : limit_;
        limit_ = std::min(allowed, limit_);
        left[j] = l * limit_;
        right[j] = r * limit_;
        limit_ = std::min(limit_ + 0.0005f * (1.0f - limit_) + 1e-7f, 1.0f);
    }
}

void Synth::render(std::span<float> out, const Levels& levels) { render_samples(out, levels); }
void Synth::render(std::span<std::int16_t> out, const Levels& levels) { render_samples(out, levels); }
void Synth::render(std::span<std::uint16_t> out, const Levels& levels) { render_samples(out, levels); }

Levels Synth::take_control() {
    if (!control_) return Levels{};
    control_->take(events_seen_, [&](const SoundEvent& e) { hear(e); });
    return control_->read();
}

void Synth::operator()(std::span<float> out) { render(out, take_control()); }
void Synth::operator()(std::span<std::int16_t> out) { render(out, take_control()); }
void Synth::operator()(std::span<std::uint16_t> out) { render(out, take_control()); }

}  // namespace audio

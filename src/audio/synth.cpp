#include "audio/synth.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "game/math.h"

namespace audio {
namespace {

constexpr float TWO_PI = 6.2831855f;

// x minus x truncated toward zero.
float frac(float x) { return x - std::trunc(x); }

// The fraction of a cycle count, reduced in double precision so a tone keeps
// its pitch however long the synth has been running.
float cycle(double cycles) { return static_cast<float>(cycles - std::floor(cycles)); }

// sin(2 pi * hz * t) with the phase reduced first.
float tone(double hz, double t) { return std::sin(TWO_PI * cycle(hz * t)); }

// A level from the control block that is not a number would poison every
// sample after it: treat it as silence in that layer.
float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

// The stereo drift, sin(0.7 * E), as cycles of 0.7 / (2 pi) per second.
constexpr double SPREAD_CYCLES_PER_SECOND = 0.7 / 6.283185307179586;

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

}  // namespace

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

Synth::Synth(std::shared_ptr<const Control> control, std::uint32_t channels, float rate)
    : control_(std::move(control)), channels_(channels == 0 ? 1 : channels),
      rate_(rate > 0.0f ? rate : 48000.0f) {}

double Synth::elapsed() const { return static_cast<double>(frames_) / static_cast<double>(rate_); }

float Synth::next_noise() {
    noise_ ^= noise_ << 13;
    noise_ ^= noise_ >> 17;
    noise_ ^= noise_ << 5;
    const float y = static_cast<float>(noise_) * 0x1p-32f * 2.0f - 1.0f;
    smoothed_noise_ = smoothed_noise_ + 0.14f * (y - smoothed_noise_);
    return y;
}

template <class Sample>
void Synth::render_samples(std::span<Sample> out, const Levels& levels) {
    // The snapshot for this whole buffer.
    const float c = finite_or_zero(levels.clock);
    const float k = finite_or_zero(levels.intensity);
    const float lift = finite_or_zero(levels.lift);
    const float f = finite_or_zero(levels.flash);
    const bool alarm_on = levels.health < 30;
    const bool holding = levels.holding;
    const float target = levels.active && !levels.muted ? 1.0f : 0.0f;
    const double rate = static_cast<double>(rate_);

    std::size_t i = 0;
    for (std::uint32_t n = 0; i < out.size(); ++n) {
        // E advances before it is used.
        frames_ += 1;
        const double e = static_cast<double>(frames_) / rate;

        // Faded all the way out and staying out: the output is exactly 0, but
        // the noise runs on so the sequence never depends on the pauses.
        if (gain_ == 0.0f && target == 0.0f) {
            next_noise();
            for (std::uint32_t ch = 0; ch < channels_ && i < out.size(); ++ch, ++i) {
                out[i] = convert<Sample>(0.0f);
            }
            continue;
        }

        // Pattern time: the game clock at the last update, run on in real time.
        const float g = c + static_cast<float>(n) / rate_;

        // A beat 1.6 times per second whose pitch falls as its envelope decays.
        const float p = frac(1.6f * g);
        const float e1 = std::exp(-18.0f * p);
        const float thump = e1 * std::sin(TWO_PI * (44.0f * p + 2.2f * (1.0f - e1)));
        const float e2 = std::exp(-45.0f * frac(6.4f * g));

        // Four notes, 1.25 s each.
        const float omega = BASS_LINE[game::to_count(0.8f * g) % 4];
        const float bass = 0.05f * std::sin(g * omega) + 0.018f * std::sin(g * 2.0f * omega);

        // The opening chirp; far from 1.4 s its envelope is exactly 0.
        const float t = 4.0f * (g - 1.4f);
        const float swell_env = std::exp(-(t * t));
        const float swell =
            swell_env == 0.0f ? 0.0f : swell_env * std::sin(TWO_PI * (85.0f * g + 90.0f * g * g));

        const float alarm =
            alarm_on ? 0.07f * tone(65.0, e) * std::exp(-24.0f * cycle(2.0 * e)) : 0.0f;
        const float mag = holding ? 0.045f * tone(87.0, e) + 0.02f * tone(174.0, e) : 0.0f;

        const float y = next_noise();
        const float fn = smoothed_noise_;

        const float impact = f == 0.0f ? 0.0f : (0.12f * tone(47.0, e) + 0.8f * fn) * f;
        const float rumble =
            lift == 0.0f ? 0.0f : lift * (0.14f * tone(38.0, e) + 0.06f * tone(57.0, e) + 0.1f * fn);
        const float sum = alarm + impact + 0.17f * swell +
                          k * (0.13f * thump + 0.018f * y * e2 + bass) + (0.025f * k + 0.015f) * fn +
                          rumble + mag;

        // A fade with a time constant of 500 frames.
        gain_ = gain_ + 0.002f * (target - gain_);

        const float x = channels_ == 1 ? 0.0f : std::sin(TWO_PI * cycle(SPREAD_CYCLES_PER_SECOND * e));
        for (std::uint32_t ch = 0; ch < channels_ && i < out.size(); ++ch, ++i) {
            const float factor = channels_ == 1 ? 1.0f : (ch % 2 == 0 ? 1.0f + 0.12f * x : 1.0f - 0.12f * x);
            out[i] = convert<Sample>(gain_ * std::tanh(sum * factor) * 0.7f);
        }
    }
}

void Synth::render(std::span<float> out, const Levels& levels) { render_samples(out, levels); }
void Synth::render(std::span<std::int16_t> out, const Levels& levels) { render_samples(out, levels); }
void Synth::render(std::span<std::uint16_t> out, const Levels& levels) { render_samples(out, levels); }

void Synth::operator()(std::span<float> out) { render(out, control_ ? control_->read() : Levels{}); }
void Synth::operator()(std::span<std::int16_t> out) {
    render(out, control_ ? control_->read() : Levels{});
}
void Synth::operator()(std::span<std::uint16_t> out) {
    render(out, control_ ? control_->read() : Levels{});
}

}  // namespace audio

#include "audio/synth_theme.h"

#include <cmath>

#include "audio/synth.h"

namespace audio {
namespace {

// The tune, A minor pentatonic, in hertz; 0 rests.
constexpr float TUNE[Theme::STEPS] = {440.0f, 0.0f,    659.25f, 587.33f, 0.0f,    523.25f, 440.0f, 0.0f,
                                      392.0f, 0.0f,    440.0f,  523.25f, 0.0f,    659.25f, 0.0f,   0.0f};
// A small bell: a rim's partials, a long ring and hardly any click.
constexpr Strike BELL{1.0f, {1.0f, 2.0f, 2.76f, 5.4f}, {1.0f, 0.35f, 0.2f, 0.08f}, 0.9f, 0.02f};
constexpr float BELL_LEVEL = 0.05f;
constexpr float DRONE_LEVEL = 0.06f;
// The bells sit this far left and right, in turn (equal power, as the events).
constexpr float BELL_LEFT = 0.86602540f;  // cos(pi/6)
constexpr float BELL_RIGHT = 0.5f;        // sin(pi/6)

}  // namespace

void Theme::add(float* left, float* right, std::uint32_t frames, float target, float rate, bool mono) {
    if (!sounding() && !(target > 0.0f)) {
        frame_ = 0;
        return;
    }
    const std::uint64_t step_frames = static_cast<std::uint64_t>(STEP_SECONDS * rate);
    const std::uint64_t note_frames = step_frames * STEPS_PER_NOTE;
    for (std::uint32_t j = 0; j < frames; ++j, ++frame_) {
        gain_ = gain_ + 0.0002f * (target - gain_);
        if (!(target > 0.0f) && gain_ < 1e-5f) gain_ = 0.0f;
        const std::uint64_t step = frame_ / step_frames;
        if (frame_ % step_frames == 0) {
            const float hz = TUNE[step % STEPS];
            if (hz > 0.0f) {
                bells_[next_bell_].strike(BELL, hz, 1.0f, 0.0f, rate);
                next_bell_ = (next_bell_ + 1) % static_cast<std::uint32_t>(bells_.size());
            }
        }
        const std::uint64_t in_note = frame_ % note_frames;
        if (in_note == 0) {
            // The drone walks the bass line's notes an octave up.
            const double w = static_cast<double>(BASS_LINE[(frame_ / note_frames) % 4]);
            const Phasor keep = drone_;
            drone_ = Phasor(2.0 * w / static_cast<double>(rate));
            drone_.c = keep.c;
            drone_.s = keep.s;
        }
        // Each note breathes in and out, so the change of note never clicks.
        const float breath = sin_cycles(0.5f * static_cast<float>(in_note) / static_cast<float>(note_frames));
        const float drone = DRONE_LEVEL * breath * breath *
                            (static_cast<float>(drone_.s) + 0.36f * static_cast<float>(2.0 * drone_.s * drone_.c));
        drone_.turn();

        const float white = white_noise(noise_);
        float l = drone;
        float r = drone;
        for (std::size_t b = 0; b < bells_.size(); ++b) {
            const float bell = BELL_LEVEL * bells_[b].next(white);
            const bool on_left = b % 2 == 0;
            l += bell * (on_left ? BELL_LEFT : BELL_RIGHT);
            r += bell * (on_left ? BELL_RIGHT : BELL_LEFT);
        }
        left[j] += gain_ * (mono ? 0.5f * (l + r) : l);
        if (!mono) right[j] += gain_ * r;
    }
}

}  // namespace audio

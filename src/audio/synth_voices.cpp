#include "audio/synth_voices.h"

#include <algorithm>
#include <cmath>

#include "audio/synth_math.h"

namespace audio {
namespace {

constexpr float SPEED_OF_SOUND = 343.0f;  // m/s: thunder comes later the further it falls
constexpr float FALLOFF_METRES = 25.0f;   // a sound this far away is at half its level

// The overall level of each sound: under the layers' own (a fight's mix runs
// at about -28 dBFS), each some 4 to 6 dB below it over its length; the
// stings, which play once the layers have faded, about as loud as they were.
constexpr float LEVEL[SOUND_KINDS] = {
    0.24f,  // cannon
    0.37f,  // thunder
    0.11f,  // throw
    0.14f,  // jump
    0.22f,  // land
    0.16f,  // catch
    0.22f,  // break
    0.13f,  // victory
    0.13f,  // defeat
    0.07f,  // incoming
    0.20f,  // stomp
    0.22f,  // shockwave
    0.08f,  // hot rails
    0.09f,  // mark
    0.10f,  // surge
    0.20f,  // slam
    0.06f,  // low health
    0.06f,  // overheat
};
constexpr float LENGTH[SOUND_KINDS] = {1.2f, 3.0f, 0.32f, 0.25f, 0.35f, 0.6f, 1.5f, 1.6f, 2.2f,
                                       0.6f, 1.3f, 1.0f, 0.9f, 0.5f, 1.2f, 1.4f, 0.45f, 0.7f};

float decay(float t, float seconds) { return exp_nonpositive(-t / seconds); }

// A note of a sting: a short rise, then a decay; silent before `start`.
float note(float t, float start, float hz, float seconds) {
    const float u = t - start;
    if (!(u >= 0.0f)) return 0.0f;
    const float rise = std::min(u / 0.006f, 1.0f);
    const float tone = sin_cycles(hz * u) + 0.3f * sin_cycles(2.0f * hz * u);
    return rise * decay(u, seconds) * tone;
}

}  // namespace

float Voices::length(Sound sound) { return LENGTH[static_cast<std::uint32_t>(sound) % SOUND_KINDS]; }

void Voices::start(const SoundEvent& event, float rate) {
    if (!(rate >= 1.0f)) return;
    // A free voice, or the one that started first.
    Voice* v = &voices_[0];
    for (Voice& candidate : voices_) {
        if (!candidate.live) {
            v = &candidate;
            break;
        }
        if (candidate.started < v->started) v = &candidate;
    }
    const float distance = std::isfinite(event.distance) ? std::max(event.distance, 0.0f) : 0.0f;
    const float pan = std::isfinite(event.pan) ? std::clamp(event.pan, -1.0f, 1.0f) : 0.0f;
    *v = Voice{};
    v->live = true;
    v->sound = event.sound;
    v->inv_rate = 1.0f / rate;
    v->frames = static_cast<std::uint32_t>(length(event.sound) * rate);
    const float travel = event.sound == Sound::Thunder ? std::min(distance / SPEED_OF_SOUND, 1.0f) : 0.0f;
    v->wait = static_cast<std::uint32_t>(travel * rate);
    v->gain = LEVEL[static_cast<std::uint32_t>(event.sound) % SOUND_KINDS] / (1.0f + distance / FALLOFF_METRES);
    // Equal power: a quarter turn from hard left to hard right.
    const float angle = 0.125f * (pan + 1.0f);  // cycles, 0 .. 1/4
    v->left = sin_cycles(angle + 0.25f);
    v->right = sin_cycles(angle);
    v->started = ++started_;
    v->noise = 2654435761u * v->started + 1u;
}

bool Voices::sounding() const {
    for (const Voice& v : voices_) {
        if (v.live) return true;
    }
    return false;
}

float Voices::sample(Voice& v) {
    const float t = static_cast<float>(v.age) * v.inv_rate;
    v.noise ^= v.noise << 13;
    v.noise ^= v.noise >> 17;
    v.noise ^= v.noise << 5;
    const float white = static_cast<float>(v.noise) * 0x1p-32f * 2.0f - 1.0f;
    switch (v.sound) {
        case Sound::Cannon: {
            // A sine falling from 90 to 40 Hz, and a burst of dark noise.
            v.phase = frac(v.phase + (40.0f + 50.0f * decay(t, 0.12f)) * v.inv_rate);
            v.low += 0.2f * (white - v.low);
            return 0.75f * sin_cycles(v.phase) * decay(t, 0.3f) + 1.2f * v.low * decay(t, 0.06f);
        }
        case Sound::Thunder: {
            // Low rolling noise with a soft onset and a long tail.
            v.low += 0.03f * (white - v.low);
            const float onset = 1.0f - decay(t, 0.04f);
            return 4.0f * v.low * onset * decay(t, 0.9f) + 0.25f * white * decay(t, 0.015f);
        }
        case Sound::Throw: {
            // Noise through a filter that opens and closes as it swells.
            const float u = std::min(t / 0.32f, 1.0f);
            const float swell = sin_cycles(0.5f * u);
            v.low += (0.04f + 0.4f * swell) * (white - v.low);
            return 2.0f * v.low * swell * swell;
        }
        case Sound::Jump:
        case Sound::Land: {
            // Steel plate under a boot: three inharmonic partials and a tick.
            const float k = v.sound == Sound::Jump ? 1.25f : 1.0f;
            const float ring = sin_cycles(310.0f * k * t) + 0.6f * sin_cycles(870.0f * k * t) +
                               0.4f * sin_cycles(1530.0f * k * t);
            return 0.5f * ring * decay(t, 0.05f) + 0.6f * white * decay(t, 0.008f);
        }
        case Sound::Catch:
            return (sin_cycles(620.0f * t) + 0.7f * sin_cycles(930.0f * t)) * decay(t, 0.12f);
        case Sound::Break: {
            // A falling growl, crumbling noise and a high snap of metal.
            v.phase = frac(v.phase + (55.0f + 30.0f * decay(t, 0.1f)) * v.inv_rate);
            v.low += 0.3f * (white - v.low);
            return 0.8f * sin_cycles(v.phase) * decay(t, 0.4f) + 1.1f * v.low * decay(t, 0.15f) +
                   0.3f * sin_cycles(1210.0f * t) * decay(t, 0.3f);
        }
        case Sound::Victory:
            // C, E, G rising, and the high C held.
            return note(t, 0.0f, 523.25f, 0.25f) + note(t, 0.14f, 659.25f, 0.25f) +
                   note(t, 0.28f, 783.99f, 0.25f) + note(t, 0.42f, 1046.5f, 0.5f);
        case Sound::Defeat:
            // G, F, E flat, C falling, slower.
            return note(t, 0.0f, 392.0f, 0.35f) + note(t, 0.22f, 349.23f, 0.35f) +
                   note(t, 0.44f, 311.13f, 0.35f) + note(t, 0.66f, 261.63f, 0.7f);
        case Sound::Incoming: {
            // A whistle falling from 1300 to 700 Hz as the shell closes in.
            v.phase = frac(v.phase + (700.0f + 600.0f * decay(t, 0.3f)) * v.inv_rate);
            return sin_cycles(v.phase) * std::min(t / 0.03f, 1.0f) * decay(t, 0.35f);
        }
        case Sound::Stomp: {
            // A low groan rising from 32 to 48 Hz under grinding noise.
            v.phase = frac(v.phase + (32.0f + 16.0f * std::min(t / 1.2f, 1.0f)) * v.inv_rate);
            v.low += 0.05f * (white - v.low);
            const float swell = std::min(t / 0.4f, 1.0f);
            return swell * (0.8f * sin_cycles(v.phase) + 1.5f * v.low) * decay(t, 0.9f);
        }
        case Sound::Shockwave: {
            // A deep sweep of noise through a closing filter.
            v.low += (0.02f + 0.25f * decay(t, 0.2f)) * (white - v.low);
            return 2.5f * v.low * (1.0f - decay(t, 0.02f)) * decay(t, 0.35f);
        }
        case Sound::HotRails: {
            // Sizzling noise over the rails' 120 Hz hum.
            v.low += 0.5f * (white - v.low);
            const float swell = std::min(t / 0.15f, 1.0f);
            return swell * (0.5f * (white - v.low) + 0.5f * sin_cycles(120.0f * t)) * decay(t, 0.5f);
        }
        case Sound::Mark: {
            // Crackles: noise gated by a fast flicker.
            const float flicker = sin_cycles(37.0f * t) > 0.3f ? 1.0f : 0.2f;
            return white * flicker * decay(t, 0.18f);
        }
        case Sound::Surge: {
            // A tone rising an octave from 110 Hz with its fifth.
            v.phase = frac(v.phase + (110.0f + 110.0f * std::min(t / 1.2f, 1.0f)) * v.inv_rate);
            const float swell = std::min(t / 0.5f, 1.0f);
            return swell * (sin_cycles(v.phase) + 0.4f * sin_cycles(1.5f * v.phase)) * decay(t, 0.8f);
        }
        case Sound::Slam: {
            // A long falling boom, like the cannon's but deeper.
            v.phase = frac(v.phase + (30.0f + 40.0f * decay(t, 0.3f)) * v.inv_rate);
            v.low += 0.1f * (white - v.low);
            return 0.8f * sin_cycles(v.phase) * decay(t, 0.5f) + 1.0f * v.low * decay(t, 0.1f);
        }
        case Sound::LowHealth: {
            // Two short beeps at 880 Hz, each a smooth arch.
            const float b = t < 0.2f ? t : t - 0.2f;
            const float arch = b < 0.09f ? sin_cycles(0.5f * b / 0.09f) : 0.0f;
            return sin_cycles(880.0f * t) * arch;
        }
        case Sound::Overheat: {
            // A hiss that swells and dies.
            v.low += 0.6f * (white - v.low);
            const float u = std::min(t / 0.7f, 1.0f);
            return 0.8f * (white - 0.5f * v.low) * sin_cycles(0.5f * u);
        }
    }
    return 0.0f;
}

void Voices::add(float* left, float* right, std::uint32_t frames, bool mono) {
    for (Voice& v : voices_) {
        if (!v.live) continue;
        for (std::uint32_t j = 0; j < frames; ++j) {
            if (v.wait > 0) {
                --v.wait;
                continue;
            }
            if (v.age >= v.frames) {
                v.live = false;
                break;
            }
            // The last 50 ms fade out, so no sound ends on a step.
            const float tail = std::min(static_cast<float>(v.frames - v.age) * v.inv_rate * 20.0f, 1.0f);
            const float s = v.gain * tail * sample(v);
            ++v.age;
            if (mono) {
                left[j] += s;
            } else {
                left[j] += v.left * s;
                right[j] += v.right * s;
            }
        }
    }
}

}  // namespace audio

#include "audio/synth_voices.h"

#include <algorithm>
#include <cmath>

#include "audio/synth_math.h"

namespace audio {
namespace {

constexpr float SPEED_OF_SOUND = 343.0f;  // m/s: thunder comes later the further it falls
constexpr float FALLOFF_METRES = 25.0f;   // a sound this far away is at half its level

// The diffuser's allpasses: two a side, of different lengths on each but
// the same in sum, so the lows (whose phase follows the sum) stay together
// in the middle and only the highs spread.
constexpr float DIFFUSE_LEFT[2] = {0.0011f, 0.0029f};  // s
constexpr float DIFFUSE_RIGHT[2] = {0.0017f, 0.0023f};
constexpr float DIFFUSE_GAIN = 0.5f;

// The overall level of each sound: under the layers' own, each some 4 to 6
// dB below them over its length; the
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
    0.20f,  // impact
    0.22f,  // hurt
    0.05f,  // card: move
    0.05f,  // card: change
    0.06f,  // card: confirm
    0.04f,  // card: a key typed
};
constexpr float LENGTH[SOUND_KINDS] = {1.2f, 3.0f, 0.4f,  0.25f, 0.35f, 0.9f, 1.8f,  1.6f,  2.2f, 0.6f,  1.3f, 1.0f,
                                       0.9f, 0.5f, 1.2f, 1.4f,  0.45f, 0.7f, 1.6f, 0.7f, 0.15f, 0.15f, 0.5f, 0.08f};

// The struck metal of each sound that has it. The partials of a thick plate,
// a bell-like rim, a bar and a small tine.
constexpr Strike IMPACT_STRIKE{150.0f, {1.0f, 2.32f, 4.25f, 6.63f}, {1.0f, 0.7f, 0.45f, 0.3f}, 0.7f, 0.8f};
constexpr Strike HURT_STRIKE{95.0f, {1.0f, 1.73f, 2.9f, 4.1f}, {1.0f, 0.5f, 0.3f, 0.15f}, 0.22f, 1.2f};
constexpr Strike CATCH_STRIKE{620.0f, {1.0f, 1.5f, 2.76f, 4.2f}, {1.0f, 0.7f, 0.35f, 0.2f}, 0.3f, 0.5f};
constexpr Strike THROW_STRIKE{1180.0f, {1.0f, 2.76f, 5.4f, 8.93f}, {0.6f, 0.25f, 0.1f, 0.05f}, 0.09f, 0.3f};
constexpr Strike BREAK_STRIKE{210.0f, {1.0f, 2.13f, 3.6f, 5.9f}, {0.6f, 0.5f, 0.35f, 0.25f}, 1.0f, 0.6f};
constexpr Strike MOVE_STRIKE{1760.0f, {1.0f, 2.76f, 5.4f, 8.93f}, {1.0f, 0.3f, 0.1f, 0.0f}, 0.035f, 0.1f};
constexpr Strike CHANGE_STRIKE{2093.0f, {1.0f, 2.76f, 5.4f, 8.93f}, {1.0f, 0.35f, 0.12f, 0.0f}, 0.045f, 0.1f};
// A typed letter is a key's dry click: mostly the blow, barely ringing.
constexpr Strike TYPE_STRIKE{2637.0f, {1.0f, 2.76f, 5.4f, 8.93f}, {0.6f, 0.2f, 0.05f, 0.0f}, 0.012f, 0.5f};
// A confirmation is two small bells, the second a fifth above, 70 ms later.
constexpr Strike CONFIRM_STRIKE{1046.5f, {1.0f, 2.0f, 3.0f, 4.2f}, {1.0f, 0.3f, 0.12f, 0.05f}, 0.14f, 0.05f};
constexpr float CONFIRM_SECOND = 0.07f;  // s
constexpr float FIFTH = 1.4983071f;

const Strike* strike_of(Sound sound) {
    switch (sound) {
        case Sound::Impact: return &IMPACT_STRIKE;
        case Sound::Hurt: return &HURT_STRIKE;
        case Sound::Catch: return &CATCH_STRIKE;
        case Sound::Throw: return &THROW_STRIKE;
        case Sound::Break: return &BREAK_STRIKE;
        case Sound::UiMove: return &MOVE_STRIKE;
        case Sound::UiChange: return &CHANGE_STRIKE;
        case Sound::UiConfirm: return &CONFIRM_STRIKE;
        case Sound::UiType: return &TYPE_STRIKE;
        default: return nullptr;
    }
}

// How far a strike may stray from its table, each way: the same hit twice
// never rings the same, yet stays the same kind of metal. The cards' ticks
// vary least, so a menu sounds steady.
float strike_spread(Sound sound) {
    const bool card = sound == Sound::UiMove || sound == Sound::UiChange || sound == Sound::UiConfirm ||
                      sound == Sound::UiType;
    return card ? 0.01f : 0.06f;
}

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

void Diffuser::set_rate(float rate) {
    auto frames = [&](float seconds) {
        const float f = std::round(seconds * rate);
        return static_cast<std::uint32_t>(std::clamp(f, 1.0f, static_cast<float>(LINE - 1)));
    };
    for (std::size_t i = 0; i < 2; ++i) {
        left_[i].delay = frames(DIFFUSE_LEFT[i]);
        right_[i].delay = frames(DIFFUSE_RIGHT[i]);
    }
}

float Diffuser::Allpass::operator()(float x, std::uint32_t at) {
    const float delayed = line[(at + LINE - delay) % LINE];
    const float w = x + DIFFUSE_GAIN * delayed;
    line[at] = w;
    return delayed - DIFFUSE_GAIN * w;
}

void Diffuser::run(float* left, float* right, std::uint32_t frames, bool mono) {
    if (mono) return;
    for (std::uint32_t j = 0; j < frames; ++j) {
        const float in = left[j] * left[j] + right[j] * right[j];
        left[j] = left_[1](left_[0](left[j], at_), at_);
        right[j] = right_[1](right_[0](right[j], at_), at_);
        at_ = (at_ + 1) % LINE;
        energy_ += 0.002f * (in + left[j] * left[j] + right[j] * right[j] - energy_);
    }
    if (energy_ < 1e-14f && energy_ != 0.0f) {
        // Let the tail go to exact silence.
        for (Allpass& a : left_) a.line.fill(0.0f);
        for (Allpass& a : right_) a.line.fill(0.0f);
        energy_ = 0.0f;
    }
}

void Ring::strike(const Strike& s, float pitch, float length, float balance, float rate) {
    constexpr double TURN = 6.283185307179586;
    for (std::size_t i = 0; i < partial_.size(); ++i) {
        const float hz = s.hz * s.ratio[i] * pitch;
        // Partials above the output's range are left silent.
        const bool heard = hz < 0.45f * rate;
        partial_[i] = Phasor(TURN * static_cast<double>(hz) / static_cast<double>(rate));
        const float tilt = 1.0f + balance * 0.25f * (static_cast<float>(i) - 1.5f);
        env_[i] = heard ? s.level[i] * tilt : 0.0f;
        // Higher partials die sooner: the ring falls with the partial's ratio.
        const float seconds = s.ring * length / std::sqrt(s.ratio[i]);
        fall_[i] = exp_nonpositive(-1.0f / (seconds * rate));
    }
    click_ = s.click;
    click_fall_ = exp_nonpositive(-1.0f / (0.003f * rate));
    rise_ = 0.0f;
    rise_step_ = 1.0f / (0.0008f * rate);
}

float Ring::next(float white) {
    rise_ = std::min(rise_ + rise_step_, 1.0f);
    float sum = click_ * white;
    click_ *= click_fall_;
    for (std::size_t i = 0; i < partial_.size(); ++i) {
        sum += env_[i] * static_cast<float>(partial_[i].s);
        partial_[i].turn();
        env_[i] *= fall_[i];
    }
    return rise_ * sum;
}

float Voices::vary(float spread) {
    return 1.0f + spread * white_noise(variation_);
}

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
    if (const Strike* s = strike_of(event.sound)) {
        // Drawn in this order, one per line.
        const float spread = strike_spread(event.sound);
        const float pitch = vary(spread);
        const float ring = vary(2.5f * spread);
        const float balance = vary(1.0f) - 1.0f;
        v->ring.strike(*s, pitch, ring, balance, rate);
    }
}

bool Voices::sounding() const {
    for (const Voice& v : voices_) {
        if (v.live) return true;
    }
    return false;
}

float Voices::sample(Voice& v) {
    const float t = static_cast<float>(v.age) * v.inv_rate;
    const float white = white_noise(v.noise);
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
            // The magnet lets go with a ting, then noise through a filter
            // that opens and closes as it swells.
            const float u = std::min(t / 0.32f, 1.0f);
            const float swell = sin_cycles(0.5f * u);
            v.low += (0.04f + 0.4f * swell) * (white - v.low);
            return 2.0f * v.low * swell * swell + 0.5f * v.ring.next(white);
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
            // The shell slams onto the magnet: a clang.
            return 0.8f * v.ring.next(white);
        case Sound::Break: {
            // A falling growl, crumbling noise and the torn metal ringing.
            v.phase = frac(v.phase + (55.0f + 30.0f * decay(t, 0.1f)) * v.inv_rate);
            v.low += 0.3f * (white - v.low);
            return 0.8f * sin_cycles(v.phase) * decay(t, 0.4f) + 1.1f * v.low * decay(t, 0.15f) +
                   0.5f * v.ring.next(white);
        }
        case Sound::Impact: {
            // A heavy clang over a short thud of the giant's bulk.
            v.phase = frac(v.phase + (60.0f + 40.0f * decay(t, 0.04f)) * v.inv_rate);
            return 0.8f * v.ring.next(white) + 0.7f * sin_cycles(v.phase) * decay(t, 0.12f);
        }
        case Sound::Hurt: {
            // A dull knock: the hull's ring through dark noise.
            v.low += 0.15f * (white - v.low);
            return 0.8f * v.ring.next(v.low * 3.0f) + 0.6f * v.low * decay(t, 0.08f);
        }
        case Sound::UiMove:
        case Sound::UiChange:
        case Sound::UiType: return v.ring.next(white);
        case Sound::UiConfirm: {
            // The second bell, a fifth above, starts 70 ms after the first.
            return v.ring.next(white) + 0.6f * note(t, CONFIRM_SECOND, CONFIRM_STRIKE.hz * FIFTH, 0.12f);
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

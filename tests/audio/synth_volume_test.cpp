#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "audio/synth.h"
#include "synth_fixture.h"

// Named: the unity build compiles this file together with others that have helpers of the same names.
namespace synth_volume_test {

using audio::Levels;
using audio::Synth;
using synth_fixture::tone_amplitude;

constexpr float RATE = 48000.0f;

Levels holding_levels() {
    Levels levels = synth_fixture::fight_levels();
    levels.holding = true;  // the 87 Hz magnet hum, an effect
    return levels;
}

std::vector<float> render(Synth& synth, std::size_t frames, const Levels& levels) {
    std::vector<float> out(frames);
    synth.render(std::span<float>(out), levels);
    return out;
}

// The second of sound after a one-second settle at `levels`.
std::vector<float> settled(const Levels& levels) {
    Synth synth(nullptr, 1, RATE);
    render(synth, 48000, levels);
    return render(synth, 48000, levels);
}

TEST(SynthVolume, MusicAndEffectsEachLeaveTheOtherAlone) {
    const Levels full = holding_levels();
    Levels no_effects = full;
    no_effects.effects = 0.0f;
    Levels no_music = full;
    no_music.music = 0.0f;

    const double hum = tone_amplitude(settled(full), 87.0, RATE);
    ASSERT_GT(hum, 0.01);
    EXPECT_LT(tone_amplitude(settled(no_effects), 87.0, RATE), 0.01 * hum);
    EXPECT_NEAR(tone_amplitude(settled(no_music), 87.0, RATE), hum, 0.1 * hum);

    // The bass line's 55 Hz note goes with the music and stays with the effects.
    Levels bass = full;
    bass.clock = 0.2f;  // the first note, about 55 Hz
    bass.holding = false;
    Levels bass_no_effects = bass;
    bass_no_effects.effects = 0.0f;
    Levels bass_no_music = bass;
    bass_no_music.music = 0.0f;
    Synth a(nullptr, 1, RATE), b(nullptr, 1, RATE), c(nullptr, 1, RATE);
    render(a, 24000, bass);
    render(b, 24000, bass_no_effects);
    render(c, 24000, bass_no_music);
    bass.clock = bass_no_effects.clock = bass_no_music.clock = 0.7f;
    const double note = tone_amplitude(render(a, 24000, bass), 55.0, RATE);
    EXPECT_NEAR(tone_amplitude(render(b, 24000, bass_no_effects), 55.0, RATE), note, 0.1 * note);
    EXPECT_LT(tone_amplitude(render(c, 24000, bass_no_music), 55.0, RATE), 0.2 * note);
}

TEST(SynthVolume, VolumeChangesGlideInsteadOfJumping) {
    Synth synth(nullptr, 1, RATE);
    Levels levels = holding_levels();
    render(synth, 48000, levels);
    ASSERT_NEAR(synth.gain(), 1.0f, 1e-4f);
    ASSERT_EQ(synth.music_gain(), 1.0f);

    const float g0 = synth.gain();
    levels.master = 0.2f;
    levels.music = 0.0f;
    levels.effects = 0.5f;
    render(synth, 1, levels);
    // One frame later each gain has moved by a five-hundredth of the way.
    EXPECT_NEAR(synth.gain(), g0 + 0.002f * (0.2f - g0), 1e-6f);
    EXPECT_NEAR(synth.music_gain(), 1.0f - 0.002f, 1e-6f);
    EXPECT_NEAR(synth.effects_gain(), 1.0f - 0.001f, 1e-6f);

    // No sample-to-sample step in the change is larger than the sound's own.
    std::vector<float> before = render(synth, 4800, holding_levels());
    auto largest_step = [](const std::vector<float>& x) {
        float m = 0.0f;
        for (std::size_t i = 1; i < x.size(); ++i) m = std::max(m, std::fabs(x[i] - x[i - 1]));
        return m;
    };
    std::vector<float> change = render(synth, 4800, levels);
    EXPECT_LE(largest_step(change), largest_step(before) * 1.05f);

    render(synth, 48000, levels);
    EXPECT_NEAR(synth.gain(), 0.2f, 1e-3f);
    EXPECT_NEAR(synth.music_gain(), 0.0f, 1e-3f);
    EXPECT_NEAR(synth.effects_gain(), 0.5f, 1e-3f);
}

TEST(SynthVolume, OutOfRangeOrNotANumberVolumesAreClampedOrSilent) {
    Levels odd = holding_levels();
    odd.music = 7.0f;
    odd.effects = std::nanf("");
    Synth synth(nullptr, 1, RATE);
    for (float v : render(synth, 48000, odd)) ASSERT_TRUE(std::isfinite(v));
    EXPECT_EQ(synth.music_gain(), 1.0f);
    EXPECT_LT(synth.effects_gain(), 1e-3f);

    Levels silent = holding_levels();
    silent.master = -3.0f;
    Synth quiet(nullptr, 1, RATE);
    for (float v : render(quiet, 48000, silent)) ASSERT_EQ(v, 0.0f);
}

}  // namespace synth_volume_test

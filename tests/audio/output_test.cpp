#include "audio/output.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include <SDL.h>
#include <gtest/gtest.h>

#include "game/game.h"

namespace {

// Chooses SDL's audio driver for one test and restores the environment after.
class AudioDriver : public ::testing::Test {
protected:
    void use(const char* driver) { setenv("SDL_AUDIODRIVER", driver, 1); }
    void SetUp() override {
        if (const char* old = std::getenv("SDL_AUDIODRIVER")) saved_ = old;
    }
    void TearDown() override {
        if (saved_) {
            setenv("SDL_AUDIODRIVER", saved_->c_str(), 1);
        } else {
            unsetenv("SDL_AUDIODRIVER");
        }
    }

private:
    std::optional<std::string> saved_;
};

TEST_F(AudioDriver, OpensTheDeviceAndFollowsTheGame) {
    use("dummy");
    auto created = audio::Audio::create();
    ASSERT_TRUE(std::holds_alternative<audio::Audio>(created)) << std::get<std::string>(created);
    audio::Audio sound = std::move(std::get<audio::Audio>(created));
    EXPECT_GT(sound.rate(), 0);
    EXPECT_GT(sound.channels(), 0);
    EXPECT_EQ(sound.buffer(), audio::buffer_frames(sound.rate()));
    EXPECT_TRUE(sound.format_name() == "F32LSB" || sound.format_name() == "S16LSB" ||
                sound.format_name() == "U16LSB" || sound.format_name() == "F32MSB" ||
                sound.format_name() == "S16MSB" || sound.format_name() == "U16MSB");

    // Before the first update the block is all zero: silent.
    EXPECT_EQ(sound.control().read(), audio::Levels{});

    game::Game g;
    g.run.phase = game::Phase::Fight;
    g.run.clock = 3.0f;
    g.player.health = 29.9f;
    sound.update(g, false);
    EXPECT_EQ(sound.control().read(), audio::levels_for(g, false));
    sound.update(g, true);  // focus lost
    EXPECT_FALSE(sound.control().read().active);

    // The mute survives updates and moves; pressing M twice restores the sound.
    sound.toggle_mute();
    sound.update(g, false);
    audio::Audio moved = std::move(sound);
    EXPECT_TRUE(moved.control().read().muted);
    moved.toggle_mute();
    EXPECT_FALSE(moved.control().read().muted);
}

TEST_F(AudioDriver, OpensAgainAfterClosing) {
    use("dummy");
    for (int i = 0; i < 2; ++i) {
        auto created = audio::Audio::create();
        ASSERT_TRUE(std::holds_alternative<audio::Audio>(created)) << std::get<std::string>(created);
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);  // every reference was given back
}

TEST_F(AudioDriver, NoUsableDeviceIsAnErrorNotACrash) {
    use("no-such-driver");
    auto created = audio::Audio::create();
    ASSERT_TRUE(std::holds_alternative<std::string>(created));
    EXPECT_FALSE(std::get<std::string>(created).empty());
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

// About 10 ms whatever the rate, in a power of two SDL accepts everywhere.
TEST(AudioBuffer, AboutTenMillisecondsAtEveryRate) {
    const struct {
        int rate;
        int frames;
    } cases[] = {
        {48000, 512}, {44100, 512}, {96000, 1024}, {88200, 1024}, {192000, 2048},
        {32000, 256}, {22050, 256}, {16000, 128}, {8000, 64}, {1000, 64}, {0, 512}, {-1, 512},
        {10'000'000, 8192},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(audio::buffer_frames(c.rate), c.frames) << c.rate;
        if (c.rate >= 8000 && c.rate <= 192000) {
            const double ms = 1000.0 * c.frames / c.rate;
            EXPECT_GE(ms, 7.0) << c.rate;
            EXPECT_LE(ms, 14.0) << c.rate;
        }
    }
}

// Opening ALSA without a sound card makes the library print its own lines;
// only ours may remain. Where a card exists it simply opens.
TEST_F(AudioDriver, AlsaPrintsNothingOfItsOwn) {
    use("alsa");
    testing::internal::CaptureStderr();
    {
        auto created = audio::Audio::create();
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("ALSA lib"), std::string::npos) << said;
    audio::quiet_alsa();  // a second call is harmless
}

}  // namespace

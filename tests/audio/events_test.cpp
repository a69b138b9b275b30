// The fight's sound events: found by comparing frames, carried through the
// control block, and heard from the synthesiser under the layers.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/control.h"
#include "audio/control_events.h"
#include "audio/synth.h"
#include "game/game.h"

namespace {

using audio::Sound;
using audio::SoundEvent;

constexpr float RATE = 48000.0f;

// Without begin() the game would still be on the title, where changes give no sound.
game::Game fight(std::size_t level) {
    game::Game g = game::Game::for_level(level);
    g.begin();
    return g;
}

// Copies the frame's events into a vector that can be counted and indexed. The call also makes `g`
// the state the next one is compared with, so some tests call it and drop the result.
std::vector<SoundEvent> heard(audio::SoundWatch& watch, const game::Game& g, bool paused = false) {
    const audio::FrameEvents events = watch.listen(g, paused);
    return {events.begin(), events.end()};
}

// Each change between two frames gives its one sound, panned by where it
// happens: the player at (0, 0, 18) looks toward -Z, so +X is on the right.
TEST(SoundEvents, EachChangeBetweenFramesGivesItsSound) {
    struct Case {
        std::string what;
        std::size_t level;
        std::function<void(game::Game&)> change;
        Sound sound;
        float pan_sign;  // 0: centred
    };
    const Case cases[] = {
        {"a shot on the right", 0, [](game::Game& g) { g.objects.bolts.push_back({{10.0f, 6.0f, 18.0f}, {}}); },
         Sound::Cannon, 1.0f},
        {"a shot on the left", 0, [](game::Game& g) { g.objects.bolts.push_back({{-10.0f, 6.0f, 18.0f}, {}}); },
         Sound::Cannon, -1.0f},
        {"lightning comes down", 2,
         [](game::Game& g) { g.objects.strikes.push_back({{-30.0f, 0.0f, 18.0f}, game::STRIKE_DELAY + 0.005f, true}); },
         Sound::Thunder, -1.0f},
        {"pursuit debris lands in the harbour", 3,
         [](game::Game& g) { g.objects.strikes.push_back({{5.0f, 0.0f, 18.0f}, game::STRIKE_DELAY + 0.005f, true}); },
         Sound::Break, 1.0f},
        {"a throw", 0, [](game::Game& g) { g.score.throws += 1; }, Sound::Throw, 0.0f},
        {"a catch", 0, [](game::Game& g) { g.score.catches += 1; }, Sound::Catch, 0.0f},
        {"the leg breaks", 0, [](game::Game& g) { g.giant.hp[0] = 0.0f; }, Sound::Break, 0.0f},
        {"the gravity node breaks", 3, [](game::Game& g) { g.giant.hp[game::GRAVITY_NODE] = 0.0f; }, Sound::Break, 0.0f},
        {"a jump", 0, [](game::Game& g) { g.player.vertical_speed = 8.7f; }, Sound::Jump, 0.0f},
        {"a hit on the cannon", 0,
         [](game::Game& g) {
             // The hit count and the cannon's health change together, yet one Impact is expected;
             // the size check below fails if each gave its own sound.
             g.score.hits += 1;
             g.giant.hp[game::CANNON_NODE] -= 10.0f;
         },
         Sound::Impact, 0.0f},
        {"the player is hit", 0, [](game::Game& g) { g.score.damage_taken += 12.0f; }, Sound::Hurt, 0.0f},
        {"victory", 0, [](game::Game& g) { g.run.phase = game::Phase::Won; }, Sound::Victory, 0.0f},
        {"defeat", 0, [](game::Game& g) { g.run.phase = game::Phase::Lost; }, Sound::Defeat, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        audio::SoundWatch watch;
        game::Game g = fight(c.level);
        g.player.pos = {0.0f, 0.0f, 18.0f};
        g.player.facing = {0.0f, 0.0f, -1.0f};
        EXPECT_TRUE(heard(watch, g).empty()) << "the first frame has nothing to compare with";
        EXPECT_TRUE(heard(watch, g).empty()) << "nothing changed";
        // The clock has to move along with the change. The strikes in the table are 0.005 s past
        // STRIKE_DELAY, less than this 0.016 s step, so they came down within the frame.
        g.run.clock += 0.016f;
        c.change(g);
        const std::vector<SoundEvent> events = heard(watch, g);
        // Stops the case on a wrong count, since the checks below index events[0].
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].sound, c.sound);
        if (c.pan_sign == 0.0f) {
            // A loose check: it rules out a sound pushed fully to one side, not one slightly off
            // centre.
            EXPECT_LT(std::fabs(events[0].pan), 0.99f);
        } else {
            // Multiplying by the sign lets one check serve both sides: a pan of -0.95 on the left
            // becomes 0.95.
            EXPECT_GT(events[0].pan * c.pan_sign, 0.9f);
        }
        EXPECT_TRUE(std::isfinite(events[0].distance));
        // The same state once more: a bolt still in flight or a phase still won must not sound
        // again.
        EXPECT_TRUE(heard(watch, g).empty()) << "heard once";
    }
}

// One frame holds both a landing and a strike, which fixes their order: thunder first. The same
// watch then goes on through frames that look similar but must stay silent.
TEST(SoundEvents, LandingFollowsAFallAndTheStrikesDistanceIsKept) {
    audio::SoundWatch watch;
    game::Game g = fight(2);  // the citadel, where lightning falls
    ASSERT_TRUE(g.info().lightning);
    // In the air and falling in the first frame, so that standing at y = 0 without speed in the
    // next one reads as a landing.
    g.player.pos = {0.0f, 1.0f, 18.0f};
    g.player.vertical_speed = -6.0f;
    // Gives the watch its frame to compare with; the events are not needed.
    heard(watch, g);
    g.run.clock += 0.016f;
    g.player.pos.y = 0.0f;
    g.player.vertical_speed = 0.0f;
    g.objects.strikes.push_back({{0.0f, 0.0f, -50.0f}, game::STRIKE_DELAY + 0.001f, true});
    const std::vector<SoundEvent> events = heard(watch, g);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].sound, Sound::Thunder);
    // From z = 18 to z = -50 is 68, and 1.7 is the vertical part, together 68.02. Leaving the
    // height out would give 68.00, outside the tolerance.
    EXPECT_NEAR(events[0].distance, std::hypot(68.0f, 1.7f), 0.01f);
    EXPECT_EQ(events[1].sound, Sound::Land);
    // A strike that came down in an earlier frame is not heard again.
    g.run.clock += 0.016f;
    // Aged by the same step as the clock: now 0.017 s past the delay, so it was already down when
    // this 0.016 s frame began.
    g.objects.strikes.back().age += 0.016f;
    EXPECT_TRUE(heard(watch, g).empty());
    // Riding the harbour up builds speed without a jump.
    g.objects.strikes.clear();
    g.run.clock += 0.016f;
    g.player.vertical_speed = 3.0f;
    // The change from 0 to 3 is not under test, so what it gives is ignored.
    heard(watch, g);
    g.run.clock += 0.016f;
    // The speed was already upward in the frame before, so growing from 3 to 6 must not count as a
    // take-off.
    g.player.vertical_speed = 6.0f;
    EXPECT_TRUE(heard(watch, g).empty());
}

// A restart, a new level, a pause or the title screen give no sound.
TEST(SoundEvents, RestartsPausesAndNewLevelsAreSilent) {
    audio::SoundWatch watch;
    game::Game g = fight(0);
    // Late enough that the fresh game below, with its clock at 0, runs backwards against it.
    g.run.clock = 30.0f;
    heard(watch, g);
    game::Game restarted = fight(0);  // clock back to 0, every counter reset
    restarted.score.throws = 0;
    EXPECT_TRUE(heard(watch, restarted).empty());
    game::Game next = fight(1);
    // Later than the clock last heard, so the change of level, and not time going back, has to
    // silence the new bolt.
    next.run.clock = 31.0f;
    next.objects.bolts.push_back({});
    EXPECT_TRUE(heard(watch, next).empty()) << "a new level starts the comparison afresh";
    next.run.clock += 0.016f;
    next.score.throws += 1;
    // The clock has moved and a throw was added, so the pause is all that can keep this frame
    // quiet.
    EXPECT_TRUE(heard(watch, next, true).empty()) << "paused";
    // Back to the title from a lost run: no defeat sting twice, no sting at all.
    game::Game title = game::Game::for_level(1);
    EXPECT_TRUE(heard(watch, title).empty());
}

TEST(ControlBlock, EventsArriveOnceInOrderAndAFullRingKeepsTheNewest) {
    audio::Control control;
    // The reader's place among the posted events. take() has to move it forward, or the call after
    // the first two events would hand them over again.
    std::uint32_t seen = 0;
    std::vector<SoundEvent> got;
    auto take = [&] {
        // Emptied first, so `got` holds what this one call delivered.
        got.clear();
        control.take(seen, [&](const SoundEvent& e) { got.push_back(e); });
    };
    take();
    EXPECT_TRUE(got.empty());
    control.post({Sound::Cannon, 0.5f, 12.0f});
    control.post({Sound::Land, 0.0f, 0.0f});
    take();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (SoundEvent{Sound::Cannon, 0.5f, 12.0f}));
    EXPECT_EQ(got[1].sound, Sound::Land);
    take();
    EXPECT_TRUE(got.empty()) << "each event once";
    // More events than the ring has slots, with nobody reading; the distance carries the event's
    // number.
    for (int i = 0; i < 40; ++i) control.post({Sound::Throw, 0.0f, static_cast<float>(i)});
    take();
    ASSERT_EQ(got.size(), audio::Control::EVENT_SLOTS);
    // The oldest survivor: with 16 slots, for example, numbers 24 to 39 would remain.
    EXPECT_EQ(got.front().distance, 40.0f - static_cast<float>(audio::Control::EVENT_SLOTS));
    EXPECT_EQ(got.back().distance, 39.0f);
}

// With `active` false the layers are silent, so whatever is heard comes from an event.
audio::Levels fight_levels(bool active) {
    audio::Levels levels;
    levels.clock = 10.0f;
    levels.intensity = 0.9f;
    levels.health = 100;
    levels.active = active;
    return levels;
}

// Renders one interleaved buffer with levels passed in directly, so the synth needs no control
// block. The synth keeps its state, and a second call carries on the same stream.
std::vector<float> play(audio::Synth& synth, const audio::Levels& levels, std::size_t frames) {
    std::vector<float> out(frames * synth.channels());
    synth.render(std::span<float>(out), levels);
    return out;
}

// `from` and `to` count frames, `step` is the number of channels and `ch` picks one: from 100 with
// step 2 and ch 1 starts at x[201]. The range is cut at the buffer's end, and an empty one gives 0
// instead of dividing by zero.
double rms(const std::vector<float>& x, std::size_t from, std::size_t to, std::size_t step, std::size_t ch) {
    double s = 0.0;
    std::size_t n = 0;
    for (std::size_t i = from * step + ch; i < to * step && i < x.size(); i += step, ++n) s += double(x[i]) * double(x[i]);
    return n ? std::sqrt(s / static_cast<double>(n)) : 0.0;
}

// The stings play after the fight has ended (the layers are silent then),
// a mute silences them, and a sound on the right is louder on the right.
TEST(EventSounds, StingsAfterTheFightMutedSilenceAndPanning) {
    for (Sound sound : {Sound::Victory, Sound::Defeat}) {
        audio::Synth synth(nullptr, 2, RATE);
        synth.hear({sound, 0.0f, 0.0f});
        const std::vector<float> out = play(synth, fight_levels(false), 48000);
        EXPECT_GT(rms(out, 0, 24000, 2, 0), 0.02);
        audio::Synth muted(nullptr, 2, RATE);
        muted.hear({sound, 0.0f, 0.0f});
        audio::Levels quiet = fight_levels(false);
        quiet.muted = true;
        // Exact zero from the first sample on, so a mute that faded the sting out would fail.
        for (float v : play(muted, quiet, 48000)) ASSERT_EQ(v, 0.0f);
        // Once it is over, the stream is exactly silent again.
        const std::vector<float> after = play(synth, fight_levels(false), 144000);
        // One second was rendered earlier and two more are skipped here, so the sting has three
        // seconds to end. The factor 2 turns frames into interleaved positions.
        for (std::size_t i = 96000 * 2; i < after.size(); ++i) ASSERT_EQ(after[i], 0.0f);
    }
    audio::Synth synth(nullptr, 2, RATE);
    synth.hear({Sound::Cannon, 0.9f, 10.0f});
    const std::vector<float> out = play(synth, fight_levels(false), 24000);
    // Channel 1 is the right one: at a pan of 0.9 it must carry over four times the left's level.
    EXPECT_GT(rms(out, 0, 12000, 2, 1), 4.0 * rms(out, 0, 12000, 2, 0));
}

// Thunder arrives as late as sound takes to cover the distance.
TEST(EventSounds, ThunderIsDelayedByItsDistance) {
    audio::Synth synth(nullptr, 1, RATE);
    synth.hear({Sound::Thunder, 0.0f, 171.5f});  // half a second away
    const std::vector<float> out = play(synth, fight_levels(false), 48000);
    // At 343 m/s a distance of 171.5 takes 0.5 s, or 24000 samples. Silence is checked up to 500
    // samples short of that, and sound from there on.
    EXPECT_EQ(rms(out, 0, 23500, 1, 0), 0.0);
    EXPECT_GT(rms(out, 24000, 30000, 1, 0), 0.005);
}

// However many sounds pile onto the loudest mix, no peak reaches -1 dBFS;
// without events the mix is untouched.
TEST(EventSounds, TheLimiterKeepsPeaksUnderMinusOneDecibel) {
    audio::Levels loud = fight_levels(true);
    loud.lift = 1.5f;
    loud.flash = 1.0f;
    loud.holding = true;
    loud.health = 10;
    audio::Synth synth(nullptr, 2, RATE);
    audio::Synth plain(nullptr, 2, RATE);
    play(synth, loud, 4800);  // the gain settles
    play(plain, loud, 4800);
    for (int round = 0; round < 3; ++round) {
        // Relies on the sound kinds being numbered from 0 without gaps. Distance 0 leaves even
        // thunder undelayed, and nothing is rendered between the rounds, so the sounds pile up.
        for (std::uint32_t k = 0; k < audio::SOUND_KINDS; ++k) synth.hear({static_cast<Sound>(k), 0.0f, 0.0f});
        synth.hear({Sound::Cannon, 1.0f, 0.0f});
        synth.hear({Sound::Break, -1.0f, 0.0f});
    }
    float peak = 0.0f;
    for (float v : play(synth, loud, 96000)) peak = std::max(peak, std::fabs(v));
    // -1 dBFS is 10^(-1/20), about 0.891 of full scale.
    EXPECT_LE(peak, 0.891f) << 20.0 * std::log10(double(peak)) << " dBFS";
    // Shows that the mix really was loud; near silence would pass the upper limit as well.
    EXPECT_GT(peak, 0.5f);
    // The plain synth never heard a sound: its mix is the layers' alone.
    float plain_peak = 0.0f;
    for (float v : play(plain, loud, 96000)) plain_peak = std::max(plain_peak, std::fabs(v));
    EXPECT_LE(plain_peak, 0.7f);
}

// The callback takes the events from the control block before it renders.
TEST(EventSounds, TheCallbackTakesEventsFromTheBlock) {
    auto control = std::make_shared<audio::Control>();
    audio::Synth synth(control, 1, RATE);
    std::vector<float> out(4800);
    // With nothing posted yet the buffer is exactly zero, so what the second call renders must
    // come from the event.
    synth(std::span<float>(out));
    for (float v : out) ASSERT_EQ(v, 0.0f);
    control->post({Sound::Land, 0.0f, 0.0f});
    synth(std::span<float>(out));
    EXPECT_GT(rms(out, 0, 2400, 1, 0), 0.005) << "the footfall lands in the next buffer";
}

}  // namespace

namespace {

using audio::Sound;
using audio::SoundEvent;

// Unnamed namespaces in one source file are the same namespace, so a second helper called fight
// with this signature would be a redefinition.
game::Game warned_fight(std::size_t level) {
    game::Game g = game::Game::for_level(level);
    g.begin();
    return g;
}

std::vector<SoundEvent> heard_now(audio::SoundWatch& watch, const game::Game& g) {
    const audio::FrameEvents events = watch.listen(g, false);
    return {events.begin(), events.end()};
}

// The warnings come from the same comparison: each change gives its sound
// once, placed by where it happens (the player at (0, 0, 18) looks toward -Z).
TEST(SoundEvents, WarningsComeFromTheSameComparison) {
    struct Case {
        std::string what;
        std::size_t level;
        // `before` shapes the first state the watch hears and `change` turns it into the second,
        // so a warning comes from crossing a limit, not from being past it.
        std::function<void(game::Game&)> before;
        std::function<void(game::Game&)> change;
        Sound sound;
        float bearing_sign;  // 0: the player's own
    };
    const Case cases[] = {
        {"a shell comes close on the left", 0, [](game::Game& g) { g.objects.bolts.push_back({{-20.0f, 1.2f, 18.0f}, {}}); },
         [](game::Game& g) { g.objects.bolts[0].pos.x = -5.0f; }, Sound::Incoming, -1.0f},
        {"a stomp winds up ahead", 0, [](game::Game&) {},
         [](game::Game& g) { g.giant.stomp_time = 1.4f; g.giant.stomp_at = {0.0f, 0.0f, 0.0f}; }, Sound::Stomp, 0.0f},
        {"a shockwave runs out on the right", 0, [](game::Game&) {},
         [](game::Game& g) { g.objects.rings.push_back({}); g.objects.rings.back().pos = {12.0f, 0.0f, 18.0f}; }, Sound::Shockwave, 1.0f},
        {"the foundry's rails heat", 1, [](game::Game& g) { g.run.clock = 2.99f; g.player.pos.x = 3.0f; },
         [](game::Game& g) { g.run.clock = 3.01f; }, Sound::HotRails, 1.0f},
        {"a lightning mark appears", 2, [](game::Game&) {},
         [](game::Game& g) { g.objects.strikes.push_back({{-10.0f, 0.0f, 18.0f}, 0.0f, false}); }, Sound::Mark, -1.0f},
        {"the harbour surges", 3, [](game::Game& g) { g.run.clock = 25.9f; },
         [](game::Game& g) { g.run.clock = 26.01f; }, Sound::Surge, 0.0f},
        {"the harbour slams", 3, [](game::Game& g) { g.run.clock = 14.99f; },
         [](game::Game& g) { g.run.clock = 15.01f; }, Sound::Slam, 0.0f},
        {"health falls under 30", 0, [](game::Game& g) { g.player.health = 35.0f; },
         [](game::Game& g) { g.player.health = 25.0f; }, Sound::LowHealth, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        audio::SoundWatch watch;
        game::Game g = warned_fight(c.level);
        g.player.pos = {0.0f, 0.0f, 18.0f};
        g.player.facing = {0.0f, 0.0f, -1.0f};
        c.before(g);
        // Holds the player at z = 18 after the set-up, while the x = 3 of the foundry case is
        // kept.
        g.player.pos.z = 18.0f;
        heard_now(watch, g);
        // Cases that set the clock replace this step: the foundry goes from 2.99 to 3.006 and then
        // 3.01, crossing 3 between the two listens.
        g.run.clock += 0.016f;
        c.change(g);
        const std::vector<SoundEvent> events = heard_now(watch, g);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].sound, c.sound);
        if (c.bearing_sign == 0.0f) {
            EXPECT_LT(std::fabs(events[0].bearing), 0.3f);
        } else {
            EXPECT_GT(events[0].bearing * c.bearing_sign, 1.0f) << events[0].bearing;
        }
        EXPECT_FALSE(audio::cue_name(c.sound).empty());
        // Time moves on while the new state stays: a shell still close or health still at 25 must
        // not warn again.
        g.run.clock += 0.016f;
        EXPECT_TRUE(heard_now(watch, g).empty()) << "heard once";
    }
}

// A caption shows for its time by the game clock, a sound heard again renews
// its caption, and a restart clears them.
TEST(SoundCues, CaptionsLastTheirTimeAndRenew) {
    audio::CueLog log;
    audio::FrameEvents events;
    events.add({Sound::Cannon, 1.0f, 20.0f, 1.5f});
    events.add({Sound::Throw, 0.0f, 0.0f, 0.0f});  // the player's own: not captioned
    log.hear(events, 10.0f);
    // Lists the captions alive at a given clock with the share of their time that is left, not the
    // seconds. A caption lasts 2.5 s, so after 1.25 s the share is 0.5.
    auto shown = [&](float clock) {
        std::vector<std::pair<Sound, float>> out;
        log.each(clock, [&](const audio::CueLog::Shown& s, float left) { out.push_back({s.sound, left}); });
        return out;
    };
    ASSERT_EQ(shown(10.0f).size(), 1u);
    EXPECT_EQ(shown(10.0f)[0].first, Sound::Cannon);
    EXPECT_NEAR(shown(11.25f)[0].second, 0.5f, 1e-4f) << "fading with the sound";
    EXPECT_TRUE(shown(12.6f).empty());
    audio::FrameEvents again;
    // The same kind from the other side: it has to take over the existing caption, not add a
    // second one.
    again.add({Sound::Cannon, -1.0f, 20.0f, -1.5f});
    log.hear(again, 11.0f);
    ASSERT_EQ(shown(11.0f).size(), 1u) << "renewed, not doubled";
    // Counted from the renewal at 11: 2 of 2.5 s are gone, leaving 0.2. Counted from 10, the
    // caption would have ended at 12.5.
    EXPECT_NEAR(shown(13.0f)[0].second, 0.2f, 1e-4f);
    // No event is needed to clear the log: a clock of 1 after 11 has gone backwards, and that
    // marks the restart.
    log.hear(audio::FrameEvents{}, 1.0f);  // a restart
    EXPECT_TRUE(shown(1.0f).empty());
    EXPECT_TRUE(audio::cue_directed(Sound::Incoming));
    EXPECT_FALSE(audio::cue_directed(Sound::LowHealth));
}

}  // namespace

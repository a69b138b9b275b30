#include "guide/coach.h"

#include <gtest/gtest.h>

namespace {

using guide::Coach;
using guide::Lesson;

// A teaching coach and the level-1 fight it watches; `step` moves the game's
// clock on by one frame after the test changed what the player did.
struct Watched {
    game::Game game = game::Game::for_level(0);
    Coach coach;
    game::Input input{};
    Watched() {
        coach.teaching = true;
        game.begin();
        coach.observe(game, input);
        step();
    }
    void step(float seconds = 1.0f / 60.0f) {
        game.run.clock += seconds;
        coach.observe(game, input);
    }
    scene::Guidance shown() const {
        scene::Guidance g;
        coach.fill(g, game);
        return g;
    }
};

TEST(Coach, EachLessonWaitsForItsActionThenFadesBeforeTheNext) {
    Watched w;
    EXPECT_EQ(w.coach.current(), Lesson::Look);
    EXPECT_EQ(w.shown().prompt, guide::lesson_text(Lesson::Look, false, false));
    EXPECT_EQ(w.shown().outlined, guide::outlined_metal(w.game));
    EXPECT_FALSE(w.shown().outlined.empty()) << "level 1 has metal in sight";

    // Lifting does the looking and the lifting at once.
    w.game.player.held = 0;
    w.step();
    EXPECT_TRUE(w.coach.done(Lesson::Look));
    EXPECT_TRUE(w.coach.done(Lesson::Lift));
    EXPECT_EQ(w.coach.current(), Lesson::Throw);
    // The done prompt fades out first, then the next one shows.
    w.step(guide::FADE_SECONDS / 2.0f);
    scene::Guidance fading = w.shown();
    EXPECT_EQ(fading.prompt, guide::lesson_text(Lesson::Look, false, false));
    EXPECT_NEAR(fading.prompt_alpha, 0.5f, 0.05f);
    w.step(guide::FADE_SECONDS);
    EXPECT_EQ(w.shown().prompt, guide::lesson_text(Lesson::Throw, false, false));
    EXPECT_EQ(w.shown().prompt_alpha, 1.0f);

    // The first salvo brings the catch lesson forward while shells fly.
    w.game.player.held.reset();
    w.game.objects.bolts.push_back(game::Bolt{glm::vec3(0.0f, 10.0f, 0.0f), glm::vec3(0.0f, 0.0f, 20.0f)});
    w.step();
    EXPECT_EQ(w.coach.current(), Lesson::Catch);
    w.game.score.catches += 1;
    w.game.objects.bolts.clear();
    w.step();
    EXPECT_TRUE(w.coach.done(Lesson::Catch));
    EXPECT_EQ(w.coach.current(), Lesson::Throw) << "back to the lesson it interrupted";

    w.game.score.hits += 1;
    w.game.score.throws += 1;
    w.step();
    EXPECT_EQ(w.coach.current(), Lesson::Dash);
    w.game.player.dash_time = 0.2f;
    w.step();
    EXPECT_TRUE(w.coach.done(Lesson::Dash));

    // The free heart: lift it, then carry it; the arrow leads the way.
    w.game.giant.heart_free = true;
    game::Prop heart;
    heart.kind = game::PropKind::Heart;
    heart.pos = glm::vec3(0.0f, 9.0f, 0.0f);
    w.game.objects.props.push_back(heart);
    w.step(guide::FADE_SECONDS);
    EXPECT_EQ(w.coach.current(), Lesson::Carry);
    EXPECT_EQ(w.shown().prompt, guide::lesson_text(Lesson::Carry, false, false));
    ASSERT_TRUE(w.shown().arrow_to);
    EXPECT_EQ(*w.shown().arrow_to, heart.pos);
    w.game.player.carrying_heart = true;
    w.step();
    EXPECT_EQ(w.shown().prompt, guide::lesson_text(Lesson::Carry, false, true));
    EXPECT_EQ(w.shown().arrow_to->x, w.game.info().beacon.x);
    EXPECT_EQ(w.shown().arrow_to->z, w.game.info().beacon.z);
}

TEST(Coach, APromptTurnsPlainAfterTenSecondsOfNothingOrAFailure) {
    Watched idle;
    idle.step(guide::PLAIN_AFTER_SECONDS - 0.5f);
    EXPECT_FALSE(idle.coach.plain());
    idle.step(0.5f);
    EXPECT_TRUE(idle.coach.plain());
    EXPECT_EQ(idle.shown().prompt, guide::lesson_text(Lesson::Look, true, false));

    // A throw that hits nothing makes the throw lesson plainer.
    Watched missed;
    missed.game.player.held = 0;
    missed.step();
    missed.game.player.held.reset();
    missed.game.score.throws += 1;
    missed.step();
    EXPECT_FALSE(missed.coach.plain());
    missed.step(guide::MISS_SECONDS);
    EXPECT_EQ(missed.coach.current(), Lesson::Throw);
    EXPECT_TRUE(missed.coach.plain());

    // A shell that hurts during the catch lesson does too.
    Watched hurt;
    hurt.game.objects.bolts.push_back(game::Bolt{});
    hurt.step();
    ASSERT_EQ(hurt.coach.current(), Lesson::Catch);
    hurt.game.objects.bolts.push_back(game::Bolt{});
    hurt.game.score.damage_taken += game::SHELL_DAMAGE;
    hurt.step();
    EXPECT_TRUE(hurt.coach.plain());
}

TEST(Coach, NoLessonsWhenNotTeachingButTheRecapAndNotesStay) {
    Watched w;
    w.coach.teaching = false;
    w.step();
    EXPECT_TRUE(w.shown().prompt.empty());
    w.game.score.air_hits += 1;
    w.step();
    EXPECT_NE(w.shown().note.find("JUMP DAMAGE X1.25"), std::string::npos);
    w.step(guide::NOTE_SECONDS);
    EXPECT_TRUE(w.shown().note.empty()) << "an explanation shows once, for a while";
    w.game.score.air_hits += 1;
    w.step();
    EXPECT_TRUE(w.shown().note.empty());
}

TEST(Coach, TheDefeatRecapCountsWhatHitAndTipsForTheWorst) {
    struct Case {
        std::vector<float> damages;  // one hit per frame
        std::string hits;
        guide::Harm tip;
    };
    const Case cases[] = {
        {{game::SHELL_DAMAGE, game::RING_DAMAGE, game::SHELL_DAMAGE}, "HIT BY SHELLS X2  SHOCKWAVES X1",
         guide::Harm::Shell},
        {{game::RING_DAMAGE, game::RING_DAMAGE, game::OVERHEAT_DAMAGE}, "HIT BY SHOCKWAVES X2  OVERHEATED SHELLS X1",
         guide::Harm::Shockwave},
        // Equal counts: the tip is for the last hit, the one that ended the run.
        {{game::OVERHEAT_DAMAGE, game::SHELL_DAMAGE}, "HIT BY SHELLS X1  OVERHEATED SHELLS X1", guide::Harm::Shell},
    };
    for (const Case& c : cases) {
        Watched w;
        for (float d : c.damages) {
            w.game.score.damage_taken += d;
            w.step();
        }
        w.game.run.phase = game::Phase::Lost;
        w.step();
        const scene::Guidance g = w.shown();
        ASSERT_EQ(g.recap.size(), 3u);
        EXPECT_EQ(g.recap[0], c.hits);
        EXPECT_EQ(g.recap[1].rfind("FURTHEST: NO ARMOUR BROKEN IN ", 0), 0u) << g.recap[1];
        EXPECT_EQ(g.recap[2], guide::harm_tip(c.tip));
        EXPECT_TRUE(g.prompt.empty()) << "no lessons on the card";
    }
    // How far the run got, with its time.
    Watched far;
    far.step(30.0f);
    far.game.giant.hp[game::LEG_NODE] = 0.0f;
    far.game.score.destroyed = 1;
    far.step();
    far.game.run.phase = game::Phase::Lost;
    far.step();
    EXPECT_EQ(far.shown().recap[1].rfind("FURTHEST: THE HEART EXPOSED AT 3", 0), 0u) << far.shown().recap[1];
    // A restart starts the counts afresh.
    far.game = game::Game::for_level(0);
    far.game.begin();
    far.coach.observe(far.game, far.input);
    EXPECT_EQ(far.coach.harm_count(guide::Harm::Shell), 0u);
}

}  // namespace

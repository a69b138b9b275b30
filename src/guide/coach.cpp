/*
 * Turns the difference between two successive frames into lesson prompts, one-time explanations
 * and a defeat recap. observe() takes a snapshot with seen(), then either starts afresh or passes
 * the old and new snapshots to count_harm(), note_firsts() and learn(), which update the coach's
 * state. fill() changes none of that state: it writes the prompt, markers, note, arrow and recap
 * into the guidance. It expects observe() to have run first, on the same game. The text tables are
 * indexed by enum value, so their rows must stay in enum order.
 */
#include "guide/coach.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "game/math.h"
#include "game/rules.h"

namespace guide {
namespace {

struct Words {
    std::string_view taught;
    std::string_view plain;
};
// One row per lesson, in `Lesson` order. The carry lesson's second row is
// for the heart in hand.
constexpr std::array<Words, LESSON_COUNT> LESSONS{{
    {"LOOK AT METAL WITH THE MOUSE - LIFTABLE PIECES ARE OUTLINED",
     "TURN WITH THE MOUSE UNTIL THE CROSSHAIR SITS ON AN OUTLINED PIECE - WASD TO WALK CLOSER"},
    {"HOLD LMB TO LIFT IT", "KEEP LMB HELD DOWN WITH THE CROSSHAIR ON THE PIECE"},
    {"AIM AT THE MARKED GOLDEN JOINT AND RELEASE LMB",
     "PUT THE CROSSHAIR ON THE GOLDEN JOINT'S LABEL, THEN LET GO OF LMB"},
    {"SHELLS INCOMING - TAP LMB AS ONE ARRIVES TO CATCH IT",
     "TAP LMB A MOMENT BEFORE A SHELL REACHES YOU - OR STAND BEHIND A PLATE"},
    {"SHOCKWAVE - PRESS SPACE TO JUMP IT", "PRESS SPACE JUST AS THE RING REACHES YOUR FEET"},
    {"PRESS E TO DASH OUT OF DANGER", "WHILE WALKING WITH WASD, TAP E TO DASH"},
    {"THE HEART IS FREE - FOLLOW THE ARROW AND HOLD LMB ON IT",
     "WALK TO THE GLOWING HEART, PUT THE CROSSHAIR ON IT AND HOLD LMB"},
}};
constexpr Words CARRYING{"CARRY THE HEART TO THE CYAN BEACON - FOLLOW THE ARROW",
                         "KEEP LMB HELD AND WALK WITH WASD TOWARD THE ARROW AND THE BEACON"};

// The explanations of the fight's special words, each the first time it shows.
constexpr std::array<std::string_view, 3> EXPLANATIONS{
    "AIRBORNE HIT: A THROW MADE IN THE AIR DEALS JUMP DAMAGE X1.25",
    "PERFECT: A CATCH TAPPED AS THE SHELL ARRIVES THROWS BACK FOR X1.8",
    "CHAIN: HITS WITHIN 7S OF EACH OTHER EARN MORE; A MISS OR A HIT ON YOU ENDS IT",
};

struct HarmRow {
    std::string_view name;
    std::string_view tip;
};
// Indexed by the value of Harm, so a new harm needs its row at the same position here and a larger
// HARM_COUNT.
constexpr std::array<HarmRow, HARM_COUNT> HARMS{{
    {"SHELLS", "TIP: TAP LMB AS A SHELL ARRIVES TO CATCH IT, OR KEEP A PLATE BETWEEN YOU AND THE CANNON"},
    {"SHOCKWAVES", "TIP: PRESS SPACE AS THE RING REACHES YOU, OR E TO DASH THROUGH IT"},
    {"LIGHTNING", "TIP: WHEN A CIRCLE MARKS YOUR SPOT, SHIFT TO SPRINT OUT OF IT"},
    {"OVERHEATED SHELLS", "TIP: THROW A CAUGHT SHELL WITHIN 3 SECONDS, BEFORE IT OVERHEATS"},
    {"HOT RAILS", "TIP: JUMP THE GLOWING RAILS WITH SPACE, OR CROSS WHILE THEY ARE DARK"},
    {"THE HARBOUR", "TIP: HOLD G AT AN ANCHOR WHEN THE SLAM COMES, AND CROSS THE CANAL ON A PIER"},
}};

// A hit's damage tells most harms apart; one cut short by the last of the
// health is told by what moved with it.
Harm harm_of(const game::Game& game, float dealt, std::size_t bolts_before, std::size_t bolts_now,
             std::string_view message) {
    struct ByDamage {
        float damage;
        Harm harm;
    };
    // Matched by exact equality from the top, so if two of these damages were ever made equal, the
    // earlier row would win.
    constexpr ByDamage BY_DAMAGE[] = {
        {game::SHELL_DAMAGE, Harm::Shell},        {game::RING_DAMAGE, Harm::Shockwave},
        {game::LIGHTNING_DAMAGE, Harm::Lightning}, {game::OVERHEAT_DAMAGE, Harm::Overheat},
    };
    // Tested before the table, so on the port level an amount that is neither a shell's nor a
    // ring's goes to the harbour, even if it matches a later row.
    if (game.on_port() && dealt != game::SHELL_DAMAGE && dealt != game::RING_DAMAGE) return Harm::Harbour;
    if (game.info().hot_rails && dealt == game.info().hot_rails->damage) return Harm::Rail;
    for (const ByDamage& d : BY_DAMAGE) {
        if (dealt == d.damage) return d.harm;
    }
    // From here on no amount matched. The clues run from specific to general: the message, then a
    // bolt that vanished in this frame, then whichever hazard the level has.
    if (message.starts_with("OVERHEATED")) return Harm::Overheat;
    if (bolts_now < bolts_before) return Harm::Shell;
    if (game.info().lightning) return Harm::Lightning;
    if (game.info().hot_rails) return Harm::Rail;
    return Harm::Shockwave;
}

}  // namespace

std::vector<glm::vec3> outlined_metal(const game::Game& game) {
    const glm::vec3 chest = game.player.pos + glm::vec3(0.0f, game::CHEST_HEIGHT, 0.0f);
    struct Near {
        float d;
        glm::vec3 pos;
    };
    std::vector<Near> near;
    for (std::size_t i = 0; i < game.objects.props.size(); ++i) {
        const game::Prop& prop = game.objects.props[i];
        // An empty `held` equals no index, so with free hands nothing is left out by the last
        // test.
        if (prop.kind == game::PropKind::Heart || prop.flying || game.player.held == i) continue;
        const float d = game::distance(prop.pos, chest);
        if (d < OUTLINE_RANGE) near.push_back({d, prop.pos});
    }
    // Pieces at equal distance keep their order in `props`, so the outlines cut off at
    // MAX_OUTLINED don't swap between frames for a tie.
    std::stable_sort(near.begin(), near.end(), [](const Near& a, const Near& b) { return a.d < b.d; });
    std::vector<glm::vec3> out;
    for (std::size_t i = 0; i < near.size() && i < MAX_OUTLINED; ++i) out.push_back(near[i].pos);
    return out;
}

// The core comes first because open() decides before any node's hit points are looked at; the
// cannon is the fallback and its own hit points are not checked.
std::size_t throw_target(const game::Game& game) {
    if (game.open()) return game::CORE;
    return game.giant.hp[game::LEG_NODE] > 0.0f ? game::LEG_NODE : game::CANNON_NODE;
}

std::string_view lesson_text(Lesson lesson, bool plain, bool carrying) {
    // `carrying` matters for the carry lesson alone. Both choices are static tables, so the
    // reference and the returned views stay valid.
    const Words& w = lesson == Lesson::Carry && carrying ? CARRYING : LESSONS[static_cast<std::size_t>(lesson)];
    return plain ? w.plain : w.taught;
}

std::string_view harm_name(Harm harm) { return HARMS[static_cast<std::size_t>(harm)].name; }
std::string_view harm_tip(Harm harm) { return HARMS[static_cast<std::size_t>(harm)].tip; }

Coach::Seen Coach::seen(const game::Game& g) {
    Seen s;
    s.level = g.run.level;
    s.clock = g.run.clock;
    s.phase = g.run.phase;
    s.bolts = g.objects.bolts.size();
    s.rings = g.objects.rings.size();
    s.throws = g.score.throws;
    s.hits = g.score.hits;
    s.catches = g.score.catches;
    s.perfect_catches = g.score.perfect_catches;
    s.air_hits = g.score.air_hits;
    s.evades = g.score.evades;
    s.chain = g.score.chain;
    s.damage_taken = g.score.damage_taken;
    s.dash_time = g.player.dash_time;
    s.held = g.player.held.has_value();
    s.heart_free = g.giant.heart_free;
    s.open = g.open();
    s.destroyed = g.score.destroyed;
    // This is a view, not a copy. It is read during the observe() call that took it; the one kept
    // in last_ is not read on the next frame.
    s.message = g.display.message;
    return s;
}

// Resets what belongs to one fight. explained_ and the note are left alone, which is what limits
// an explanation to once per program run, and `teaching` stays as the caller set it.
void Coach::start_afresh(const Seen& now) {
    last_ = now;
    done_ = {};
    triggered_ = {};
    current_.reset();
    fading_.reset();
    plain_ = false;
    current_since_ = now.clock;
    missed_throw_at_.reset();
    harms_ = {};
    last_harm_.reset();
    reached_at_.reset();
    reached_ = {};
}

void Coach::observe(const game::Game& game, const game::Input& input) {
    const Seen now = seen(game);
    // The negated >= is also true for a clock that is not a number. The last condition covers
    // entering a fight from another phase on the same level with the clock still moving forward.
    const bool fresh = !last_ || last_->level != now.level || !(now.clock >= last_->clock) ||
                       (last_->phase != game::Phase::Fight && now.phase == game::Phase::Fight);
    // The first frame only becomes the baseline. Comparing it with another fight's counters would
    // report hits and throws that never happened.
    if (fresh) {
        start_afresh(now);
        return;
    }
    // Has to be a copy, because last_ is overwritten on the next line.
    const Seen was = *last_;
    last_ = now;
    // Tests the old phase, not the new one, so the frame that ends the fight is still compared.
    // That lets the fatal hit into the recap and lets learn() see the win.
    if (was.phase != game::Phase::Fight) return;
    // count_harm() must run before learn(), which reads the last_harm_ set here to decide whether
    // a lesson failed.
    count_harm(game, was, now);
    note_firsts(was, now);
    learn(game, input, was, now);
}

void Coach::count_harm(const game::Game& game, const Seen& was, const Seen& now) {
    const float dealt = now.damage_taken - was.damage_taken;
    if (dealt > 0.0f) {
        const Harm h = harm_of(game, dealt, was.bolts, now.bolts, now.message);
        harms_[static_cast<std::size_t>(h)] += 1;
        last_harm_ = h;
    }
    // How far the run got, and when.
    std::string_view reached;
    // Tested from the furthest milestone back, so a frame that breaks a node and also opens the
    // core is recorded as the heart exposed. A later milestone replaces an earlier one.
    if (now.heart_free && !was.heart_free) reached = "THE HEART FREED";
    else if (now.open && !was.open) reached = "THE HEART EXPOSED";
    else if (now.destroyed > was.destroyed && !now.open) reached = "AN ARMOUR NODE BROKEN";
    if (!reached.empty()) {
        reached_ = reached;
        reached_at_ = now.clock;
    }
}

void Coach::note_firsts(const Seen& was, const Seen& now) {
    // Same order as EXPLANATIONS. The chain counts on crossing two: going from 1 to 2 shows it,
    // going from 2 to 3 does not.
    const bool shown[3] = {now.air_hits > was.air_hits, now.perfect_catches > was.perfect_catches,
                           now.chain >= 2 && was.chain < 2};
    for (std::size_t i = 0; i < EXPLANATIONS.size(); ++i) {
        if (!shown[i] || explained_[i]) continue;
        explained_[i] = true;
        note_ = EXPLANATIONS[i];
        note_since_ = now.clock;
    }
}

// Picks by urgency: a live ring, then a live bolt, then the free heart, then the basic lessons in
// order, and dash last. An empty result means no prompt.
std::optional<Lesson> Coach::choose(const game::Game& game) const {
    auto open = [&](Lesson l) { return !done_[static_cast<std::size_t>(l)]; };
    // triggered_ stays set for the fight, so an unfinished jump or catch lesson steps aside when
    // its rings or bolts are gone and returns with the next ones.
    auto pending = [&](Lesson l) { return open(l) && triggered_[static_cast<std::size_t>(l)]; };
    if (pending(Lesson::Jump) && !game.objects.rings.empty()) return Lesson::Jump;
    if (pending(Lesson::Catch) && !game.objects.bolts.empty() && !game.player.held) return Lesson::Catch;
    // While the heart is free the basic lessons are not offered, even if some are unfinished.
    if (game.giant.heart_free) return open(Lesson::Carry) ? std::optional<Lesson>(Lesson::Carry) : std::nullopt;
    for (Lesson l : {Lesson::Look, Lesson::Lift, Lesson::Throw}) {
        if (open(l)) return l;
    }
    if (open(Lesson::Dash)) return Lesson::Dash;
    return std::nullopt;
}

// Works in a fixed order: triggers, finished actions, failures, then the choice of the next
// lesson. With teaching off, no trigger or action is recorded.
void Coach::learn(const game::Game& game, const game::Input& input, const Seen& was, const Seen& now) {
    if (!teaching) {
        current_.reset();
        return;
    }
    // Marks a lesson done once; repeat calls do nothing. The fade starts only if the lesson was on
    // screen, so one learnt early ends without a prompt.
    auto finish = [&](Lesson l) {
        std::size_t i = static_cast<std::size_t>(l);
        if (done_[i]) return;
        done_[i] = true;
        if (current_ == l) {
            fading_ = l;
            fading_since_ = now.clock;
        }
    };
    // Triggers: the first salvo and the first shockwave.
    if (now.bolts > was.bolts) triggered_[static_cast<std::size_t>(Lesson::Catch)] = true;
    if (now.rings > was.rings) triggered_[static_cast<std::size_t>(Lesson::Jump)] = true;

    // Actions. Lifting or throwing also shows the player knows what to look at.
    if (now.held || game.candidate(input.aim)) finish(Lesson::Look);
    if (now.held && !was.held) finish(Lesson::Lift);
    // A hit proves the player can look, lift and throw, so all three end together, and the throw
    // waiting for its result is no longer a miss.
    if (now.hits > was.hits) {
        finish(Lesson::Look);
        finish(Lesson::Lift);
        finish(Lesson::Throw);
        missed_throw_at_.reset();
    }
    if (now.catches > was.catches) finish(Lesson::Catch);
    if (now.evades > was.evades) finish(Lesson::Jump);
    // Fires on the frame the dash timer leaves zero, not on every frame of the dash.
    if (now.dash_time > 0.0f && !(was.dash_time > 0.0f)) finish(Lesson::Dash);
    if (now.phase == game::Phase::Won) finish(Lesson::Carry);

    // Failures: a throw that hit nothing, a shell or a ring that hurt.
    bool failed = false;
    // A throw without a hit in the same frame starts the wait, and another throw restarts it.
    // Thrown at 12.0 with no hit, it counts as a miss from 14.0.
    if (now.throws > was.throws && !(now.hits > was.hits)) missed_throw_at_ = now.clock;
    if (missed_throw_at_ && now.clock - *missed_throw_at_ >= MISS_SECONDS) {
        missed_throw_at_.reset();
        // The wait ends whatever is on screen, but it counts as a failure only for the lift or
        // throw prompt.
        failed = current_ == Lesson::Throw || current_ == Lesson::Lift;
    }
    // The damage grew in this frame, so count_harm() has just set last_harm_ to the harm behind
    // it.
    if (now.damage_taken > was.damage_taken && last_harm_) {
        failed = failed || (current_ == Lesson::Catch && *last_harm_ == Harm::Shell) ||
                 (current_ == Lesson::Jump && *last_harm_ == Harm::Shockwave);
    }

    const std::optional<Lesson> next = choose(game);
    // A change restarts the timer and the first wording, so a lesson that was interrupted begins
    // again with its taught words.
    if (next != current_) {
        current_ = next;
        current_since_ = now.clock;
        plain_ = false;
    }
    if (failed) plain_ = true;
    // A prompt that came up at 30.0 turns plainer at 40.0 and stays so until the lesson changes.
    if (current_ && now.clock - current_since_ >= PLAIN_AFTER_SECONDS) plain_ = true;
}

void Coach::fill(scene::Guidance& g, const game::Game& game) const {
    if (!last_) return;
    const float clock = game.run.clock;
    if (game.run.phase == game::Phase::Fight) {
        // A done prompt fades out before the next one comes up.
        if (teaching && fading_ && clock - fading_since_ < FADE_SECONDS) {
            g.prompt = lesson_text(*fading_, false, game.player.carrying_heart);
            // Falls evenly from 1 to 0: a lesson done at 20.0 shows at 0.75 when the clock reads
            // 20.25.
            g.prompt_alpha = 1.0f - (clock - fading_since_) / FADE_SECONDS;
        } else if (teaching && current_) {
            g.prompt = lesson_text(*current_, plain_, game.player.carrying_heart);
            g.prompt_alpha = 1.0f;
        }
        // With a piece in hand the player needs a target, with empty hands a piece to pick, so one
        // or the other is shown. Once the heart is free, the arrow takes over from both.
        if (teaching && !game.giant.heart_free) {
            if (game.player.held) {
                g.throw_at = game.weak_point(throw_target(game));
            } else {
                g.outlined = outlined_metal(game);
            }
        }
        if (!note_.empty() && clock - note_since_ < NOTE_SECONDS) {
            g.note = note_;
            // Full opacity until the last half second, then a quick fade: 4.75 s in, it is 2 *
            // 0.25 = 0.5.
            g.note_alpha = std::min(1.0f, 2.0f * (NOTE_SECONDS - (clock - note_since_)));
        }
        // The arrow leads to the free heart, then to the beacon while carrying it.
        if (game.player.carrying_heart) {
            const glm::vec3 beacon = game.info().beacon;
            g.arrow_to = glm::vec3(beacon.x, 1.5f, beacon.z);
        } else if (game.giant.heart_free) {
            for (const game::Prop& p : game.objects.props) {
                if (p.kind == game::PropKind::Heart) g.arrow_to = p.pos;
            }
        }
    }
    if (game.run.phase == game::Phase::Lost) {
        std::string hits;
        for (std::size_t i = 0; i < HARM_COUNT; ++i) {
            if (harms_[i] == 0) continue;
            // Harms with no hits are skipped, giving for example "SHELLS X3  SHOCKWAVES X1".
            hits += fmt::format("{}{} X{}", hits.empty() ? "" : "  ", HARMS[i].name, harms_[i]);
        }
        g.recap.push_back(hits.empty() ? std::string("NOTHING HIT YOU") : "HIT BY " + hits);
        g.recap.push_back(reached_at_ ? fmt::format("FURTHEST: {} AT {:.1f}S", reached_, *reached_at_)
                                      : fmt::format("FURTHEST: NO ARMOUR BROKEN IN {:.1f}S", clock));
        // The tip for what hurt most (the latest of equals: what ended the run).
        std::optional<Harm> worst = last_harm_;
        // The strict > lets the latest harm keep a tie: with two shell and two rail hits, the last
        // by a rail, the rail tip stays. If nothing hit the player, the first row is taken.
        for (std::size_t i = 0; i < HARM_COUNT; ++i) {
            if (!worst || harms_[i] > harms_[static_cast<std::size_t>(*worst)]) worst = static_cast<Harm>(i);
        }
        if (worst) g.recap.emplace_back(harm_tip(*worst));
    }
}

}  // namespace guide

/*
 * Finds the sounds of a frame by comparing a small snapshot of the game with the one kept from the
 * frame before, and keeps the captions that go with them. SoundWatch::listen takes the snapshot,
 * decides whether the two frames can be compared, then tests each value for a rise, a fall or a
 * crossed threshold. Sounds with a place get pan, bearing and distance through heard_at, while the
 * player's own stay centred. CueLog::hear takes the resulting events and drops those for which
 * cue_name is empty.
 */
#include "audio/control_events.h"

#include <algorithm>
#include <cmath>

#include <limits>
#include <optional>

#include <glm/geometric.hpp>

#include "game/game.h"
#include "game/math.h"
#include "gravity/gravity.h"

namespace audio {
namespace {

constexpr float JUMP_SPEED = 5.0f;        // m/s upward: a jump just began
constexpr float LANDING_SPEED = 2.0f;     // m/s downward before touching down

SoundEvent heard_at(Sound sound, const game::Game& game, glm::vec3 where) {
    const glm::vec3 ear = game.player.pos + glm::vec3(0.0f, EAR_HEIGHT, 0.0f);
    SoundEvent e;
    e.sound = sound;
    e.pan = pan_of(where, game.player.pos, game.player.facing);
    e.bearing = bearing_of(where, game.player.pos, game.player.facing);
    const float d = game::distance(where, ear);
    e.distance = std::isfinite(d) ? d : 0.0f;
    return e;
}

// At the player: centred and near.
SoundEvent own(Sound sound) {
    SoundEvent e;
    e.sound = sound;
    return e;
}

}  // namespace

// Projects the horizontal direction to the sound onto the player's right. Facing (0, 0, -1), right
// is (1, 0, 0), so a sound at +x gives 1 and one at 45 degrees about 0.71. Height plays no part,
// and a sound 135 degrees round pans like the one at 45; bearing_of tells them apart.
float pan_of(glm::vec3 where, glm::vec3 player, glm::vec3 facing) {
    const glm::vec3 to = game::unit_or_zero(glm::vec3(where.x - player.x, 0.0f, where.z - player.z));
    glm::vec3 f = game::unit_or_zero(glm::vec3(facing.x, 0.0f, facing.z));
    // A facing with no horizontal part has no right-hand side, so -z stands in; bearing_of does
    // the same, which keeps pan and bearing in agreement.
    if (f == glm::vec3(0.0f)) f = glm::vec3(0.0f, 0.0f, -1.0f);
    const glm::vec3 right(-f.z, 0.0f, f.x);
    return std::clamp(glm::dot(to, right), -1.0f, 1.0f);
}

float bearing_of(glm::vec3 where, glm::vec3 player, glm::vec3 facing) {
    const glm::vec3 to = game::unit_or_zero(glm::vec3(where.x - player.x, 0.0f, where.z - player.z));
    if (to == glm::vec3(0.0f)) return 0.0f;
    glm::vec3 f = game::unit_or_zero(glm::vec3(facing.x, 0.0f, facing.z));
    if (f == glm::vec3(0.0f)) f = glm::vec3(0.0f, 0.0f, -1.0f);
    const glm::vec3 right(-f.z, 0.0f, f.x);
    // The right part comes first, so the angle is 0 ahead and grows to the right: pi/2 for a sound
    // straight to the right.
    return std::atan2(glm::dot(to, right), glm::dot(to, f));
}

std::optional<std::size_t> nearest_bolt(const game::Game& game) {
    const glm::vec3 chest = game.player.pos + glm::vec3(0.0f, game::CHEST_HEIGHT, 0.0f);
    std::optional<std::size_t> best;
    float best_d = 0.0f;
    for (std::size_t i = 0; i < game.objects.bolts.size(); ++i) {
        const float d = game::distance(game.objects.bolts[i].pos, chest);
        // The strict comparison keeps the lower index when two bolts are equally near.
        if (!best || d < best_d) {
            best = i;
            best_d = d;
        }
    }
    return best;
}

namespace {

bool rails_hot(const game::Game& game) {
    const game::HotRails* rails = game.info().hot_rails;
    if (!rails) return false;
    // fmod keeps the sign of the clock, so a negative remainder is moved up by one period before
    // the test. Both ends of the hot span are exclusive.
    float m = std::fmod(game.run.clock, rails->period);
    if (m < 0.0f) m += rails->period;
    return m > rails->on && m < rails->off;
}

}  // namespace

std::string_view cue_name(Sound sound) {
    switch (sound) {
        case Sound::Cannon: return "CANNON";
        case Sound::Thunder: return "LIGHTNING STRIKE";
        case Sound::Break: return "MODULE BREAKS";
        case Sound::Incoming: return "INCOMING SHELL";
        case Sound::Stomp: return "STOMP";
        case Sound::Shockwave: return "SHOCKWAVE";
        case Sound::HotRails: return "HOT RAILS";
        case Sound::Mark: return "LIGHTNING MARK";
        case Sound::Surge: return "HARBOR SURGE";
        case Sound::Slam: return "HARBOR SLAM";
        case Sound::LowHealth: return "LOW HEALTH";
        case Sound::Overheat: return "SHELL OVERHEATING";
        // An empty name is what keeps a sound out of the caption log, so a new Sound stays
        // uncaptioned until it gets a case here.
        default: return {};
    }
}

bool cue_directed(Sound sound) {
    switch (sound) {
        case Sound::Cannon:
        case Sound::Thunder:
        case Sound::Break:
        case Sound::Incoming:
        case Sound::Stomp:
        case Sound::Shockwave:
        case Sound::HotRails:
        case Sound::Mark: return true;
        // The captioned sounds that end up here are those listen makes with own, whose bearing is
        // a plain 0 and says nothing about direction.
        default: return false;
    }
}

void CueLog::hear(const FrameEvents& events, float clock) {
    if (!(clock >= clock_)) shown_.clear();
    clock_ = clock;
    // A caption heard at 10 s with a length of 2.5 s is removed once the clock reaches 12.5. The
    // negated test also removes one whose age is NaN.
    std::erase_if(shown_, [&](const Shown& s) { return !(clock - s.at < s.length); });
    for (const SoundEvent& e : events) {
        if (cue_name(e.sound).empty()) continue;
        // A sound heard again renews its caption rather than adding a second.
        std::erase_if(shown_, [&](const Shown& s) { return s.sound == e.sound; });
        // Appending keeps the list ordered from oldest to newest, and a renewed caption moves to
        // the back, so the trim below can drop from the front.
        shown_.push_back({e.sound, e.bearing, clock, CUE_SECONDS});
    }
    while (shown_.size() > MOST) shown_.erase(shown_.begin());
}

FrameEvents SoundWatch::listen(const game::Game& game, bool paused) {
    FrameEvents events;
    Heard now;
    now.level = game.run.level;
    now.clock = game.run.clock;
    now.phase = static_cast<std::uint32_t>(game.run.phase);
    now.bolts = game.objects.bolts.size();
    now.throws = game.score.throws;
    now.catches = game.score.catches;
    now.hp = game.giant.hp;
    now.vertical_speed = game.player.vertical_speed;
    now.strikes = game.objects.strikes.size();
    now.rings = game.objects.rings.size();
    now.stomp_time = game.giant.stomp_time;
    now.health = game.player.health;
    now.hits = game.score.hits;
    now.damage_taken = game.score.damage_taken;
    // Only a held shell counts for the overheat warning; with another prop or none the heat stays
    // 0, which also lets the warning sound again for the next shell. The index is checked before
    // it is used.
    if (game.player.held && *game.player.held < game.objects.props.size() && game.objects.props[*game.player.held].kind == game::PropKind::Shell) {
        now.held_heat = game.objects.props[*game.player.held].heat;
    }
    const std::optional<std::size_t> bolt = nearest_bolt(game);
    const glm::vec3 chest = game.player.pos + glm::vec3(0.0f, game::CHEST_HEIGHT, 0.0f);
    // Infinity stands for no bolts, so the first one to appear inside the range still counts as a
    // crossing.
    now.nearest_bolt = bolt ? game::distance(game.objects.bolts[*bolt].pos, chest) : std::numeric_limits<float>::infinity();
    const bool harbor_live = game.on_port() && game.giant.hp[game::GRAVITY_NODE] > 0.0f;
    now.harbor = harbor_live ? static_cast<std::uint32_t>(game::harbor_phase(game)) : 0u;
    now.rails_hot = rails_hot(game);

    // Counters from another level or an earlier clock would give false rises or falls, so such a
    // frame only becomes the new baseline. Entering the fight from another phase does the same.
    const bool fresh = !last_ || last_->level != now.level || !(now.clock >= last_->clock) ||
                       (last_->phase != static_cast<std::uint32_t>(game::Phase::Fight) &&
                        now.phase == static_cast<std::uint32_t>(game::Phase::Fight));
    if (fresh || paused) {
        // While paused the old baseline stays, so the first frame after the pause is compared with
        // the last one before it.
        if (fresh) last_ = now;
        return events;
    }
    const Heard& was = *last_;
    const float since = now.clock - was.clock;

    // The giant's cannon: every new bolt starts at the muzzle.
    if (now.bolts > was.bolts) {
        // Bolts are taken to be added at the end, so the old count is the index of the first new
        // one. Several in one frame make one shot.
        events.add(heard_at(Sound::Cannon, game, game.objects.bolts[was.bolts].pos));
    }
    // Marks whose bolt came down in this frame's game time: thunder where
    // lightning falls, a crash where the harbour's pursuit debris lands.
    const Sound strike = game.info().lightning ? Sound::Thunder : Sound::Break;
    for (const game::Strike& s : game.objects.strikes) {
        const float after = s.age - game::STRIKE_DELAY;
        // The half-open span gives each strike one frame while its age runs with the clock. With
        // frames 0.1 s apart, 0.05 s past the delay sounds, and 0.15 s in the next frame does not.
        if (s.struck && after >= 0.0f && after < since) events.add(heard_at(strike, game, s.pos));
    }
    if (now.throws > was.throws) events.add(own(Sound::Throw));
    if (now.catches > was.catches) events.add(own(Sound::Catch));
    // A hit rings where the weak point lost hit points; a break adds its crunch.
    if (now.hits > was.hits) {
        // The core is the fallback when no weak point lost hit points; if several did, the highest
        // index is used.
        std::size_t struck = game::CORE;
        for (std::size_t w = 0; w < game::WEAK_POINT_COUNT; ++w) {
            if (now.hp[w] < was.hp[w]) struck = w;
        }
        events.add(heard_at(Sound::Impact, game, game.weak_point(struck)));
    }
    for (std::size_t w = 0; w < game::WEAK_POINT_COUNT; ++w) {
        if (was.hp[w] > 0.0f && !(now.hp[w] > 0.0f)) events.add(heard_at(Sound::Break, game, game.weak_point(w)));
    }
    if (now.damage_taken > was.damage_taken) events.add(own(Sound::Hurt));
    // A jump sets the speed at once from standing; the harbour's ride only
    // builds it up.
    if (now.vertical_speed > JUMP_SPEED && !(was.vertical_speed > 0.0f)) events.add(own(Sound::Jump));
    // Touching down sets the speed to exactly 0. Going from -3 to 0 sounds, but a small drop
    // ending at -1.5 is silent.
    if (now.vertical_speed == 0.0f && was.vertical_speed < -LANDING_SPEED) events.add(own(Sound::Land));
    // The warnings: what is coming, where.
    if (bolt && now.nearest_bolt < INCOMING_RANGE && !(was.nearest_bolt < INCOMING_RANGE)) {
        events.add(heard_at(Sound::Incoming, game, game.objects.bolts[*bolt].pos));
    }
    if (now.stomp_time > 0.0f && !(was.stomp_time > 0.0f)) events.add(heard_at(Sound::Stomp, game, game.giant.stomp_at));
    if (now.rings > was.rings) events.add(heard_at(Sound::Shockwave, game, game.objects.rings.back().pos));
    if (now.rails_hot && !was.rails_hot) {
        // Placed on the rail on the player's side and level with the player along z; x = 0 counts
        // as the positive side.
        const float x = game.player.pos.x < 0.0f ? -game::HOT_RAIL_X : game::HOT_RAIL_X;
        events.add(heard_at(Sound::HotRails, game, glm::vec3(x, 0.0f, game.player.pos.z)));
    }
    // Without lightning the strikes are debris, which gets no mark warning.
    if (game.info().lightning && now.strikes > was.strikes && !game.objects.strikes.back().struck) {
        events.add(heard_at(Sound::Mark, game, game.objects.strikes.back().pos));
    }
    if (now.harbor != was.harbor) {
        if (now.harbor == static_cast<std::uint32_t>(game::HarborPhase::Surge)) events.add(own(Sound::Surge));
        if (now.harbor == static_cast<std::uint32_t>(game::HarborPhase::Slam)) events.add(own(Sound::Slam));
    }
    // Sounds once on the way down, as from 31 to 29. A blow that takes health to 0 is left to the
    // defeat sound.
    if (now.health < LOW_HEALTH && !(was.health < LOW_HEALTH) && now.health > 0.0f) events.add(own(Sound::LowHealth));
    if (now.held_heat >= OVERHEAT_WARNING && !(was.held_heat >= OVERHEAT_WARNING)) events.add(own(Sound::Overheat));
    if (was.phase == static_cast<std::uint32_t>(game::Phase::Fight)) {
        if (game.run.phase == game::Phase::Won) events.add(own(Sound::Victory));
        if (game.run.phase == game::Phase::Lost) events.add(own(Sound::Defeat));
    }
    // Must come after every comparison, because was refers to the snapshot that this overwrites.
    last_ = now;
    return events;
}

}  // namespace audio

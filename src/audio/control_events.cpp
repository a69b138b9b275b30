#include "audio/control_events.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "game/game.h"
#include "game/math.h"

namespace audio {
namespace {

constexpr float EAR_HEIGHT = 1.7f;        // metres above the player's feet
constexpr float JUMP_SPEED = 5.0f;        // m/s upward: a jump just began
constexpr float LANDING_SPEED = 2.0f;     // m/s downward before touching down

SoundEvent heard_at(Sound sound, const game::Game& game, glm::vec3 where) {
    const glm::vec3 ear = game.player + glm::vec3(0.0f, EAR_HEIGHT, 0.0f);
    SoundEvent e;
    e.sound = sound;
    e.pan = pan_of(where, game.player, game.facing);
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

float pan_of(glm::vec3 where, glm::vec3 player, glm::vec3 facing) {
    const glm::vec3 to = game::unit_or_zero(glm::vec3(where.x - player.x, 0.0f, where.z - player.z));
    glm::vec3 f = game::unit_or_zero(glm::vec3(facing.x, 0.0f, facing.z));
    if (f == glm::vec3(0.0f)) f = glm::vec3(0.0f, 0.0f, -1.0f);
    const glm::vec3 right(-f.z, 0.0f, f.x);
    return std::clamp(glm::dot(to, right), -1.0f, 1.0f);
}

FrameEvents SoundWatch::listen(const game::Game& game, bool paused) {
    FrameEvents events;
    Heard now;
    now.level = game.level;
    now.clock = game.clock;
    now.phase = static_cast<std::uint32_t>(game.phase);
    now.bolts = game.bolts.size();
    now.throws = game.throws;
    now.catches = game.catches;
    for (int i = 0; i < 3; ++i) now.nodes[i] = game.nodes[i];
    now.gravity_hp = game.gravity_hp;
    now.vertical_speed = game.vertical_speed;

    const bool fresh = !last_ || last_->level != now.level || !(now.clock >= last_->clock) ||
                       (last_->phase != static_cast<std::uint32_t>(game::Phase::Fight) &&
                        now.phase == static_cast<std::uint32_t>(game::Phase::Fight));
    if (fresh || paused) {
        if (fresh) last_ = now;
        return events;
    }
    const Heard& was = *last_;
    const float since = now.clock - was.clock;

    // The giant's cannon: every new bolt starts at the muzzle.
    if (now.bolts > was.bolts) {
        events.add(heard_at(Sound::Cannon, game, game.bolts[was.bolts].pos));
    }
    // Marks whose bolt came down in this frame's game time: thunder where
    // lightning falls, a crash where the harbour's pursuit debris lands.
    const Sound strike = game.info().lightning ? Sound::Thunder : Sound::Break;
    for (const game::Strike& s : game.strikes) {
        const float after = s.age - game::STRIKE_DELAY;
        if (s.struck && after >= 0.0f && after < since) events.add(heard_at(strike, game, s.pos));
    }
    if (now.throws > was.throws) events.add(own(Sound::Throw));
    if (now.catches > was.catches) events.add(own(Sound::Catch));
    for (std::size_t i = 0; i < 3; ++i) {
        if (was.nodes[i] > 0.0f && !(now.nodes[i] > 0.0f)) {
            events.add(heard_at(Sound::Break, game, game.weak_point(i)));
        }
    }
    if (was.gravity_hp > 0.0f && !(now.gravity_hp > 0.0f)) {
        events.add(heard_at(Sound::Break, game, game.weak_point(game::GRAVITY_NODE)));
    }
    // A jump sets the speed at once from standing; the harbour's ride only
    // builds it up.
    if (now.vertical_speed > JUMP_SPEED && !(was.vertical_speed > 0.0f)) events.add(own(Sound::Jump));
    if (now.vertical_speed == 0.0f && was.vertical_speed < -LANDING_SPEED) events.add(own(Sound::Land));
    if (was.phase == static_cast<std::uint32_t>(game::Phase::Fight)) {
        if (game.phase == game::Phase::Won) events.add(own(Sound::Victory));
        if (game.phase == game::Phase::Lost) events.add(own(Sound::Defeat));
    }
    last_ = now;
    return events;
}

}  // namespace audio

#include "audio/control.h"

#include <algorithm>

#include "game/game.h"
#include "game/math.h"
#include "gravity/gravity.h"

namespace audio {

void Control::publish(const Levels& levels) {
    clock.store(levels.clock);
    lift.store(levels.lift);
    intensity.store(levels.intensity);
    flash.store(levels.flash);
    health.store(levels.health, std::memory_order_relaxed);
    holding.store(levels.holding);
    active.store(levels.active);
}

Levels Control::read() const {
    Levels levels;
    levels.clock = clock.load();
    levels.intensity = intensity.load();
    levels.lift = lift.load();
    levels.flash = flash.load();
    levels.health = health.load(std::memory_order_relaxed);
    levels.active = active.load();
    levels.muted = muted.load();
    levels.holding = holding.load();
    levels.master = master.load();
    levels.music = music.load();
    levels.effects = effects.load();
    return levels;
}

void Control::set_volumes(float master_volume, float music_volume, float effects_volume) {
    master.store(master_volume);
    music.store(music_volume);
    effects.store(effects_volume);
}

void Control::post(const SoundEvent& event) {
    const std::uint32_t n = events_posted.load(std::memory_order_relaxed);
    EventSlot& slot = events[n % EVENT_SLOTS];
    slot.sound.store(static_cast<std::uint32_t>(event.sound), std::memory_order_relaxed);
    slot.pan.store(event.pan);
    slot.distance.store(event.distance);
    events_posted.store(n + 1, std::memory_order_release);
}

float surge_ramp(const game::Game& game) {
    // The surge part of the harbor cycle, while the gravity node stands.
    if (!game.on_port() || !(game.run.clock >= game::HARBOR_START) || !(game.giant.hp[game::GRAVITY_NODE] > 0.0f))
        return 0.0f;
    const float m = game::harbor_cycle(game.run.clock);
    return m < game::SURGE_END ? m / 6.0f : 0.0f;
}

Levels levels_for(const game::Game& game, bool paused) {
    Levels levels;
    levels.clock = game.run.clock;
    levels.lift = game.harbor_lift() + surge_ramp(game);
    // The pattern doubles once the core is exposed: the last stretch of the fight.
    levels.intensity = game.open() ? 0.9f : 0.45f;
    levels.flash = std::max(game.effects.flash, 0.3f * game.effects.magnet_pulse);
    levels.health = game::to_count(game.player.health);
    levels.holding = game.player.held.has_value();
    levels.active = game.run.phase == game::Phase::Fight && !paused;
    return levels;
}

}  // namespace audio

/*
 * Derives the synthesiser's levels from a game state and moves them through the shared atomics.
 * levels_for builds a Levels, publish stores it cell by cell, and read gathers a snapshot for the
 * audio side, adding the mute flag and volumes that publish leaves alone. One-off sounds take a
 * separate path through post, which fills a slot first and raises the count last, because take
 * reads slots up to that count.
 */
#include "audio/control.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "audio/control_events.h"

#include "game/game.h"
#include "game/math.h"
#include "gravity/gravity.h"

namespace audio {
namespace {

// An infinite or NaN distance becomes 0, as if at the player, so neither gets into the levels.
float finite_distance(glm::vec3 a, glm::vec3 b) {
    const float d = game::distance(a, b);
    return std::isfinite(d) ? d : 0.0f;
}

}  // namespace

void Control::publish(const Levels& levels) {
    clock.store(levels.clock);
    lift.store(levels.lift);
    intensity.store(levels.intensity);
    flash.store(levels.flash);
    health.store(levels.health, std::memory_order_relaxed);
    holding.store(levels.holding);
    active.store(levels.active);
    giant_pan.store(levels.giant_pan);
    giant_distance.store(levels.giant_distance);
    shell_pan.store(levels.shell_pan);
    shell_distance.store(levels.shell_distance);
    title.store(levels.title);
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
    levels.giant_pan = giant_pan.load();
    levels.giant_distance = giant_distance.load();
    levels.shell_pan = shell_pan.load();
    levels.shell_distance = shell_distance.load();
    levels.title = title.load();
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
    // Relaxed is enough while a single thread posts; two at once would pick the same slot. The
    // count wraps at a multiple of 16, so slot order runs on unbroken.
    const std::uint32_t n = events_posted.load(std::memory_order_relaxed);
    EventSlot& slot = events[n % EVENT_SLOTS];
    slot.sound.store(static_cast<std::uint32_t>(event.sound), std::memory_order_relaxed);
    slot.pan.store(event.pan);
    slot.distance.store(event.distance);
    // Must follow the slot's stores: the release pairs with the acquire in take, so a reader that
    // sees n + 1 also sees this event.
    events_posted.store(n + 1, std::memory_order_release);
}

float surge_ramp(const game::Game& game) {
    // The surge part of the harbor cycle, while the gravity node stands.
    if (!game.on_port()) return 0.0f;
    const game::HarborCycle& h = game.port_info().harbor;
    if (!(game.run.clock >= h.start) || !(game.giant.hp[game::GRAVITY_NODE] > 0.0f)) return 0.0f;
    const float m = game::harbor_cycle(h, game.run.clock);
    // With a surge end of 3, m = 1.5 gives 0.25, and the ramp drops straight to 0 at m = 3.
    return m < h.surge_end ? m / 6.0f : 0.0f;
}

Levels levels_for(const game::Game& game, bool paused) {
    Levels levels;
    levels.clock = game.run.clock;
    levels.lift = game.harbor_lift() + surge_ramp(game);
    // The pattern doubles once the core is exposed: the last stretch of the fight.
    levels.intensity = game.open() ? 0.9f : 0.45f;
    // The larger wins, not the sum: a flash of 0.2 with a pulse of 1 gives 0.3.
    levels.flash = std::max(game.effects.flash, 0.3f * game.effects.magnet_pulse);
    levels.health = game::to_count(game.player.health);
    levels.holding = game.player.held.has_value();
    levels.active = game.run.phase == game::Phase::Fight && !paused;
    levels.title = game.run.phase == game::Phase::Title;
    // Heard from the ears, placed by the view, as the event sounds are.
    const glm::vec3 ear = game.player.pos + glm::vec3(0.0f, EAR_HEIGHT, 0.0f);
    const glm::vec3 giant = game.weak_point(game::CORE);
    levels.giant_pan = pan_of(giant, game.player.pos, game.player.facing);
    levels.giant_distance = finite_distance(giant, ear);
    // Without a bolt the shell fields keep their defaults, which mean unheard; the cap below gives
    // a bolt 60 m away that same 40.
    if (const std::optional<std::size_t> bolt = nearest_bolt(game)) {
        const glm::vec3 at = game.objects.bolts[*bolt].pos;
        levels.shell_pan = pan_of(at, game.player.pos, game.player.facing);
        levels.shell_distance = std::min(finite_distance(at, ear), Levels::SHELL_HEARD);
    }
    return levels;
}

}  // namespace audio

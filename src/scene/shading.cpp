#include "scene/shading.h"

#include <algorithm>

#include <fmt/format.h>

#include "game/game.h"
#include "game/math.h"

namespace scene {

Shading level_shading(const game::LevelInfo& level) {
    Shading s;
    s.sky = level.look.sky;
    s.tint = level.look.tint;
    s.rail_light = level.hot_rails != nullptr;
    s.harbour_light = level.port != nullptr;
    return s;
}

float heat_or_lift(const game::Game& game) {
    if (game.on_port()) return game.harbor_lift();
    // The hot rails' cycle; never negative, and a tiny negative clock must not give the period.
    if (const game::HotRails* rails = game.info().hot_rails) return game::wrap(game.run.clock, rails->period);
    return 0.0f;
}

float hurt_flash(const game::Game& game) {
    // A hit on the player sets the flash and the recovery together; other
    // flashes (the player's own hits, a stomp) leave the recovery at 0.
    // A run that ended on a hit keeps its last flash: the card shows no red.
    if (game.run.phase != game::Phase::Fight) return 0.0f;
    return game.player.invulnerable > 0.0f ? game.effects.flash : 0.0f;
}

Shading frame_shading(const game::Game& game) {
    Shading s = level_shading(game.info());
    s.clock = game.run.clock;
    s.core_glow = game.giant.heart_free ? 0.3f : 1.0f;
    s.giant_root = {game.giant.root.x, game.giant.root.z};
    s.lightning_flash = game.effects.lightning_flash;
    s.hurt_flash = hurt_flash(game);
    s.heat_or_lift = heat_or_lift(game);
    s.shell_count = std::min(SHELL_LIGHTS, game.objects.bolts.size());
    for (std::size_t i = 0; i < s.shell_count; ++i) s.shells[i] = game.objects.bolts[i].pos;
    return s;
}

std::string frame_caption(const game::Game& game) {
    return fmt::format("phase={} t={:.2f}", game::phase_name(game.run.phase), game.run.clock);
}

}  // namespace scene

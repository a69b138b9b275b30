#include "render/uniforms.h"

#include <algorithm>
#include <cmath>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "game/game.h"
#include "game/math.h"
#include "scene/camera.h"

namespace render {

glm::mat4 shadow_matrix() {
    const glm::mat4 projection = glm::orthoRH_ZO(-43.0f, 43.0f, -43.0f, 43.0f, 1.0f, 160.0f);
    const glm::mat4 view = glm::lookAtRH(glm::vec3(-40.0f, 75.0f, 35.0f),
                                         glm::vec3(0.0f, 4.0f, 0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    return projection * view;
}

float heat_or_lift(const game::Game& game) {
    if (game.on_port()) return game.harbor_lift();
    // The hot rails' cycle; never negative, and a tiny negative clock must not give 8.
    return game::wrap(game.run.clock, game::FOUNDRY_RAILS.period);
}

float hurt_flash(const game::Game& game) {
    // A hit on the player sets the flash and the recovery together; other
    // flashes (the player's own hits, a stomp) leave the recovery at 0.
    // A run that ended on a hit keeps its last flash: the card shows no red.
    if (game.run.phase != game::Phase::Fight) return 0.0f;
    return game.player.invulnerable > 0.0f ? game.effects.flash : 0.0f;
}

Uniforms make_uniforms(const game::Game& game, const scene::Camera& camera, float screen_flash) {
    Uniforms u;
    u.vp = camera.vp();
    u.light = shadow_matrix();
    u.inverse = glm::inverse(u.vp);
    u.eye = glm::vec4(camera.eye, 1.0f);
    u.clock = glm::vec4(game.run.clock, game.giant.heart_free ? 0.3f : 1.0f, game.giant.root.x, game.giant.root.z);
    u.theme = glm::vec4(static_cast<float>(game.run.level), screen_flash * game.effects.lightning_flash,
                        heat_or_lift(game), screen_flash * hurt_flash(game));
    const std::size_t lit = std::min(LAMP_COUNT, game.objects.bolts.size());
    for (std::size_t i = 0; i < lit; ++i) u.lamps[i] = glm::vec4(game.objects.bolts[i].pos, 1.0f);
    return u;
}

}  // namespace render

// The frame, composed from the game state alone.
//
// The order below is the order the frame is emitted in: ground, the level's
// floor or harbour, lamps, scenery, strike marks, the beacon, the colossard,
// the actors and effects, and last the display. No world geometry is culled:
// the whole level goes out every frame whatever the camera sees, so the same
// game state always yields byte-identical vertex lists.
#include "scene/hud.h"
#include "scene/race.h"
#include "scene/stages.h"

namespace scene {

Scene Scene::build(const game::Game& game, const Camera& camera, bool paused, float width,
                   float height, float cursor_x, float cursor_y) {
    return build(game, camera, paused, width, height, cursor_x, cursor_y, RaceView{});
}

Scene Scene::build(const game::Game& game, const Camera& camera, bool paused, float width,
                   float height, float cursor_x, float cursor_y, const RaceView& race,
                   const Overlay* overlay) {
    Scene scene;
    scene.rebuild(game, camera, paused, width, height, cursor_x, cursor_y, race, overlay);
    return scene;
}

void Scene::rebuild(const game::Game& game, const Camera& camera, bool paused, float width,
                    float height, float cursor_x, float cursor_y) {
    rebuild(game, camera, paused, width, height, cursor_x, cursor_y, RaceView{});
}

void Scene::rebuild(const game::Game& game, const Camera& camera, bool paused, float width,
                    float height, float cursor_x, float cursor_y, const RaceView& race,
                    const Overlay* overlay) {
    Scene& scene = *this;
    world.clear();
    ui.clear();
    ghost.clear();
    world.reserve(WORLD_RESERVE);
    ui.reserve(UI_RESERVE);

    // Checks the level index once for every stage below.
    level_info(game);
    const glm::vec4 accent = level_accent(game.run.level);

    shading = frame_shading(game);
    add_ground(scene, game);
    if (game.on_port()) {
        add_port_scenery(scene, game);  // quays instead of the floor slab
    } else {
        add_floor_slab(scene, game);
    }
    add_street_lamps(scene, accent);
    add_level_scenery(scene, game, accent);
    add_strike_marks(scene, game);
    add_floor_lines_and_beacon(scene, game);
    add_giant(scene, game);
    add_actors(scene, game, camera);
    if (race.ghost) add_ghost(scene, *race.ghost);
    if (race.world_ghost) add_ghost(scene, *race.world_ghost, true);
    add_hud(scene, game, camera, paused, width, height, cursor_x, cursor_y, race, overlay);
    // Last, the accents for the player's colour vision.
    if (overlay && overlay->vision != Vision::Normal) {
        remap_world_accents(world, overlay->vision);
        remap_world_accents(ghost, overlay->vision);
        remap_ui_accents(ui, overlay->vision);
    }
}

}  // namespace scene

// The best run's ghost and the forms of the split times.
#include "scene/race.h"

#include <cstdlib>
#include <utility>

#include <fmt/format.h>

#include "game/game.h"
#include "scene/stages.h"

namespace scene {
namespace {

// Cool, faintly glowing colours, so the ghost reads as light rather than
// metal; the renderer draws it see-through.
constexpr MachineStyle GHOST_STYLE{
    {0.05f, 0.14f, 0.26f, 0.3f},  // tracks and cab
    {0.08f, 0.22f, 0.4f, 0.3f},   // wheels
    {0.22f, 0.5f, 0.9f, 0.45f},   // body
    {0.3f, 0.75f, 1.0f, 1.6f},    // emitters and visor
    {0.25f, 0.6f, 1.0f, 1.2f},    // ring
    true,                         // disc wheels
};

// The world's best: the same light, warm.
constexpr MachineStyle WORLD_GHOST_STYLE{
    {0.26f, 0.16f, 0.04f, 0.3f},  // tracks and cab
    {0.4f, 0.26f, 0.06f, 0.3f},   // wheels
    {0.9f, 0.62f, 0.18f, 0.45f},  // body
    {1.0f, 0.82f, 0.3f, 1.6f},    // emitters and visor
    {1.0f, 0.72f, 0.25f, 1.2f},   // ring
    true,                         // disc wheels
};

constexpr glm::vec4 AHEAD_GREEN{0.35f, 0.95f, 0.4f, 1.0f};
constexpr glm::vec4 BEHIND_RED{1.0f, 0.3f, 0.25f, 1.0f};
constexpr glm::vec4 EVEN_WHITE{0.84f, 0.91f, 0.90f, 1.0f};  // the HUD's white

}  // namespace

std::string split_time_text(std::uint32_t ms) {
    const std::uint64_t cs = (static_cast<std::uint64_t>(ms) + 5) / 10;
    return fmt::format("{}.{:02}", cs / 100, cs % 100);
}

std::string split_delta_text(std::int64_t ms) {
    const std::uint64_t magnitude =
        ms < 0 ? static_cast<std::uint64_t>(-(ms + 1)) + 1 : static_cast<std::uint64_t>(ms);
    const std::uint64_t cs = (magnitude + 5) / 10;
    const char* sign = ms < 0 ? "-" : ms > 0 ? "+" : "";
    return fmt::format("{}{}.{:02}", sign, cs / 100, cs % 100);
}

glm::vec4 split_delta_color(std::int64_t ms) {
    if (ms < 0) return AHEAD_GREEN;
    if (ms > 0) return BEHIND_RED;
    return EVEN_WHITE;
}

void add_ghost(Scene& scene, const game::Game& ghost, bool world) {
    // The machine's emitters append to the world list: lend them the ghost's
    // list for the moment, so its room is kept from frame to frame.
    std::swap(scene.world, scene.ghost);
    add_machine(scene, ghost.player.pos, ghost.player.facing, world ? WORLD_GHOST_STYLE : GHOST_STYLE);
    std::swap(scene.world, scene.ghost);
}

}  // namespace scene

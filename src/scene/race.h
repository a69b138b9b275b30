// Racing the best run: what the frame shows of it beside the live game.
//
// The window hands a `RaceView` to `Scene::build`: the best run's own `Game`
// stepped to the live clock (its player is drawn as a translucent, cool
// machine in the scene's `ghost` list, which casts no shadow), the latest
// split time and its difference to the best run, and on the victory card the
// table of this run's splits beside the best run's. An empty `RaceView` (the
// default) draws nothing more, so a frame without one is unchanged.
//
// Times are whole milliseconds of the game clock. A difference is negative
// when the live run is ahead: "-1.24" in green, "+0.80" in red, "0.00" in
// white.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace game {
struct Game;
}

namespace scene {

struct Scene;
struct Camera;

// Seconds after a milestone that its split stays on screen.
constexpr float SPLIT_SHOW_SECONDS = 3.0f;
constexpr std::size_t MAX_SPLIT_ROWS = 8;

// One milestone of the level in the splits table.
struct SplitRow {
    std::string_view name;              // "MODULE 1", "HEART FREE", "BEACON" ...
    std::optional<std::uint32_t> ms;    // this run's time
    std::optional<std::uint32_t> best;  // the best run's time
};

struct RaceView {
    // The best run's state at the live clock; absent when there is no ghost.
    const game::Game* ghost = nullptr;
    // The ghost has passed more milestones than the live run: it is labelled
    // "BEST" with its distance whenever it is off screen.
    bool ghost_ahead = false;

    // The board's fastest run of this level and rules at the live clock, in
    // a second, warm ghost colour, tagged "WORLD 9M ALEX" with its player's
    // name; absent when the world's ghost is not raced.
    const game::Game* world_ghost = nullptr;
    std::string_view world_name;

    // The latest split of the live run, shown for SPLIT_SHOW_SECONDS of its
    // clock while fighting.
    struct Split {
        std::string_view name;
        std::uint32_t ms = 0;
        std::optional<std::int64_t> delta;  // to the best run's same milestone
    };
    std::optional<Split> split;

    // The victory card's table, in the level's milestone order.
    std::array<SplitRow, MAX_SPLIT_ROWS> rows{};
    std::size_t row_count = 0;
    std::optional<std::uint32_t> sum_of_best;  // of the best segments ever played

    // The run just played can be watched from its card (key V).
    bool can_watch = false;
};

// "19.94": seconds with two decimals, from milliseconds (rounded).
std::string split_time_text(std::uint32_t ms);
// "-1.24", "+0.80", "0.00".
std::string split_delta_text(std::int64_t ms);
// Green ahead (negative), red behind, white when equal.
glm::vec4 split_delta_color(std::int64_t ms);

// The ghost's machine, appended to the scene's `ghost` list: the player's
// best in cool blue, the world's (`world`) in warm gold.
void add_ghost(Scene& scene, const game::Game& ghost, bool world = false);

}  // namespace scene

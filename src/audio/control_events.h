// The fight's sound events, found by comparing each drawn frame's game with
// the one before: nothing is added to the game for them.
//
// A shot is a bolt more than before, a strike is a lightning mark whose bolt
// came down since the last frame, a throw, a catch and a broken module are
// counters or hit points that moved, a jump and a landing are the player's
// vertical speed leaving or reaching zero, and the end of the run is the
// phase leaving the fight. A restart, a level change or a clock that runs
// backwards starts the comparison afresh without a sound. Each event is
// panned by where it happens relative to the player's view.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include <glm/vec3.hpp>

#include "audio/control.h"

namespace game {
struct Game;
}

namespace audio {

// The events of one frame (a busy frame keeps its first sixteen).
struct FrameEvents {
    std::array<SoundEvent, 16> items{};
    std::size_t count = 0;
    void add(const SoundEvent& e) {
        if (count < items.size()) items[count++] = e;
    }
    const SoundEvent* begin() const { return items.data(); }
    const SoundEvent* end() const { return items.data() + count; }
};

class SoundWatch {
public:
    // The events between the last frame heard and `game`; none while paused
    // (nothing moves) and none for the first frame.
    FrameEvents listen(const game::Game& game, bool paused);

private:
    // What the comparison needs of a frame.
    struct Heard {
        std::size_t level = 0;
        float clock = 0.0f;
        std::uint32_t phase = 0;
        std::size_t bolts = 0;
        std::uint32_t throws = 0;
        std::uint32_t catches = 0;
        float nodes[3] = {0.0f, 0.0f, 0.0f};
        float gravity_hp = 0.0f;
        float vertical_speed = 0.0f;
    };
    std::optional<Heard> last_;
};

// Pan of a sound at `where` for a player at `player` looking along the
// horizontal `facing`: -1 on the left, 1 on the right, 0 ahead, behind or at
// the player.
float pan_of(glm::vec3 where, glm::vec3 player, glm::vec3 facing);

}  // namespace audio

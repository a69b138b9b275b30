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
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "audio/control.h"
#include "game/rules.h"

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
        std::array<float, game::WEAK_POINT_COUNT> hp{};  // the weak points' hit points
        float vertical_speed = 0.0f;
        std::size_t strikes = 0;
        std::size_t rings = 0;
        float stomp_time = 0.0f;
        float health = 0.0f;
        std::uint32_t hits = 0;
        float damage_taken = 0.0f;
        float held_heat = 0.0f;      // of a held shell; 0 when none
        float nearest_bolt = 0.0f;   // metres from the player's chest; infinite without bolts
        std::uint32_t harbor = 0;    // the harbour's phase
        bool rails_hot = false;
    };
    std::optional<Heard> last_;
};

// Where the player hears from: this far above the feet, m.
constexpr float EAR_HEIGHT = 1.7f;

// The nearest live shell to the player's chest, as an index, or none.
std::optional<std::size_t> nearest_bolt(const game::Game& game);

// Pan of a sound at `where` for a player at `player` looking along the
// horizontal `facing`: -1 on the left, 1 on the right, 0 ahead, behind or at
// the player.
float pan_of(glm::vec3 where, glm::vec3 player, glm::vec3 facing);
// Its bearing: radians from `facing`, positive to the right, in -pi..pi; 0 at
// the player.
float bearing_of(glm::vec3 where, glm::vec3 player, glm::vec3 facing);

// What a caption calls the sound ("CANNON"); empty for the sounds that are
// not captioned (the player's own steps, throws and catches, the stings).
std::string_view cue_name(Sound sound);
// Whether the caption says where the sound came from.
bool cue_directed(Sound sound);

// The captions on screen: each captioned event for as long as its sound
// lasts, at least `CUE_SECONDS`, by the game clock. A clock that runs
// backwards (a restart) clears them.
class CueLog {
public:
    static constexpr float CUE_SECONDS = 2.5f;
    static constexpr std::size_t MOST = 4;  // the newest are kept
    struct Shown {
        Sound sound;
        float bearing;
        float at;      // the clock it was heard at
        float length;  // s it shows for
    };
    void hear(const FrameEvents& events, float clock);
    // The captions still showing at `clock`, oldest first, and how much of
    // each is left (1 just heard .. 0 gone).
    template <class Each>
    void each(float clock, Each&& each) const {
        for (const Shown& s : shown_) {
            const float left = 1.0f - (clock - s.at) / s.length;
            if (left > 0.0f && left <= 1.0f) each(s, left);
        }
    }

private:
    std::vector<Shown> shown_;
    float clock_ = 0.0f;
};

// Distances and thresholds of the warnings.
constexpr float INCOMING_RANGE = 8.0f;   // m from the chest: a shell this close is announced
constexpr float LOW_HEALTH = 30.0f;      // the alarm's threshold
constexpr float OVERHEAT_WARNING = 2.5f; // s held: a second before a shell overheats

}  // namespace audio

// The first fight's teacher and the defeat card's recap, found by comparing
// each played frame's game with the one before, as the event sounds are:
// nothing is added to `Game`, and nothing here changes a rule or pauses the
// fight.
//
// The lessons come in the order a new player meets them: look at metal, lift
// it, throw it at the marked joint, dash; a salvo in flight brings the catch
// lesson forward and a shockwave the jump lesson, and once the heart is free
// the carry lesson takes over. A lesson's prompt waits for its action, then
// fades out over `FADE_SECONDS`; after `PLAIN_AFTER_SECONDS` of nothing, or
// after a failure (a throw that hit nothing, a shell or a shockwave that hit
// the player), it says the same more plainly. Prompts are texts with the
// HUD's key words ("LMB", "SPACE"), so they name the player's own bindings.
//
// Every fight also gets the recap: what hurt the player and how often, how
// far the run got and when, and one tip for what hurt most (the play core
// adds the run's best split before the tip).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/game.h"
#include "scene/guide_overlay.h"

namespace guide {

constexpr float FADE_SECONDS = 1.0f;         // game time a done prompt takes to fade
constexpr float PLAIN_AFTER_SECONDS = 10.0f; // game time of nothing before the plainer words
constexpr float NOTE_SECONDS = 5.0f;         // an explanation's time on screen
constexpr float MISS_SECONDS = 2.0f;         // a throw with no hit this long after it missed

enum class Lesson : std::uint8_t {
    Look,   // put the crosshair on a liftable piece
    Lift,   // hold the magnet on it
    Throw,  // release it at the marked joint (done on a hit)
    Catch,  // tap the magnet as a shell arrives (brought forward by the first salvo)
    Jump,   // jump a shockwave (brought forward by the first ring)
    Dash,   // dash once
    Carry,  // free heart: lift it, then carry it to the beacon (done on the win)
};
constexpr std::size_t LESSON_COUNT = 7;

// The metal to outline: pieces within `OUTLINE_RANGE` of the chest that are
// not flying or held and are not the heart, nearest first, at most
// `MAX_OUTLINED` (a player walking in sees them before they are in reach).
constexpr float OUTLINE_RANGE = 30.0f;
constexpr std::size_t MAX_OUTLINED = 12;
std::vector<glm::vec3> outlined_metal(const game::Game& game);
// The weak point a held piece should go to: the core once it is open, else
// the leg while it stands, else the cannon.
std::size_t throw_target(const game::Game& game);

// The words of a lesson: first as taught, then more plainly.
std::string_view lesson_text(Lesson lesson, bool plain, bool carrying);

// What hurt the player, told apart by the damage it dealt and what moved with it.
enum class Harm : std::uint8_t { Shell, Shockwave, Lightning, Overheat, Rail, Harbour };
constexpr std::size_t HARM_COUNT = 6;
std::string_view harm_name(Harm harm);  // "SHELLS", "SHOCKWAVES", ...
std::string_view harm_tip(Harm harm);   // one line, with key words

class Coach {
public:
    // Whether the lessons are given (level 1 until it is won, or asked for
    // from the options); the recap and the explanations are kept either way.
    bool teaching = false;

    // One played frame: the game after its update and the input it got.
    // A restart, a level change or a clock that runs backwards starts afresh.
    void observe(const game::Game& game, const game::Input& input);

    // The current prompt, its opacity, the explanation note and the recap,
    // added to `guidance` for the game as last observed.
    void fill(scene::Guidance& guidance, const game::Game& game) const;

    // Inspection for the tests and the synthetic player.
    std::optional<Lesson> current() const { return current_; }
    bool done(Lesson lesson) const { return done_[static_cast<std::size_t>(lesson)]; }
    bool plain() const { return plain_; }
    std::uint32_t harm_count(Harm harm) const { return harms_[static_cast<std::size_t>(harm)]; }

private:
    struct Seen {
        std::size_t level = 0;
        float clock = 0.0f;
        game::Phase phase = game::Phase::Title;
        std::size_t bolts = 0;
        std::size_t rings = 0;
        std::uint32_t throws = 0;
        std::uint32_t hits = 0;
        std::uint32_t catches = 0;
        std::uint32_t perfect_catches = 0;
        std::uint32_t air_hits = 0;
        std::uint32_t evades = 0;
        std::uint32_t chain = 0;
        float damage_taken = 0.0f;
        float dash_time = 0.0f;
        bool held = false;
        bool heart_free = false;
        bool open = false;
        std::uint32_t destroyed = 0;
        std::string_view message;
    };
    static Seen seen(const game::Game& game);
    void start_afresh(const Seen& now);
    void learn(const game::Game& game, const game::Input& input, const Seen& was, const Seen& now);
    void count_harm(const game::Game& game, const Seen& was, const Seen& now);
    void note_firsts(const Seen& was, const Seen& now);
    std::optional<Lesson> choose(const game::Game& game) const;

    std::optional<Seen> last_;
    std::array<bool, LESSON_COUNT> done_{};
    std::array<bool, LESSON_COUNT> triggered_{};
    std::optional<Lesson> current_;
    float current_since_ = 0.0f;  // clock the current prompt came up (or was last acted on)
    bool plain_ = false;
    std::optional<Lesson> fading_;
    float fading_since_ = 0.0f;
    std::optional<float> missed_throw_at_;  // a throw waiting for its hit
    // Explanations, each once per run of the program.
    std::array<bool, 3> explained_{};
    std::string_view note_;
    float note_since_ = 0.0f;
    // The recap of the fight.
    std::array<std::uint32_t, HARM_COUNT> harms_{};
    std::optional<Harm> last_harm_;
    std::optional<float> reached_at_;
    std::string_view reached_;
};

}  // namespace guide

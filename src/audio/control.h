// The control block: the only data shared between the game thread and the
// audio callback.
//
// Once per drawn frame the window handler publishes a handful of game values
// here (`Audio::update`); the synthesiser takes one snapshot at the start of
// every output buffer. Each field is its own atomic cell written and read with
// relaxed ordering (floats travel as their 32-bit patterns). There is no lock
// and no consistency between fields: every field is a level the synthesiser
// follows smoothly, so a buffer that sees half of an update is harmless.
// `muted` belongs to the player alone (key M) and is only ever flipped; the
// volumes are the player's too, set from the settings.
//
// Sound events (a cannon's shot, a landing) are not levels: each must be
// heard once. They travel through a small ring of slots: the game side fills
// a slot and then counts it with a release store; the synthesiser reads the
// count with an acquire load and takes the slots it has not seen. A reader
// that falls a whole ring behind skips to the newest events.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>

namespace game {
struct Game;
}

namespace audio {

// A float stored as its bit pattern in a relaxed atomic.
class AtomicFloat {
public:
    AtomicFloat() = default;
    explicit AtomicFloat(float v) : bits_(std::bit_cast<std::uint32_t>(v)) {}
    float load() const { return std::bit_cast<float>(bits_.load(std::memory_order_relaxed)); }
    void store(float v) { bits_.store(std::bit_cast<std::uint32_t>(v), std::memory_order_relaxed); }

private:
    std::atomic<std::uint32_t> bits_{0};  // 0 is the pattern of +0.0f
};

// A flag as a relaxed atomic byte, so it can be flipped with exclusive-or.
class AtomicFlag {
public:
    bool load() const { return bits_.load(std::memory_order_relaxed) != 0; }
    void store(bool v) { bits_.store(v ? 1 : 0, std::memory_order_relaxed); }
    void flip() { bits_.fetch_xor(1, std::memory_order_relaxed); }

private:
    std::atomic<std::uint8_t> bits_{0};
};

// One reading of the block: what the synthesiser works from for a buffer, and
// what the game side derives from a `Game` before publishing it.
struct Levels {
    float clock = 0.0f;      // the game clock, s
    float intensity = 0.0f;  // 0.45 while the core is armoured, 0.9 once it is exposed
    float lift = 0.0f;       // harbor lift level plus the port's surge ramp, 0..1.5
    float flash = 0.0f;      // impact flash, max(flash, 0.3 * magnet_pulse)
    std::uint32_t health = 0;  // whole hit points, truncated, never below 0
    bool active = false;     // fighting and not paused
    bool muted = false;      // the player muted the sound
    bool holding = false;    // the magnet holds a prop
    // Where the giant and the nearest live shell are heard from: pan -1 hard
    // left .. 1 hard right of the view, distance in metres from the player's
    // ears (a shell further than SHELL_HEARD, or none, is not heard).
    float giant_pan = 0.0f;
    float giant_distance = 0.0f;
    float shell_pan = 0.0f;
    float shell_distance = SHELL_HEARD;
    bool title = false;      // the title card is up: its theme plays
    // The player's volumes, 0..1 (settings), followed sample by sample.
    float master = 1.0f;
    float music = 1.0f;      // the pattern: thump, ticks, bass, opening swell, the title's theme
    float effects = 1.0f;    // impacts, magnet hum, alarm, the giant and the shells
    bool operator==(const Levels&) const = default;

    static constexpr float SHELL_HEARD = 40.0f;  // m
};

// The short synthesised sounds of the fight's events.
enum class Sound : std::uint32_t {
    Cannon,   // the giant's cannon fires: a boom
    Thunder,  // a lightning strike lands: thunder, later the further it is
    Throw,    // the player throws: a whoosh
    Jump,     // the player leaves the ground: a light step on metal
    Land,     // the player lands: a footfall on metal
    Catch,    // a shell is caught: a magnetic clang
    Break,    // a module of the giant breaks: a crunch
    Victory,  // the run is won: a rising sting
    Defeat,   // the run is lost: a falling sting
    // Warnings, each also captioned on screen when the player asks for it.
    Incoming,   // a live shell comes within range: a falling whistle
    Stomp,      // the giant winds up a stomp: a low rising groan
    Shockwave,  // a stomp's shockwave runs out: a deep sweep of noise
    HotRails,   // the foundry's rails heat: a sizzle over a hum
    Mark,       // a lightning mark appears: a crackle
    Surge,      // the harbour's gravity charges: a rising tone
    Slam,       // the harbour's slam is coming: a falling boom
    LowHealth,  // health falls under 30: two short beeps
    Overheat,   // a held shell is about to overheat: a hiss
    // Struck metal, each hit a little different.
    Impact,  // a throw strikes the giant: a heavy clang
    Hurt,    // the player is hit: a dull knock on the hull
    // The cards and the options screen.
    UiMove,     // the choice moves (another row, another level): a tick
    UiChange,   // a value changes: a higher tick
    UiConfirm,  // a choice is taken (start, open, close): a two-note chime
    UiType,     // a letter typed into (or taken out of) a typed row: a dry key click
};
inline constexpr std::uint32_t SOUND_KINDS = 24;

// One event as the synthesiser hears it.
struct SoundEvent {
    Sound sound = Sound::Land;
    float pan = 0.0f;       // -1 hard left .. 1 hard right of the view
    float distance = 0.0f;  // metres from the player
    // Radians from the player's view direction, positive to the right, in
    // -pi..pi; 0 for the player's own sounds. Shown, not heard: the ring
    // between the threads does not carry it.
    float bearing = 0.0f;
    bool operator==(const SoundEvent&) const = default;
};

// The shared block. A new one is all zero: inactive, so the output is silent
// until the first update.
struct Control {
    AtomicFloat clock;
    AtomicFloat intensity;
    AtomicFloat lift;
    AtomicFloat flash;
    std::atomic<std::uint32_t> health{0};
    AtomicFlag active;
    AtomicFlag muted;
    AtomicFlag holding;
    AtomicFloat giant_pan;
    AtomicFloat giant_distance;
    AtomicFloat shell_pan;
    AtomicFloat shell_distance{Levels::SHELL_HEARD};
    AtomicFlag title;
    AtomicFloat master{1.0f};  // the player's volumes, full until set
    AtomicFloat music{1.0f};
    AtomicFloat effects{1.0f};

    // Game side: stores every field of `levels` except `muted` and the volumes.
    void publish(const Levels& levels);
    // Game side, key M: flips `muted` (the only read-modify-write).
    void toggle_mute() { muted.flip(); }
    // Game side, settings: the three volumes, each 0..1.
    void set_volumes(float master_volume, float music_volume, float effects_volume);
    // Audio side: sixteen relaxed loads, once per buffer.
    Levels read() const;

    // Game side: one event into the ring.
    void post(const SoundEvent& event);
    // Audio side: calls `hear(event)` for every event posted since `seen`
    // (oldest first, at most a ring's worth) and moves `seen` on.
    template <class Hear>
    void take(std::uint32_t& seen, Hear&& hear) const {
        const std::uint32_t posted = events_posted.load(std::memory_order_acquire);
        if (posted - seen > EVENT_SLOTS) seen = posted - EVENT_SLOTS;
        for (; seen != posted; ++seen) {
            const EventSlot& slot = events[seen % EVENT_SLOTS];
            SoundEvent e;
            e.sound = static_cast<Sound>(slot.sound.load(std::memory_order_relaxed) % SOUND_KINDS);
            e.pan = slot.pan.load();
            e.distance = slot.distance.load();
            hear(e);
        }
    }

    static constexpr std::uint32_t EVENT_SLOTS = 16;
    struct EventSlot {
        std::atomic<std::uint32_t> sound{0};
        AtomicFloat pan;
        AtomicFloat distance;
    };
    EventSlot events[EVENT_SLOTS];
    std::atomic<std::uint32_t> events_posted{0};  // counts every event ever posted (wraps)
};

// The values `Audio::update` publishes for `game` (`muted` left false), in the
// order the game hands them over: clock, lift with the port's surge ramp,
// intensity, flash, health, holding, active, then where the giant and the
// nearest shell are and whether the title card is up.
Levels levels_for(const game::Game& game, bool paused);

// The port level's surge ramp added to the lift: 0 except on level index 3
// while the clock is at least 2 s and the gravity node lives; then, with
// m = (clock - 2) mod 24, m / 6 for m < 3 (0 to 0.5 over the surge), else 0.
float surge_ramp(const game::Game& game);

}  // namespace audio

#include "replay/state_hash.h"

#include <bit>
#include <optional>
#include <string_view>
#include <vector>

#include "game/game.h"

namespace replay {

namespace {

// When one of these fails a field was added to (or removed from) `Game`, one
// of its parts or one of its records: hash it below, add it to the hash
// test's field table, bump RULES_VERSION and re-record the corpus; then
// update the size here.
constexpr bool WIDE = sizeof(void*) == 8;
static_assert(!WIDE || sizeof(game::Game) == 568, "Game changed: update state_hash and RULES_VERSION");
static_assert(!WIDE || sizeof(game::Player) == 96, "Player changed: update state_hash and RULES_VERSION");
static_assert(!WIDE || sizeof(game::Giant) == 68, "Giant changed: update state_hash and RULES_VERSION");
static_assert(!WIDE || sizeof(game::Objects) == 96, "Objects changed: update state_hash and RULES_VERSION");
static_assert(!WIDE || sizeof(game::Port) == 128, "Port changed: update state_hash and RULES_VERSION");
static_assert(!WIDE || sizeof(game::Score) == 48, "Score changed: update state_hash and RULES_VERSION");
static_assert(!WIDE || sizeof(game::Effects) == 40, "Effects changed: update state_hash and RULES_VERSION");
static_assert(!WIDE || sizeof(game::Display) == 56, "Display changed: update state_hash and RULES_VERSION");
static_assert(!WIDE || sizeof(game::Run) == 32, "Run changed: update state_hash and RULES_VERSION");
static_assert(!WIDE || sizeof(game::Prop) == 44, "Prop changed: update state_hash and RULES_VERSION");
static_assert(!WIDE || sizeof(game::Particle) == 44, "Particle changed: update state_hash and RULES_VERSION");
static_assert(!WIDE || sizeof(game::Ring) == 20, "Ring changed: update state_hash and RULES_VERSION");
static_assert(!WIDE || sizeof(game::Strike) == 20, "Strike changed: update state_hash and RULES_VERSION");
static_assert(!WIDE || sizeof(game::Bolt) == 24, "Bolt changed: update state_hash and RULES_VERSION");

// FNV-1a over 32-bit words, dealt round-robin to four lanes so the
// multiplies do not wait on each other; the lanes are folded together at the
// end in a fixed order.
struct Hasher {
    static constexpr std::uint64_t PRIME = 0x100000001b3ull;
    std::uint64_t lanes[4] = {0xcbf29ce484222325ull, 0x84222325cbf29ce4ull, 0x9ce484222325cbf2ull,
                              0x2325cbf29ce48422ull};
    std::size_t next = 0;

    void word(std::uint32_t w) {
        lanes[next] = (lanes[next] ^ w) * PRIME;
        next = (next + 1) & 3u;
    }
    std::uint64_t value() const {
        std::uint64_t h = lanes[0];
        for (std::size_t i = 1; i < 4; ++i) h = (h ^ (lanes[i] >> 29) ^ lanes[i]) * PRIME;
        return h ^ (h >> 32);
    }
    void add_u64(std::uint64_t v) {
        word(static_cast<std::uint32_t>(v));
        word(static_cast<std::uint32_t>(v >> 32));
    }
    void add(std::uint32_t v) { word(v); }
    void add(std::uint8_t v) { word(v); }
    void add(bool v) { word(v ? 1u : 0u); }
    void add(float v) { word(std::bit_cast<std::uint32_t>(v)); }
    void add(glm::vec3 v) {
        add(v.x);
        add(v.y);
        add(v.z);
    }
    void add(game::Phase v) { word(static_cast<std::uint32_t>(v)); }
    void add(game::PropKind v) { word(static_cast<std::uint32_t>(v)); }
    void add(game::HarborPhase v) { word(static_cast<std::uint32_t>(v)); }
    void add(std::string_view text) {
        add_u64(static_cast<std::uint64_t>(text.size()));
        for (char c : text) word(static_cast<unsigned char>(c));
    }
    void add(const std::optional<float>& v) {
        add(v.has_value());
        if (v) add(*v);
    }
    void add(const std::optional<std::size_t>& v) {
        add(v.has_value());
        if (v) add_u64(static_cast<std::uint64_t>(*v));
    }
    template <typename T>
    void add(const std::vector<T>& list) {
        add_u64(static_cast<std::uint64_t>(list.size()));
        for (const T& item : list) add(item);
    }

    void add(const game::Prop& p) {
        add(p.pos);
        add(p.vel);
        add(p.spin);
        add(p.heat);
        add(p.charge);
        add(p.kind);
        add(p.flying);
        add(p.airborne);
        add(p.charged);
        add(p.caught);
    }
    void add(const game::Particle& p) {
        add(p.pos);
        add(p.vel);
        add(p.life);
        add(p.color);
        add(p.size);
    }
    void add(const game::Ring& r) {
        add(r.pos);
        add(r.age);
        add(r.hit);
    }
    void add(const game::Strike& s) {
        add(s.pos);
        add(s.age);
        add(s.struck);
    }
    void add(const game::Bolt& b) {
        add(b.pos);
        add(b.vel);
    }
};

}  // namespace

// The words go in the order of the flat record `Game` once was, so every
// journal saved since keeps its hashes: moving a field between parts changes
// nothing here, and a new field is hashed where its part's list ends below.
std::uint64_t state_hash(const game::Game& g) {
    Hasher h;
    // Player and input
    h.add(g.player.pos);
    h.add(g.player.facing);
    h.add(g.player.vertical_speed);
    h.add(g.player.health);
    h.add(g.player.dash_time);
    h.add(g.player.dash_cooldown);
    h.add(g.player.invulnerable);
    h.add(g.player.stride);
    h.add(g.player.magnet);
    h.add(g.player.magnet_was);
    h.add(g.player.since_press);
    h.add(g.player.target);
    h.add(g.player.held);
    h.add(g.player.hold_time);
    h.add(g.player.carrying_heart);
    // Giant and weak points
    h.add(g.giant.root);
    h.add(g.giant.kneel);
    for (std::size_t w = game::LEG_NODE; w <= game::CORE; ++w) h.add(g.giant.hp[w]);
    h.add(g.giant.heart_free);
    h.add(g.giant.core_glow);
    h.add(g.giant.stomp_time);
    h.add(g.giant.stomp_at);
    h.add(g.giant.next_stomp);
    h.add(g.giant.next_salvo);
    h.add(g.giant.next_lightning);
    // Objects (the particles were among them)
    h.add(g.objects.props);
    h.add(g.effects.particles);
    h.add(g.objects.rings);
    h.add(g.objects.bolts);
    h.add(g.objects.strikes);
    // Port level (the gravity node's hit points were its first field)
    h.add(g.giant.hp[game::GRAVITY_NODE]);
    h.add(g.port.collapse_at);
    h.add(g.port.collapse_lift);
    h.add(g.port.gravity_phase);
    h.add(g.port.anchor);
    h.add(g.port.anchor_offset);
    for (const auto& b : g.port.bridges) h.add(b);
    h.add(g.port.sabotage_at);
    h.add(g.port.crane);
    h.add(g.port.heart_at);
    h.add(g.port.next_pursuit);
    h.add(g.port.boarded);
    h.add(g.port.rides);
    h.add(g.port.anchored);
    h.add(g.port.charged_hits);
    h.add(g.port.blocks);
    h.add(g.port.recoveries);
    // Scoring and counters
    h.add(g.score.points);
    h.add(g.score.chain);
    h.add(g.score.max_chain);
    h.add(g.score.chain_time);
    h.add(g.score.hits);
    h.add(g.score.destroyed);
    h.add(g.score.throws);
    h.add(g.score.catches);
    h.add(g.score.perfect_catches);
    h.add(g.score.air_hits);
    h.add(g.score.evades);
    h.add(g.score.damage_taken);
    h.add(g.display.best);
    // Presentation and timing: the run, the display and the effects, interleaved
    h.add_u64(static_cast<std::uint64_t>(g.run.level));
    h.add(g.run.phase);
    h.add(g.run.clock);
    h.add(g.run.accumulator);
    h.add(g.display.message);
    h.add(g.display.message_time);
    h.add(g.display.banner);
    h.add(g.display.banner_time);
    h.add(g.display.shake);
    h.add(g.effects.flash);
    h.add(g.effects.magnet_pulse);
    h.add(g.effects.hit_stop);
    h.add(g.effects.lightning_flash);
    h.add(g.run.rng);
    // An assisted run is another game; without assists the hash is the one
    // every journal recorded before there were any.
    if (g.run.assists.any()) h.add(game::pack(g.run.assists));
    return h.value();
}

}  // namespace replay

#include "replay/state_hash.h"

#include <bit>
#include <optional>
#include <string_view>
#include <vector>

#include "game/game.h"

namespace replay {

namespace {

// When one of these fails a field was added to (or removed from) `Game` or
// one of its records: hash it
// below, add it to the hash test's field table, bump RULES_VERSION and
// re-record the corpus; then update the size here.
constexpr bool WIDE = sizeof(void*) == 8;
static_assert(!WIDE || sizeof(game::Game) == 576, "Game changed: update state_hash, its field table test and RULES_VERSION");
static_assert(!WIDE || sizeof(game::Prop) == 44, "Prop changed: update state_hash, its field table test and RULES_VERSION");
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

std::uint64_t state_hash(const game::Game& g) {
    Hasher h;
    // Player and input
    h.add(g.player);
    h.add(g.facing);
    h.add(g.vertical_speed);
    h.add(g.health);
    h.add(g.dash_time);
    h.add(g.dash_cooldown);
    h.add(g.invulnerable);
    h.add(g.stride);
    h.add(g.magnet);
    h.add(g.magnet_was);
    h.add(g.since_press);
    h.add(g.target);
    h.add(g.held);
    h.add(g.hold_time);
    h.add(g.carrying_heart);
    // Giant and weak points
    h.add(g.giant);
    h.add(g.kneel);
    for (float n : g.nodes) h.add(n);
    h.add(g.heart_free);
    h.add(g.core_glow);
    h.add(g.stomp_time);
    h.add(g.stomp_at);
    h.add(g.next_stomp);
    h.add(g.next_salvo);
    h.add(g.next_lightning);
    // Objects
    h.add(g.props);
    h.add(g.particles);
    h.add(g.rings);
    h.add(g.bolts);
    h.add(g.strikes);
    // Port level
    h.add(g.gravity_hp);
    h.add(g.collapse_at);
    h.add(g.collapse_lift);
    h.add(g.gravity_phase);
    h.add(g.anchor);
    h.add(g.anchor_offset);
    for (const auto& b : g.bridges) h.add(b);
    h.add(g.sabotage_at);
    h.add(g.crane);
    h.add(g.heart_at);
    h.add(g.next_pursuit);
    h.add(g.boarded);
    h.add(g.rides);
    h.add(g.anchored);
    h.add(g.charged_hits);
    h.add(g.blocks);
    h.add(g.recoveries);
    // Scoring and counters
    h.add(g.score);
    h.add(g.chain);
    h.add(g.max_chain);
    h.add(g.chain_time);
    h.add(g.hits);
    h.add(g.destroyed);
    h.add(g.throws);
    h.add(g.catches);
    h.add(g.perfect_catches);
    h.add(g.air_hits);
    h.add(g.evades);
    h.add(g.damage_taken);
    h.add(g.best);
    // Presentation and timing
    h.add_u64(static_cast<std::uint64_t>(g.level));
    h.add(g.phase);
    h.add(g.clock);
    h.add(g.accumulator);
    h.add(g.message);
    h.add(g.message_time);
    h.add(g.banner);
    h.add(g.banner_time);
    h.add(g.shake);
    h.add(g.flash);
    h.add(g.magnet_pulse);
    h.add(g.hit_stop);
    h.add(g.lightning_flash);
    h.add(g.rng);
    // An assisted run is another game; without assists the hash is the one
    // every journal recorded before there were any.
    if (g.assists.any()) h.add(game::pack(g.assists));
    return h.value();
}

}  // namespace replay

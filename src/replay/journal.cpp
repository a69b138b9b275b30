/*
 * Turns a recorded run into compact bytes and back, and plays it again on a game. Writer gathers
 * events and frames; body_of lays them out in columns, deflate_body packs them and encode sets a
 * fixed header in front. Reading goes the other way: unpack checks the header and inflates under a
 * limit, Body hands out events in order, and apply_event drives the game with them. State hashes
 * stored among the events are compared during replay, and the cursor keeps the first mismatch. In
 * the readers, a returned string is the reason for refusal.
 */
#include "replay/journal.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <system_error>

#include <fmt/core.h>
#include "common/posix.h"
#include <zlib.h>

#include "common/durable_file.h"
#include "common/result.h"
#include "pilots/pilot.h"
#include "replay/state_hash.h"

namespace replay {

namespace {

// ---- little-endian fixed-width fields ----

void put_u8(std::string& out, std::uint8_t v) { out.push_back(static_cast<char>(v)); }
void put_u32(std::string& out, std::uint32_t v) {
    // Lowest byte first whatever the host's byte order: 0x01020304 goes out as 04 03 02 01.
    // Reader::u32 takes the bytes back in the same order, so the two must change together.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xffu));
}
void put_u64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xffu));
}

// Reads fixed-width fields from a span; any read past the end marks it bad
// and yields zero, so parsing code checks `ok()` once at each decision.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    std::size_t left() const { return bytes_.size() - at_; }
    bool ok() const { return ok_; }
    // This only checks that n bytes are left; the caller moves at_ itself. After one failure ok_
    // stays false, so later reads yield zero even if they would fit, and one ok() check covers a
    // whole run of reads.
    bool take(std::size_t n) {
        if (!ok_ || left() < n) {
            ok_ = false;
            return false;
        }
        return true;
    }
    std::uint8_t u8() {
        if (!take(1)) return 0;
        return static_cast<std::uint8_t>(bytes_[at_++]);
    }
    std::uint32_t u32() {
        if (!take(4)) return 0;
        std::uint32_t v = 0;
        // The byte is made unsigned before it is widened; a negative char would otherwise fill the
        // higher bits with ones and spoil the bytes beside it.
        for (int i = 0; i < 4; ++i) v |= std::uint32_t{static_cast<std::uint8_t>(bytes_[at_++])} << (8 * i);
        return v;
    }
    std::uint64_t u64() {
        if (!take(8)) return 0;
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= std::uint64_t{static_cast<std::uint8_t>(bytes_[at_++])} << (8 * i);
        return v;
    }
    // The view points into the bytes the Reader was given, so it lasts no longer than they do. A
    // failed read and a read of 0 bytes both give an empty view; ok() tells them apart.
    std::string_view bytes(std::size_t n) {
        if (!take(n)) return {};
        std::string_view v = bytes_.substr(at_, n);
        at_ += n;
        return v;
    }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// ---- frame fields, as the 32-bit words stored in columns ----

constexpr std::size_t FRAME_FIELDS = 12;
constexpr std::uint32_t NO_TARGET = 0;  // target stored as index + 1

// These bits are stored in journals, so changing a flag's value changes what old recordings mean.
// frame_from_words refuses a word above 0xff; a ninth flag would need that check widened as well.
enum InputFlag : std::uint32_t {
    MAGNET = 1u << 0,
    THROW = 1u << 1,
    DROP = 1u << 2,
    DASH = 1u << 3,
    JUMP = 1u << 4,
    SPRINT = 1u << 5,
    USE_KEY = 1u << 6,
    ANCHOR = 1u << 7,
};

// Floats travel as their exact bit patterns, so a replay feeds the game the very values that were
// recorded, with no rounding.
std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }
float from_bits(std::uint32_t v) { return std::bit_cast<float>(v); }

// The order of these twelve words is part of the stored format: frame_from_words picks them up
// again by index, so a field moved here has to move there too.
std::array<std::uint32_t, FRAME_FIELDS> frame_words(const Frame& f) {
    const game::Input& in = f.input;
    std::uint32_t target = NO_TARGET;
    // Index 5 is stored as 6. From 0xfffffffe up the word is held at 0xffffffff, because adding
    // one in 32 bits could wrap to 0, which means no target.
    if (in.target) target = *in.target < 0xfffffffeu ? static_cast<std::uint32_t>(*in.target) + 1u : 0xffffffffu;
    std::uint32_t flags = (in.magnet ? MAGNET : 0u) | (in.throw_ ? THROW : 0u) | (in.drop ? DROP : 0u) |
                          (in.dash ? DASH : 0u) | (in.jump ? JUMP : 0u) | (in.sprint ? SPRINT : 0u) |
                          (in.use_key ? USE_KEY : 0u) | (in.anchor ? ANCHOR : 0u);
    // The last word holds both sizes, width in the low half: 1920 by 1080 becomes 0x04380780.
    return {bits(f.dt),           target,
            bits(in.move_x),      bits(in.move_z),
            bits(in.aim.x),       bits(in.aim.y),
            bits(in.aim.z),       flags,
            bits(f.view.yaw),     bits(f.view.pitch),
            bits(f.view.fov),     std::uint32_t{f.view.width} | (std::uint32_t{f.view.height} << 16)};
}

// The frame from its words, or a message when a field is out of its range.
std::optional<std::string> frame_from_words(const std::array<std::uint32_t, FRAME_FIELDS>& w, Frame& f) {
    f.dt = from_bits(w[0]);
    // Written as a negated range so that a NaN, for which both comparisons are false, is refused
    // too.
    if (!(f.dt >= 0.0f && f.dt <= 0.1f)) return "frame time outside 0..0.1 s";
    game::Input& in = f.input;
    in.target = std::nullopt;
    if (w[1] != NO_TARGET) in.target = static_cast<std::size_t>(w[1] - 1u);
    in.move_x = from_bits(w[2]);
    in.move_z = from_bits(w[3]);
    in.aim = {from_bits(w[4]), from_bits(w[5]), from_bits(w[6])};
    if (w[7] > 0xffu) return "unknown input flags";
    in.magnet = (w[7] & MAGNET) != 0;
    in.throw_ = (w[7] & THROW) != 0;
    in.drop = (w[7] & DROP) != 0;
    in.dash = (w[7] & DASH) != 0;
    in.jump = (w[7] & JUMP) != 0;
    in.sprint = (w[7] & SPRINT) != 0;
    in.use_key = (w[7] & USE_KEY) != 0;
    in.anchor = (w[7] & ANCHOR) != 0;
    f.view.yaw = from_bits(w[8]);
    f.view.pitch = from_bits(w[9]);
    f.view.fov = from_bits(w[10]);
    // The window and the pilots only ever give finite numbers.
    for (float v : {in.move_x, in.move_z, in.aim.x, in.aim.y, in.aim.z, f.view.yaw, f.view.pitch, f.view.fov}) {
        if (!std::isfinite(v)) return "a value that is not a finite number";
    }
    f.view.width = static_cast<std::uint16_t>(w[11] & 0xffffu);
    f.view.height = static_cast<std::uint16_t>(w[11] >> 16);
    if (f.view.width == 0 || f.view.height == 0 || f.view.width > 16384 || f.view.height > 16384) {
        return "render size outside 1..16384";
    }
    return std::nullopt;
}

constexpr std::uint8_t UNKNOWN_KIND = 0xff;  // no event has that many bytes

// Bytes of each small event's fields in the body.
std::optional<std::size_t> event_size(std::uint8_t kind) {
    // These sizes must agree with what body_of writes and Body::next reads: an advance, for one,
    // is a 4-byte step count and a flag byte, so 5. A frame counts 0 because its fields live in
    // the columns, not among the small fields. A kind outside the enum falls through to nullopt.
    switch (static_cast<EventKind>(kind)) {
        case EventKind::Frame: return 0;
        case EventKind::LevelStart: return 2;
        case EventKind::SetBest: return 4;
        case EventKind::Advance: return 5;
        case EventKind::Hash: return 8;
        case EventKind::Assists: return 4;
    }
    return std::nullopt;
}

// The body is, in order: the event count, one kind byte per event, the small fields of those
// events, the first frame's twelve words, the 8-byte plane mask, and the stored planes. Body::open
// walks the same order, so neither side can change alone.
std::string body_of(const Journal& j) {
    std::string out;
    std::size_t frames = j.frames.size();
    out.reserve(12 + j.events.size() * 2 + frames * FRAME_FIELDS * 4);
    put_u32(out, static_cast<std::uint32_t>(j.events.size()));
    for (const Event& e : j.events) put_u8(out, static_cast<std::uint8_t>(e.kind));
    for (const Event& e : j.events) {
        switch (e.kind) {
            case EventKind::Frame: break;
            case EventKind::LevelStart:
                put_u8(out, static_cast<std::uint8_t>(e.value));
                put_u8(out, e.flag);
                break;
            case EventKind::SetBest:
            case EventKind::Assists: put_u32(out, e.value); break;
            case EventKind::Advance:
                put_u32(out, e.value);
                put_u8(out, e.flag);
                break;
            case EventKind::Hash: put_u64(out, e.hash); break;
        }
    }
    // Columns of second differences (the change in each field's step from the
    // previous frame, wrapping 32-bit arithmetic on the bit patterns),
    // zigzagged so that small changes either way have zero high bytes, each
    // split into four byte planes. A mask says which planes are stored: a
    // plane that is zero in every frame (a field that never changes, the
    // high bytes of one that changes smoothly) is left out.
    std::vector<std::array<std::uint32_t, FRAME_FIELDS>> words;
    words.reserve(frames);
    for (const Frame& f : j.frames) words.push_back(frame_words(f));
    // The first frame's words are stored whole; the differences start from
    // them, so a field that never changes has no planes at all.
    std::array<std::uint32_t, FRAME_FIELDS> first{};
    // With no frames the twelve words are still written, as zeros, so the mask that follows sits
    // at the same place after the small fields either way.
    if (frames > 0) first = words[0];
    for (std::uint32_t w : first) put_u32(out, w);
    std::vector<std::uint8_t> planes(FRAME_FIELDS * 4 * frames);
    std::uint64_t mask = 0;
    for (std::size_t field = 0; field < FRAME_FIELDS; ++field) {
        std::uint32_t previous = first[field];
        std::uint32_t step = 0;
        for (std::size_t i = 0; i < frames; ++i) {
            std::uint32_t word = words[i][field];
            std::uint32_t d1 = word - previous;
            std::uint32_t d2 = d1 - step;
            step = d1;
            previous = word;
            // For words 100, 103, 106, 104 the steps d1 are 0, 3, 3, -2 and their changes d2 are
            // 0, 3, 0, -5. Zigzag puts the sign in the lowest bit, giving 0, 6, 0, 9, so that a
            // small negative change does not fill the high bytes with 0xff. The first frame gives
            // 0 for every field, since previous starts at its own word.
            std::uint32_t zig = (d2 << 1) ^ (0u - (d2 >> 31));
            for (std::size_t plane = 0; plane < 4; ++plane) {
                std::uint8_t byte = static_cast<std::uint8_t>((zig >> (8 * plane)) & 0xffu);
                // Planes are numbered field * 4 + plane, and the same number picks the mask bit.
                // Plane 1 of field 2 is number 9: its bytes start at 9 * frames, one per frame,
                // and bit 9 says whether it is stored.
                planes[(field * 4 + plane) * frames + i] = byte;
                if (byte != 0) mask |= std::uint64_t{1} << (field * 4 + plane);
            }
        }
    }
    put_u64(out, mask);
    for (std::size_t p = 0; p < FRAME_FIELDS * 4; ++p) {
        if ((mask >> p) & 1u) out.append(reinterpret_cast<const char*>(planes.data() + p * frames), frames);
    }
    return out;
}

// Events a body of `frames` frames may hold: its frames, their hashes and the
// level starts, bests and advance around them, with room to spare.
std::size_t max_events(std::size_t frames) { return 3 * frames + 1024; }

// The most bytes such a body unpacks to: every event with its largest fields
// and every frame field changing in all four bytes.
std::size_t max_body_bytes(std::size_t frames) {
    // The terms follow body_of: the count, then 9 bytes per event (a kind byte and at most the 8
    // of a hash), the first words, the mask, and all 48 planes. For 100 frames that is 4 + 1324 *
    // 9 + 48 + 8 + 4800 = 16776 bytes. An event with larger fields would need the 9 raised.
    return 4 + max_events(frames) * 9 + FRAME_FIELDS * 4 + 8 + FRAME_FIELDS * 4 * frames;
}

// The body read in order, one event (and its frame) at a time. Opening it
// checks every count against the bytes there are; nothing is sized by them.
class Body {
public:
    // Call this once, on a fresh Body: count_ and changing_count_ are added to here without being
    // reset. The Body keeps views and pointers into `body`, so those bytes must outlive it.
    std::optional<std::string> open(std::string_view body, const Header& header) {
        Reader r(body);
        std::uint32_t count = r.u32();
        if (!r.ok()) return std::string("corrupt: no event count");
        // Every event takes at least its kind byte: a count beyond the body is a lie.
        if (count > r.left()) return fmt::format("corrupt: {} events in {} bytes", count, r.left());
        kinds_ = r.bytes(count);
        std::size_t small = 0;
        frames_ = 0;
        // Built once from event_size, so the loop below costs one table lookup per event, even in
        // a long recording.
        static const std::array<std::uint8_t, 256> SIZES = [] {
            std::array<std::uint8_t, 256> sizes{};
            for (std::size_t k = 0; k < sizes.size(); ++k) {
                sizes[k] = static_cast<std::uint8_t>(event_size(static_cast<std::uint8_t>(k)).value_or(UNKNOWN_KIND));
            }
            return sizes;
        }();
        for (char k : kinds_) {
            const std::uint8_t kind = static_cast<std::uint8_t>(k);
            if (SIZES[kind] == UNKNOWN_KIND) return fmt::format("corrupt: unknown event kind {}", unsigned{kind});
            small += SIZES[kind];
            frames_ += kind == static_cast<std::uint8_t>(EventKind::Frame) ? 1u : 0u;
        }
        // After this check the small fields, the first words and the mask are known to be there,
        // which is why the reads below do not ask ok() again.
        if (small + 4 * FRAME_FIELDS + 8 > r.left()) return std::string("truncated: the body ends inside its events");
        if (frames_ != header.frames) {
            return fmt::format("corrupt: header says {} frames, body has {}", header.frames, frames_);
        }
        if (count > max_events(frames_)) return fmt::format("corrupt: {} events for {} frames", count, frames_);
        small_ = Reader(r.bytes(small));
        // Decoding starts from these words with a step of zero. As body_of gives the first frame a
        // second difference of zero, adding it leaves that frame equal to them.
        for (std::uint32_t& w : value_) w = r.u32();
        const std::uint64_t mask = r.u64();
        if (mask >> (FRAME_FIELDS * 4) != 0) return std::string("corrupt: unknown frame planes");
        const std::size_t stored = static_cast<std::size_t>(std::popcount(mask));
        // The planes must fill the rest exactly: 3 stored planes of 200 frames need 600 bytes, no
        // more and no fewer. That keeps the plane pointers set below inside the body for each
        // frame index.
        if (r.left() != stored * frames_) return fmt::format("corrupt: {} frame bytes for {} frames", r.left(), frames_);
        const auto* next_plane = reinterpret_cast<const std::uint8_t*>(r.bytes(stored * frames_).data());
        for (std::size_t field = 0; field < FRAME_FIELDS; ++field) {
            for (std::size_t plane = 0; plane < 4; ++plane) {
                if (!((mask >> (field * 4 + plane)) & 1u)) continue;
                // Stored planes are packed together, so each keeps its own shift. If a field has
                // only planes 0 and 2, they become entries 0 and 1 with shifts 0 and 16. The walk
                // goes through the mask bits in the order body_of wrote them, which is what keeps
                // next_plane on the right bytes.
                planes_[field][count_[field]++] = Plane{next_plane, static_cast<unsigned>(8 * plane)};
                next_plane += frames_;
            }
            if (count_[field] > 0) changing_[changing_count_++] = field;
        }
        return std::nullopt;
    }

    std::size_t events() const { return kinds_.size(); }
    std::size_t frames() const { return frames_; }

    // The next event and, for a frame, its frame. False at the end, or on an
    // entry no recording makes (then `error` says which). The frame stays
    // valid until the next call.
    bool next(Event& e, const Frame*& frame) {
        if (at_ >= kinds_.size()) return false;
        e = Event{};
        e.kind = static_cast<EventKind>(kinds_[at_]);
        switch (e.kind) {
            case EventKind::Frame:
                // Both are 0 at the start, so the first frame event decodes the first block. open
                // counted the frame events, so at least one frame is left to decode here, and a
                // block that is still empty afterwards means its first frame was refused and bad_
                // is set. Once bad_ is set nothing more is decoded, as a further block would begin
                // beyond the refused frame.
                if (block_at_ == block_.size() && !bad_) decode_block();
                if (block_at_ == block_.size()) {
                    error = fmt::format("corrupt: frame {}: {}", frame_ + 1, *bad_);
                    return false;
                }
                frame = &block_[block_at_++];
                ++frame_;
                break;
            case EventKind::LevelStart:
                e.value = small_.u8();
                e.flag = small_.u8();
                if (!game::level_in_range(e.value) || e.flag > 1) return fail("corrupt: bad level start");
                break;
            case EventKind::SetBest:
            case EventKind::Assists: e.value = small_.u32(); break;
            case EventKind::Advance:
                e.value = small_.u32();
                e.flag = small_.u8();
                if (e.value > MAX_ADVANCE_STEPS || (e.flag > 3 && e.flag != IDLE_ROUTE)) return fail("corrupt: bad advance");
                // The advance happens once, right after the first level start.
                if (at_ != 1) return fail("corrupt: advance out of place");
                break;
            case EventKind::Hash: e.hash = small_.u64(); break;
        }
        // at_ is still 0 for the first event because it moves only below, after the event has
        // passed its checks.
        if (at_ == 0 && e.kind != EventKind::LevelStart) return fail("corrupt: does not begin with a level start");
        ++at_;
        return true;
    }

    std::optional<std::string> error;

private:
    // One stored byte plane: `bytes` points into the body, with one byte per frame counted from
    // the first frame of the recording, not of the block.
    struct Plane {
        const std::uint8_t* bytes;
        unsigned shift;
    };
    static constexpr std::size_t BLOCK = 256;  // frames decoded at a time

    bool fail(std::string_view why) {
        error = std::string(why);
        return false;
    }

    // The next frames, a field at a time: each changing field merges its
    // stored byte planes, undoes the zigzag, then the two differences with
    // running sums; the other fields keep their first value. The block ends
    // before the first frame with a field out of its range, whose message
    // waits until the body reaches it.
    void decode_block() {
        const std::size_t first = decoded_;
        // The last block may be short: 600 frames are decoded as 256, 256 and 88.
        const std::size_t n = std::min(BLOCK, frames_ - first);
        // This settles the fields without planes, whose value_ stays at the first frame's word.
        // The changing fields are overwritten just below.
        for (std::size_t i = 0; i < n; ++i) words_[i] = value_;
        for (std::size_t c = 0; c < changing_count_; ++c) {
            const std::size_t field = changing_[c];
            const Plane* p = planes_[field].data();
            std::uint32_t step = step_[field];
            std::uint32_t value = value_[field];
            for (std::size_t i = 0; i < n; ++i) {
                const std::size_t at = first + i;
                // Entry 0 exists for each field visited, since changing_ lists only fields with at
                // least one plane. The other entries are joined by the switch according to their
                // count; their shifts differ, so the bits do not overlap.
                std::uint32_t zig = std::uint32_t{p[0].bytes[at]} << p[0].shift;
                switch (count_[field]) {
                    case 4: zig |= std::uint32_t{p[3].bytes[at]} << p[3].shift; [[fallthrough]];
                    case 3: zig |= std::uint32_t{p[2].bytes[at]} << p[2].shift; [[fallthrough]];
                    case 2: zig |= std::uint32_t{p[1].bytes[at]} << p[1].shift; break;
                    default: break;
                }
                // The lowest bit is the sign: 6 becomes 3 and 9 becomes -5. Starting at 100 with a
                // step of 0, the stored 0, 6, 0, 9 give steps 0, 3, 3, -2 and values 100, 103,
                // 106, 104, the words body_of began with. Unsigned wrapping makes this exact for
                // any bit pattern.
                step += (zig >> 1) ^ (0u - (zig & 1u));
                value += step;
                words_[i][field] = value;
            }
            // Step and value carry over, so the next block goes on from this block's last frame.
            step_[field] = step;
            value_[field] = value;
        }
        decoded_ = first + n;
        std::size_t good = 0;
        while (good < n) {
            if (auto bad = frame_from_words(words_[good], frames_block_[good])) {
                bad_ = std::move(bad);
                break;
            }
            ++good;
        }
        // Only the frames before a refused one are handed out, so the events ahead of the damage
        // still reach the caller before the error does.
        block_ = std::span<const Frame>(frames_block_.data(), good);
        block_at_ = 0;
    }

    std::string_view kinds_;
    Reader small_{std::string_view{}};
    std::size_t frames_ = 0;
    std::size_t at_ = 0;
    std::size_t frame_ = 0;
    // Counts frames unpacked from the planes, which runs ahead of frame_, the count handed out, by
    // up to a block.
    std::size_t decoded_ = 0;
    std::array<std::array<std::uint32_t, FRAME_FIELDS>, BLOCK> words_{};
    std::array<Frame, BLOCK> frames_block_{};
    std::span<const Frame> block_;
    std::size_t block_at_ = 0;
    std::optional<std::string> bad_;
    std::array<std::array<Plane, 4>, FRAME_FIELDS> planes_{};
    std::array<std::size_t, FRAME_FIELDS> count_{};
    std::array<std::size_t, FRAME_FIELDS> changing_{};
    std::size_t changing_count_ = 0;
    // For a changing field this is its word in the last decoded frame; for the others it remains
    // the first frame's word.
    std::array<std::uint32_t, FRAME_FIELDS> value_{};
    std::array<std::uint32_t, FRAME_FIELDS> step_{};
};

std::variant<Journal, std::string> parse_body(std::string_view bytes, const Header& header) {
    Body body;
    if (auto error = body.open(bytes, header)) return *error;
    Journal j;
    j.header = header;
    j.events.reserve(body.events());
    j.frames.reserve(body.frames());
    Event e;
    const Frame* frame = nullptr;
    while (body.next(e, frame)) {
        j.events.push_back(e);
        // The frame is copied because the Body reuses its block for later frames.
        if (e.kind == EventKind::Frame) j.frames.push_back(*frame);
    }
    if (body.error) return *body.error;
    return j;
}

std::string oversized(std::size_t limit) {
    // unpack passes the smaller of the fixed cap and the size the header's frames allow, so the
    // limit itself tells which of the two was met.
    if (limit >= MAX_BODY_BYTES) return fmt::format("oversized: the body unpacks to more than {} MiB", MAX_BODY_BYTES >> 20);
    return fmt::format("oversized: the body unpacks to more than its header's frames fill ({} bytes)", limit);
}

std::string deflate_body(const std::string& body) {
    // compressBound gives the largest size the packed data can have, so the buffer cannot be too
    // small. compress2 then sets `size` to the bytes it really wrote, and the string is cut to
    // that.
    uLongf size = compressBound(static_cast<uLong>(body.size()));
    std::string out(size, '\0');
    int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(body.data()),
                       static_cast<uLong>(body.size()), 9);
    if (rc != Z_OK) return {};  // only out of memory; the journal is then empty and refused on reading
    out.resize(size);
    return out;
}

// Unpacks at most `limit` bytes into one allocation of the body's own size.
// The pieces come first into a buffer on the stack (most bodies fit in it),
// then into further blocks of the same size: nothing is sized by what the
// file claims, and the body is unpacked once.
std::optional<std::string> inflate_body(std::string_view packed, std::size_t limit, std::string& out) {
    // The braces zero the allocator fields, which makes zlib use its default allocator. Left
    // unset, they would be called as function pointers.
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return std::string("out of memory");
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    zs.avail_in = static_cast<uInt>(packed.size());
    constexpr std::size_t CHUNK = 1 << 16;
    std::array<Bytef, CHUNK> first;
    std::vector<std::unique_ptr<Bytef[]>> more;
    std::size_t size = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        if (size >= limit) {
            inflateEnd(&zs);
            return oversized(limit);
        }
        // `filled` is the place within the current piece. At 65536 bytes it is 0 again and a new
        // block is added; at 70000 it is 4464 and the newest block goes on being filled.
        const std::size_t filled = size % CHUNK;
        if (size > 0 && filled == 0) more.push_back(std::make_unique_for_overwrite<Bytef[]>(CHUNK));
        Bytef* piece = more.empty() ? first.data() : more.back().get();
        // One byte beyond the limit is allowed for, so that a body too long shows itself: with a
        // limit of 9276 the first call has room for 9277, and producing them all is refused below.
        std::size_t room = std::min(CHUNK - filled, limit - size + 1);
        zs.next_out = piece + filled;
        zs.avail_out = static_cast<uInt>(room);
        rc = inflate(&zs, Z_NO_FLUSH);
        std::size_t produced = room - zs.avail_out;
        size += produced;
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&zs);
            // The output has room for at least one byte on each pass, so zlib reporting no
            // progress means that the input ran out.
            if (rc == Z_BUF_ERROR) return std::string("truncated: the compressed body ends early");
            return fmt::format("corrupt: {}", zs.msg ? zs.msg : "bad compressed body");
        }
        if (size > limit) {
            inflateEnd(&zs);
            return oversized(limit);
        }
        if (rc == Z_OK && produced == 0 && zs.avail_in == 0) {
            inflateEnd(&zs);
            return std::string("truncated: the compressed body ends early");
        }
    }
    bool trailing = zs.avail_in != 0;
    inflateEnd(&zs);
    if (trailing) return std::string("corrupt: bytes after the compressed body");
    out.resize(size);
    for (std::size_t at = 0; at < size; at += CHUNK) {
        // Piece 0 is the stack buffer and piece k is more[k - 1]. For 70000 bytes, 65536 come from
        // `first` and the last 4464 from more[0].
        const Bytef* piece = at == 0 ? first.data() : more[at / CHUNK - 1].get();
        std::memcpy(out.data() + at, piece, std::min(CHUNK, size - at));
    }
    return std::nullopt;
}

void play_advance(game::Game& game, const Event& e) {
    // A new pilot starts each advance, so its choices do not depend on earlier events. It must see
    // the game before the update of the same step. These steps have a fixed length and are not
    // counted in cursor.frames.
    app::Pilot pilot;
    if (e.flag != IDLE_ROUTE) pilot.route = e.flag;
    for (std::uint32_t i = 0; i < e.value; ++i) {
        game::Input input{};
        if (e.flag != IDLE_ROUTE) input = pilot.input(game, game::DT);
        game.update(input, game::DT);
    }
}

void check_hash(const Event& e, Cursor& cursor, const game::Game& game) {
    // Only the first mismatch is kept, as the states after it would differ as a consequence; the
    // test comes first, so no further hashes are worked out either.
    if (cursor.diverged || state_hash(game) == e.hash) return;
    cursor.diverged = Cursor::Divergence{cursor.frames, game.run.clock};
}

}  // namespace

#ifndef OSSUVANE_VERSION
#error "the build passes the project version as OSSUVANE_VERSION"
#endif
std::string_view game_version() { return OSSUVANE_VERSION; }

std::string_view result_name(Result result) {
    switch (result) {
        case Result::Won: return "won";
        case Result::Lost: return "lost";
        case Result::Restart: return "restart";
        case Result::Switch: return "switch";
        case Result::Quit: return "quit";
        case Result::None: break;
    }
    return "run";
}

Writer::Writer(Header header) { journal_.header = std::move(header); }

void Writer::level_start(std::size_t level, bool begun) {
    Event e;
    e.kind = EventKind::LevelStart;
    // Clamping keeps the stored level within the range Body::next accepts.
    e.value = static_cast<std::uint32_t>(game::clamp_level(level));
    e.flag = begun ? 1 : 0;
    // The header names the level the recording opened with; later level starts leave it alone.
    if (journal_.events.empty()) journal_.header.level = static_cast<std::uint8_t>(e.value);
    journal_.events.push_back(e);
}

void Writer::set_best(std::uint32_t best) {
    Event e;
    e.kind = EventKind::SetBest;
    e.value = best;
    journal_.events.push_back(e);
}

void Writer::assists(const game::Assists& assists) {
    Event e;
    e.kind = EventKind::Assists;
    e.value = game::pack(assists);
    journal_.header.format = ASSISTED_FORMAT;
    journal_.events.push_back(e);
}

// Call this straight after the first level_start, and once: Body::next refuses an advance that is
// not the second event.
void Writer::advance(std::uint32_t steps, std::optional<std::uint32_t> route) {
    play_time_ += static_cast<double>(steps) * static_cast<double>(game::DT);
    Event e;
    e.kind = EventKind::Advance;
    e.value = steps;
    // Routes above 3 are stored as 3, because on reading a larger flag other than IDLE_ROUTE is
    // refused.
    e.flag = route ? static_cast<std::uint8_t>(*route > 3 ? 3 : *route) : IDLE_ROUTE;
    journal_.events.push_back(e);
}

void Writer::frame(float dt, const game::Input& input, const View& view, const game::Game& after) {
    play_time_ += static_cast<double>(dt);
    // This relies on a default Event being of kind Frame. Event and frame are added as a pair:
    // readers match the n-th frame event with the n-th frame.
    journal_.events.push_back(Event{});
    journal_.frames.push_back(Frame{dt, input, view});
    if (journal_.frames.size() % HASH_EVERY == 0) {
        Event e;
        e.kind = EventKind::Hash;
        // `after` must be the game once this frame has been applied, since a replay compares the
        // hash after its own update.
        e.hash = state_hash(after);
        journal_.events.push_back(e);
    }
}

Journal Writer::finish(const game::Game& game, Result result) {
    Journal j = std::move(journal_);
    journal_ = Journal{};
    // The header goes back to the writer before this run's play time, result, clock and frame
    // count are filled in, so the next recording does not start with them.
    journal_.header = j.header;
    j.header.play_time = play_time_;
    play_time_ = 0.0;
    // A recording ends in a hash, so the final state is checked too. If the last frame fell on a
    // multiple of HASH_EVERY, its hash is already there and no second one is added.
    if (j.events.empty() || j.events.back().kind != EventKind::Hash) {
        Event e;
        e.kind = EventKind::Hash;
        e.hash = state_hash(game);
        j.events.push_back(e);
    }
    j.header.result = result;
    j.header.clock = game.run.clock;
    j.header.frames = static_cast<std::uint32_t>(j.frames.size());
    return j;
}

// `frame` is read only for a frame event and may be null for the other kinds.
void apply_event(const Event& e, const Frame* frame, Cursor& cursor, game::Game& game) {
    switch (e.kind) {
        case EventKind::LevelStart:
            // The whole game is replaced here, so best and assists events have to follow the level
            // start they are meant for.
            game = game::Game::for_level(e.value);
            if (e.flag != 0) game.begin();
            break;
        case EventKind::SetBest: game.display.best = e.value; break;
        case EventKind::Assists: game.run.assists = game::unpack_assists(e.value); break;
        case EventKind::Advance: play_advance(game, e); break;
        case EventKind::Hash: check_hash(e, cursor, game); break;
        case EventKind::Frame:
            game.update(frame->input, frame->dt);
            cursor.frames += 1;
            break;
    }
}

const Frame* step_frame(const Journal& journal, Cursor& cursor, game::Game& game) {
    // Events ahead of the next frame are applied on the way to it, so one call may start a level,
    // set the best and then play a frame. Null means that no frame is left; the events after the
    // last one have been applied by then.
    while (cursor.next_event < journal.events.size()) {
        const Event& e = journal.events[cursor.next_event++];
        if (e.kind != EventKind::Frame) {
            apply_event(e, nullptr, cursor, game);
            continue;
        }
        if (cursor.next_frame >= journal.frames.size()) return nullptr;
        const Frame& f = journal.frames[cursor.next_frame++];
        apply_event(e, &f, cursor, game);
        // Hashes right behind the frame belong to it, so a mismatch is known as soon as this call
        // returns. Other events wait for the next call, which leaves the game in the state this
        // frame produced.
        while (cursor.next_event < journal.events.size() &&
               journal.events[cursor.next_event].kind == EventKind::Hash) {
            apply_event(journal.events[cursor.next_event++], nullptr, cursor, game);
        }
        return &f;
    }
    return nullptr;
}

std::string encode(const Journal& j) {
    std::string packed = deflate_body(body_of(j));
    std::string out;
    out.reserve(HEADER_BYTES + packed.size());
    out.append(MAGIC);
    // An older journal is written again in today's layout, which says so.
    put_u32(out, std::max(j.header.format, UNASSISTED_FORMAT));
    put_u32(out, j.header.rules);
    // The field is 16 bytes wide: a shorter name is filled up with zeros and a longer one is cut.
    // A full 16 characters leave no zero at the end, which decode_header allows for.
    std::string version = j.header.game_version.substr(0, 16);
    version.resize(16, '\0');
    out.append(version);
    put_u8(out, j.header.level);
    put_u8(out, static_cast<std::uint8_t>(j.header.start));
    put_u8(out, j.header.route);
    put_u8(out, static_cast<std::uint8_t>(j.header.result));
    // Bit 4 records whether there is a time to beat at all. The value below is written as 0 when
    // there is none, so without the bit a missing time and a time of 0 would look alike.
    put_u8(out, static_cast<std::uint8_t>((j.header.best_score ? 1u : 0u) | (j.header.best_time ? 2u : 0u) |
                                          (j.header.time_to_beat ? 4u : 0u)));
    out.append(3, '\0');
    put_u32(out, bits(j.header.clock));
    // Counted from the list rather than taken from the header, so it matches the frame events that
    // Body::open compares it with.
    put_u32(out, static_cast<std::uint32_t>(j.frames.size()));
    put_u64(out, static_cast<std::uint64_t>(j.header.recorded_at));
    put_u32(out, static_cast<std::uint32_t>(packed.size()));
    put_u32(out, 0);  // reserved
    put_u64(out, std::bit_cast<std::uint64_t>(j.header.play_time.value_or(0.0)));
    put_u32(out, bits(j.header.time_to_beat.value_or(0.0f)));
    put_u32(out, 0);  // reserved
    out.append(packed);
    return out;
}

namespace {
std::size_t header_size(std::uint32_t format) { return format >= 2 ? HEADER_BYTES : HEADER_BYTES_V1; }
}  // namespace

std::variant<Header, std::string> decode_header(std::string_view bytes) {
    if (bytes.empty()) return std::string("empty file");
    // A file shorter than the mark is compared on the bytes it has, so a journal cut off after a
    // few bytes is reported as truncated rather than as not a journal.
    std::size_t magic = std::min(bytes.size(), MAGIC.size());
    if (bytes.substr(0, magic) != MAGIC.substr(0, magic)) return std::string("not a journal");
    if (bytes.size() < HEADER_BYTES_V1) {
        return fmt::format("truncated: {} of {} header bytes", bytes.size(), HEADER_BYTES_V1);
    }
    Reader r(bytes.substr(MAGIC.size(), HEADER_BYTES_V1 - MAGIC.size()));
    Header h;
    h.format = r.u32();
    if (h.format == 0) return std::string("corrupt: format 0");
    // A newer format is turned away before the other fields are read, since their layout may have
    // changed.
    if (h.format > FORMAT_VERSION) {
        return fmt::format("format {} is newer than this build's {}", h.format, FORMAT_VERSION);
    }
    if (bytes.size() < header_size(h.format)) {
        return fmt::format("truncated: {} of {} header bytes", bytes.size(), header_size(h.format));
    }
    h.rules = r.u32();
    std::string_view version = r.bytes(16);
    h.game_version = std::string(version.substr(0, version.find('\0')));
    h.level = r.u8();
    std::uint8_t start = r.u8();
    h.route = r.u8();
    std::uint8_t result = r.u8();
    std::uint8_t flags = r.u8();
    r.bytes(3);
    h.clock = from_bits(r.u32());
    h.frames = r.u32();
    h.recorded_at = static_cast<std::int64_t>(r.u64());
    // The ranges are checked before the bytes are cast to enums. Flag 4, the time to beat, exists
    // from format 2 on, so an older header may have at most 3.
    if (!game::level_in_range(h.level) || start > 2 || h.route > 3 || result > 5 || flags > (h.format >= 2 ? 7 : 3)) {
        return std::string("corrupt: bad header");
    }
    h.start = static_cast<Start>(start);
    h.result = static_cast<Result>(result);
    h.best_score = (flags & 1u) != 0;
    h.best_time = (flags & 2u) != 0;
    if (h.format >= 2) {
        Reader more(bytes.substr(HEADER_BYTES_V1, HEADER_BYTES - HEADER_BYTES_V1));
        h.play_time = std::bit_cast<double>(more.u64());
        const float to_beat = from_bits(more.u32());
        // As with the frame time, the negated ranges also refuse a NaN.
        if (!(*h.play_time >= 0.0 && *h.play_time <= 1e12) || !(to_beat >= 0.0f && to_beat <= 1e9f)) {
            return std::string("corrupt: bad header");
        }
        if ((flags & 4u) != 0) h.time_to_beat = to_beat;
    }
    return h;
}

std::optional<std::string> refuse_oversized(const Header& header) {
    if (header.frames > MAX_FRAMES) {
        return fmt::format("too long: {} frames; a journal holds at most {} (3 hours of play)", header.frames,
                           MAX_FRAMES);
    }
    if (header.play_time && *header.play_time > MAX_PLAY_SECONDS) {
        return fmt::format("too long: {:.0f} s of play; a journal holds at most {:.0f} (3 hours)", *header.play_time,
                           MAX_PLAY_SECONDS);
    }
    return std::nullopt;
}

std::variant<Unpacked, std::string> unpack(std::string_view bytes) {
    auto read = decode_header(bytes);
    if (auto* error = common::failure(read)) return *error;
    Unpacked out;
    out.header = std::get<Header>(read);
    const Header& header = out.header;
    // A journal holds inputs, not states, so it leads to the same game only under the rules it was
    // recorded with.
    if (header.rules != game::RULES_VERSION) {
        return fmt::format("recorded with rules {}; this build has rules {}", header.rules, game::RULES_VERSION);
    }
    if (auto refused = refuse_oversized(header)) return *refused;
    // The packed size and a reserved word are the last 8 bytes of the first header part, which
    // both header layouts share, so one offset serves old and new formats.
    Reader r(bytes.substr(HEADER_BYTES_V1 - 8, 8));
    std::uint32_t packed_size = r.u32();
    std::string_view packed = bytes.substr(header_size(header.format));
    if (packed.size() < packed_size) return fmt::format("truncated: {} of {} body bytes", packed.size(), packed_size);
    if (packed.size() > packed_size) return fmt::format("corrupt: {} bytes after the body", packed.size() - packed_size);
    // The limit follows the header's frame count, so a short recording cannot unpack to a huge
    // body; Body::open later checks that the count is true.
    const std::size_t limit = std::min(MAX_BODY_BYTES, max_body_bytes(header.frames));
    if (auto error = inflate_body(packed, limit, out.body)) return *error;
    return out;
}

std::optional<std::string> each_event(const Unpacked& unpacked,
                                      const std::function<bool(const Event&, const Frame&)>& visit) {
    Body body;
    if (auto error = body.open(unpacked.body, unpacked.header)) return *error;
    Event e;
    static const Frame no_frame{};
    // Events before the first frame get this empty frame instead of a null reference. Later ones
    // get the frame last handed out, so a visitor should look at it only for a frame event.
    const Frame* frame = &no_frame;
    while (body.next(e, frame)) {
        // A visitor that stops early counts as success; the entries after that point are not
        // checked.
        if (!visit(e, *frame)) return std::nullopt;
    }
    return body.error;
}

std::variant<Journal, std::string> decode(std::string_view bytes) {
    auto unpacked = unpack(bytes);
    if (auto* error = common::failure(unpacked)) return *error;
    const Unpacked& u = std::get<Unpacked>(unpacked);
    return parse_body(u.body, u.header);
}

std::optional<std::string> replay_bytes(std::string_view bytes, Cursor& cursor, game::Game& game) {
    auto unpacked = unpack(bytes);
    if (auto* error = common::failure(unpacked)) return *error;
    // Events are applied while the body is being read, without building a Journal. If an entry
    // near the end is refused, the game has already played what came before it.
    return each_event(std::get<Unpacked>(unpacked), [&](const Event& e, const Frame& frame) {
        apply_event(e, &frame, cursor, game);
        return true;
    });
}

namespace {

// The whole file, refusing anything but a regular file (without blocking on
// a pipe or device) and reading no more than `at_most` bytes of it.
std::optional<std::string> slurp(const std::string& path, std::size_t at_most, std::string& data) {
    const common::OpenedFile file = common::open_regular(path);
    if (file.missing) return fmt::format("cannot read: {}", common::errno_text(ENOENT));
    if (file.fd < 0) {
        // This matches the exact wording open_regular gives, so the two texts have to change
        // together.
        if (file.problem == "is a folder, not a file") return std::string("is a directory");
        return file.problem.starts_with("is ") ? file.problem : fmt::format("cannot read: {}", file.problem);
    }
    common::SmallRead read = common::read_small(file.fd, at_most);
    ::close(file.fd);
    if (read.status == common::SmallRead::Status::Failed) return fmt::format("cannot read: {}", common::errno_text(read.error));
    data = std::move(read.text);
    if (data.size() > at_most) data.resize(at_most);
    return std::nullopt;
}

bool reads_as_journal(std::string_view bytes) { return bytes.starts_with(MAGIC); }

}  // namespace

const common::FileKind JOURNAL_FILE{"journal", MAX_FILE_BYTES, reads_as_journal};

std::optional<std::string> read_bytes(const std::string& path, std::string& bytes) {
    // One byte more than the limit is asked for, so that a file over it can be told from one that
    // just fits.
    if (auto error = slurp(path, MAX_FILE_BYTES + 1, bytes)) return error;
    if (bytes.size() > MAX_FILE_BYTES) return fmt::format("oversized: more than {} MiB", MAX_FILE_BYTES >> 20);
    return std::nullopt;
}

std::variant<Journal, std::string> read_file(const std::string& path) {
    std::string bytes;
    if (auto error = read_bytes(path, bytes)) return *error;
    return decode(bytes);
}

std::variant<Header, std::string> read_header_file(const std::string& path) {
    std::string bytes;
    // Only the header's bytes are read, however long the recording is. decode_header checks the
    // length itself, so a shorter old header passes as well.
    if (auto error = slurp(path, HEADER_BYTES, bytes)) return *error;
    return decode_header(bytes);
}

std::optional<std::string> write_file(const std::string& path, std::string_view bytes) {
    std::filesystem::path target(path);
    std::error_code ec;
    if (target.has_parent_path()) {
        std::filesystem::create_directories(target.parent_path(), ec);
        if (ec) return ec.message();
    }
    return common::replace_file(target, bytes, JOURNAL_FILE);
}

// Works out, without building it, the size of a simpler layout where a frame stores a 2-byte mask
// and 4 bytes per changed word. The first frame counts all twelve words, 50 bytes; a later one
// with two changed fields counts 10.
std::size_t plain_changes_size(const Journal& j) {
    std::size_t size = HEADER_BYTES + 4 + j.events.size();
    for (const Event& e : j.events) size += event_size(static_cast<std::uint8_t>(e.kind)).value_or(0);
    std::array<std::uint32_t, FRAME_FIELDS> previous{};
    bool first = true;
    for (const Frame& f : j.frames) {
        auto words = frame_words(f);
        size += 2;  // the mask of changed fields
        for (std::size_t i = 0; i < FRAME_FIELDS; ++i) {
            if (first || words[i] != previous[i]) size += 4;
        }
        previous = words;
        first = false;
    }
    return size;
}

}  // namespace replay

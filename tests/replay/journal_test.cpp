/*
 * Records pilot runs, turns them into bytes and checks that decoding and replaying give back the
 * same frames, hashes and final state. The damage tests start from one shared recording: they copy
 * it or its encoded bytes, spoil something and compare the one-line reason, or the frame at which
 * the replay first diverges. Decoding yields either a Journal or a reason, which a small helper
 * flattens to one string so that tables of cases can be compared directly. The last test goes
 * through real files in a temporary folder.
 */
#include "replay/journal.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <random>

#include <unistd.h>
#include <string>

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include "game/rules.h"
#include "replay/runs.h"
#include "replay/state_hash.h"

namespace {

using replay::Journal;

// Levels count from 0 here and from 1 in the trace, so {3, 2} is reported as level 4 route 2.
struct Route {
    std::size_t level;
    // Empty means the pilot gets no route; that run is expected to end in a loss and is traced as
    // -1.
    std::optional<std::uint32_t> route;
};

// A short run of level 1 route 0, recorded once for the tests that only need
// some journal.
const Journal& sample() {
    // Built on the first call and then shared by the tests in this process. It is handed out
    // const, so a test that wants to spoil something has to copy it first.
    static const Journal j = [] {
        game::Game g;
        return replay::record_pilot(0, 0, g);
    }();
    return j;
}

std::string sample_bytes() { return replay::encode(sample()); }

TEST(Journal, EveryPilotRouteRoundTripsAndChecks) {
    const Route routes[] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1},
                            {3, 0}, {3, 1}, {3, 2}, {3, 3}, {0, std::nullopt}};
    for (const Route& r : routes) {
        SCOPED_TRACE(testing::Message() << "level " << r.level + 1 << " route " << (r.route ? int(*r.route) : -1));
        game::Game played;
        Journal j = replay::record_pilot(r.level, r.route, played);
        auto decoded = replay::decode(replay::encode(j));
        // The text after << is evaluated only on failure, when the variant does hold the reason.
        // Stopping here also keeps the get<Journal> below from throwing.
        ASSERT_TRUE(std::holds_alternative<Journal>(decoded)) << std::get<std::string>(decoded);
        EXPECT_EQ(std::get<Journal>(decoded), j);

        replay::CheckResult result = replay::check(std::get<Journal>(decoded));
        EXPECT_FALSE(result.diverged);
        EXPECT_EQ(result.frames, j.frames.size());
        EXPECT_TRUE(result.game == played);
        EXPECT_EQ(result.game.run.phase, r.route ? game::Phase::Won : game::Phase::Lost);
        // A hash every 120 frames plus the closing one.
        std::size_t hashes = 0;
        for (const auto& e : j.events) hashes += e.kind == replay::EventKind::Hash;
        // Rounded up: 2489 frames give 20 regular hashes and, with 89 frames left over, a closing
        // one, 21 in all. A length that divides evenly has no extra hash, as its last regular one
        // already closes the run.
        EXPECT_EQ(hashes, j.frames.size() / 120 + (j.frames.size() % 120 != 0));
    }
}

TEST(Journal, PilotRunMatchesTheVerificationLine) {
    game::Game g;
    Journal j = replay::record_pilot(0, 0, g);
    EXPECT_EQ(g.run.phase, game::Phase::Won);
    EXPECT_EQ(fmt::format("{:.2f}", g.run.clock), "19.94");
    EXPECT_EQ(j.header.result, replay::Result::Won);
    // Compared exactly, unlike the two decimals above: the header must carry the very float the
    // game ended with.
    EXPECT_EQ(j.header.clock, g.run.clock);
    EXPECT_EQ(j.header.level, 0);
}

TEST(Journal, AChangedInputIsFoundAtTheNextStoredHash) {
    struct Case {
        std::size_t frame;  // 0-based frame whose input changes
        std::uint64_t expect;
    };
    // Index 119 is the 120th frame, so the hash at 120 still covers it, while index 120 is the
    // 121st and goes unnoticed until 240. Index 1000 is the 1001st, and the next multiple of 120
    // is 1080.
    const Case cases[] = {{0, 120}, {119, 120}, {120, 240}, {1000, 1080}};
    for (const Case& c : cases) {
        Journal j = sample();
        j.frames[c.frame].dt = 0.1f;  // a long frame: twelve steps instead of one
        replay::CheckResult r = replay::check(j);
        ASSERT_TRUE(r.diverged) << c.frame;
        EXPECT_EQ(r.diverged->frame, c.expect) << c.frame;
    }
    // A move that only changes the presentation does not diverge.
    Journal j = sample();
    j.frames[300].view.yaw += 1.0f;
    EXPECT_FALSE(replay::check(j).diverged);
}

TEST(Journal, AChangedHashIsFoundAtItsFrame) {
    Journal j = sample();
    std::size_t seen = 0;
    for (auto& e : j.events) {
        // The counter moves only on hash events, because && skips it for other kinds. The third
        // hash belongs to frame 3 * 120 = 360, and flipping one bit of it is enough.
        if (e.kind == replay::EventKind::Hash && ++seen == 3) e.hash ^= 1;
    }
    replay::CheckResult r = replay::check(j);
    ASSERT_TRUE(r.diverged);
    EXPECT_EQ(r.diverged->frame, 360u);
    EXPECT_EQ(fmt::format("{:.2f}", r.diverged->clock), "2.88");
    EXPECT_EQ(replay::check_summary(r), "diverged at frame 360 (t=2.88)");
}

// The best score is part of the hashed state, so telling the replay of another one breaks the
// stored hashes although no input changed.
TEST(Journal, ABestScoreChangesTheRunsHash) {
    Journal j = sample();
    replay::Writer w;
    // Same run, but the records said 5000.
    j.events.insert(j.events.begin() + 1, replay::Event{replay::EventKind::SetBest, 0, 5000, 0});
    EXPECT_TRUE(replay::check(j).diverged);
}

TEST(Journal, CompressedIsSmallerThanPlainChangesOnly) {
    std::string bytes = sample_bytes();
    EXPECT_LT(bytes.size(), replay::plain_changes_size(sample()));
}

// ---- hostile files ----

std::string reason(std::string_view bytes) {
    auto r = replay::decode(bytes);
    if (auto* e = std::get_if<std::string>(&r)) return *e;
    return "ok";
}

// Overwrites four bytes, lowest first, in its own copy: 3000 is 0x0BB8 and becomes B8 0B 00 00.
// The string must reach at least to at + 3.
std::string with_u32(std::string bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
    return bytes;
}

TEST(JournalReader, RefusesBadFilesWithOneLine) {
    const std::string good = sample_bytes();
    // Without this baseline a case below could be refused for a fault that was already in the
    // sample.
    ASSERT_EQ(reason(good), "ok");
    struct Case {
        const char* what;
        std::string bytes;
        std::string expect;
    };
    // The cases patch the format at byte 8, the rules at 12, the frame count at 44 and the body
    // size at 56; the body starts at 80. A short file counts as truncated only if what is there
    // matches the magic, so "hello" is no journal while the first five good bytes are a cut one.
    const Case cases[] = {
        {"empty", "", "empty file"},
        {"other file", "\x89PNG\r\n\x1a\n and more", "not a journal"},
        {"text", "hello", "not a journal"},
        {"half a header", good.substr(0, 20), "truncated: 20 of 64 header bytes"},
        {"just the magic", good.substr(0, 5), "truncated: 5 of 64 header bytes"},
        {"a first-format header", good.substr(0, 64), "truncated: 64 of 80 header bytes"},
        {"no body", good.substr(0, 80), fmt::format("truncated: 0 of {} body bytes", good.size() - 80)},
        {"cut body", good.substr(0, good.size() - 10),
         fmt::format("truncated: {} of {} body bytes", good.size() - 90, good.size() - 80)},
        {"trailing bytes", good + "xyz", "corrupt: 3 bytes after the body"},
        {"newer format", with_u32(good, 8, replay::FORMAT_VERSION + 1),
         fmt::format("format {} is newer than this build's {}", replay::FORMAT_VERSION + 1, replay::FORMAT_VERSION)},
        {"other rules", with_u32(good, 12, game::RULES_VERSION + 6),
         fmt::format("recorded with rules {}; this build has rules {}", game::RULES_VERSION + 6, game::RULES_VERSION)},
        {"more frames than the body has", with_u32(good, 44, 3000), "corrupt: header says 3000 frames, body has 2489"},
        {"a body past its frames", with_u32(good, 44, 7),
         "oversized: the body unpacks to more than its header's frames fill (9801 bytes)"},
        {"too many frames", with_u32(good, 44, replay::MAX_FRAMES + 1),
         fmt::format("too long: {} frames; a journal holds at most {} (3 hours of play)", replay::MAX_FRAMES + 1,
                     replay::MAX_FRAMES)},
        {"huge body size", with_u32(good, 56, 0xffffffffu),
         fmt::format("truncated: {} of 4294967295 body bytes", good.size() - 80)},
    };
    for (const Case& c : cases) EXPECT_EQ(reason(c.bytes), c.expect) << c.what;
}

// Frames the window could never have produced are refused, not played, and
// named by their number wherever they lie among the frames read together.
TEST(JournalReader, RefusesFramesOutOfRange) {
    struct Case {
        const char* what;
        std::function<void(replay::Frame&)> spoil;
        std::string expect;
    };
    // A NaN frame time gets the range message, whereas a NaN in the input gets the one about
    // finite numbers.
    const Case cases[] = {
        {"negative time", [](replay::Frame& f) { f.dt = -0.01f; }, "corrupt: frame 7: frame time outside 0..0.1 s"},
        {"long frame", [](replay::Frame& f) { f.dt = 0.25f; }, "corrupt: frame 7: frame time outside 0..0.1 s"},
        {"NaN time", [](replay::Frame& f) { f.dt = std::nanf(""); }, "corrupt: frame 7: frame time outside 0..0.1 s"},
        {"NaN aim", [](replay::Frame& f) { f.input.aim.y = std::nanf(""); }, "corrupt: frame 7: a value that is not a finite number"},
        {"infinite move", [](replay::Frame& f) { f.input.move_x = INFINITY; }, "corrupt: frame 7: a value that is not a finite number"},
        {"no width", [](replay::Frame& f) { f.view.width = 0; }, "corrupt: frame 7: render size outside 1..16384"},
        {"huge height", [](replay::Frame& f) { f.view.height = 20000; }, "corrupt: frame 7: render size outside 1..16384"},
    };
    for (const Case& c : cases) {
        Journal j = sample();
        // Index 6 is frame 7 in the messages, which count from 1. The encoder writes the bad value
        // as it is, leaving the refusal to the decoder.
        c.spoil(j.frames[6]);
        EXPECT_EQ(reason(replay::encode(j)), c.expect) << c.what;
    }
    const std::size_t last = sample().frames.size() - 1;
    // These lie on both sides of a multiple of 256 (255 and 256), just before the next one (511)
    // and at the very end, where a slip in handling groups of frames would show.
    for (std::size_t at : {std::size_t{255}, std::size_t{256}, std::size_t{511}, last}) {
        Journal j = sample();
        j.frames[at].view.width = 0;
        // The next frame gets a different fault, so the message tells which of the two was
        // reported. The last frame has no successor to spoil.
        if (at < last) j.frames[at + 1].input.aim.x = INFINITY;  // a later one waits its turn
        EXPECT_EQ(reason(replay::encode(j)), fmt::format("corrupt: frame {}: render size outside 1..16384", at + 1))
            << "frame index " << at;
    }
}

TEST(JournalReader, SurvivesRandomAndFlippedBytes) {
    const std::string good = sample_bytes();
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int i = 0; i < 300; ++i) {
        std::string bytes = good;
        int flips = 1 + i % 4;
        // The mask is 1 to 255, never 0, so each flip really alters the byte it hits.
        for (int k = 0; k < flips; ++k) bytes[rng() % bytes.size()] ^= static_cast<char>(1 + rng() % 255);
        auto r = replay::decode(bytes);  // any answer, but an answer
        // Damage that still decodes must also survive being replayed; whether it diverges does not
        // matter here.
        if (auto* j = std::get_if<Journal>(&r)) replay::check(*j);
    }
    for (int i = 0; i < 100; ++i) {
        std::string bytes(rng() % 400, '\0');
        for (char& c : bytes) c = static_cast<char>(rng());
        // Odd rounds begin with the magic, as far as the length allows, so that the random bytes
        // reach the checks behind it.
        if (i % 2) bytes.replace(0, std::min<std::size_t>(8, bytes.size()), replay::MAGIC.substr(0, std::min<std::size_t>(8, bytes.size())));
        EXPECT_NE(reason(bytes), "ok");
    }
}

// A tiny compressed body that would unpack to hundreds of megabytes.
TEST(JournalReader, RefusesABodyThatUnpacksTooLarge) {
    // Frames enough for the largest body, so the file's own limit is met first.
    std::string header = with_u32(sample_bytes().substr(0, replay::HEADER_BYTES), 44, replay::MAX_FRAMES);
    // 64 MiB of zeros, twice the limit, which deflate shrinks to a small fraction.
    std::string zeros(64u << 20, '\0');
    uLongf size = compressBound(static_cast<uLong>(zeros.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(zeros.data()),
              static_cast<uLong>(zeros.size()), 9);
    // compress2 has put the real length into size, so the unused rest of the worst-case buffer is
    // cut off.
    packed.resize(size);
    // The header must state the new body's exact size, or the file would be refused as truncated
    // or as having trailing bytes before anything is unpacked.
    std::string bytes = with_u32(header, 56, static_cast<std::uint32_t>(packed.size())) + packed;
    EXPECT_EQ(reason(bytes), "oversized: the body unpacks to more than 32 MiB");
}

TEST(JournalFiles, ReadErrorsNameTheProblem) {
    // The process id keeps test processes running side by side out of each other's folder.
    auto dir = std::filesystem::temp_directory_path() / ("ossuvane-journal-test-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    auto reason_of = [](const std::filesystem::path& p) {
        auto r = replay::read_file(p.string());
        if (auto* e = std::get_if<std::string>(&r)) return *e;
        return std::string("ok");
    };
    EXPECT_EQ(reason_of(dir), "is a directory");
    EXPECT_EQ(reason_of(dir / "missing.ossrep"), "cannot read: No such file or directory");

    auto good = dir / "good.ossrep";
    ASSERT_FALSE(replay::write_file(good.string(), sample_bytes()));
    EXPECT_EQ(reason_of(good), "ok");
    auto header = replay::read_header_file(good.string());
    ASSERT_TRUE(std::holds_alternative<replay::Header>(header));
    EXPECT_EQ(std::get<replay::Header>(header), sample().header);

    auto big = dir / "big.ossrep";
    {
        std::ofstream out(big, std::ios::binary);
        out << sample_bytes();
        // Writing one byte past the end stretches the file to MAX_FILE_BYTES + 101 bytes. It still
        // starts with a good journal, so its size is what gets it refused.
        out.seekp(static_cast<std::streamoff>(replay::MAX_FILE_BYTES) + 100);
        out.put('x');
    }
    EXPECT_EQ(reason_of(big), "oversized: more than 32 MiB");
    std::filesystem::remove_all(dir);
}

}  // namespace

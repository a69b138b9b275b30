#include "replay/verdict.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include "game/rules.h"
#include "replay/runs.h"

namespace {

using replay::EventKind;
using replay::Journal;

const Journal& won_run() {
    static const Journal j = [] {
        game::Game g;
        return replay::record_pilot(0, 0, g);
    }();
    return j;
}

// The frame count and play time a writer would have given the journal.
Journal restamped(Journal j) {
    j.header.frames = static_cast<std::uint32_t>(j.frames.size());
    double play = 0.0;
    std::size_t frame = 0;
    for (const replay::Event& e : j.events) {
        if (e.kind == EventKind::Frame) play += static_cast<double>(j.frames[frame++].dt);
        if (e.kind == EventKind::Advance) play += static_cast<double>(e.value) * static_cast<double>(game::DT);
    }
    j.header.play_time = play;
    return j;
}

// The pilot's won run played again as the window plays for the records: the
// records' best score set at the start, and the best time raced in the header.
Journal raced_run(std::uint32_t best, float time_to_beat) {
    replay::Writer writer;
    writer.level_start(0, true);
    writer.set_best(best);
    game::Game g = game::Game::for_level(0);
    g.begin();
    g.display.best = best;
    for (const replay::Frame& f : won_run().frames) {
        g.update(f.input, f.dt);
        writer.frame(f.dt, f.input, f.view, g);
    }
    Journal j = writer.finish(g, replay::Result::Won);
    j.header.time_to_beat = time_to_beat;
    return j;
}

std::string refusal_of(const common::Result<replay::Proven>& v) {
    if (const std::string* why = common::failure(v)) return *why;
    return "ok";
}

// Both ways in, the bytes (--check, the board) and a decoded journal (the
// ghost), give the same verdict.
std::string verdict_of(const Journal& j) {
    const std::string from_journal = refusal_of(replay::verdict(j));
    const std::string from_bytes = refusal_of(replay::verdict(replay::encode(j)));
    EXPECT_EQ(from_journal, from_bytes);
    // Watched frame by frame, the body is walked twice (the shape first, then
    // the replay) rather than once: the same answer.
    const std::string watched = refusal_of(replay::verdict(replay::encode(j), nullptr, [](const game::Game&) {}));
    EXPECT_EQ(watched, from_bytes);
    return from_bytes;
}

std::string with_float(std::string bytes, std::size_t at, float v) {
    std::memcpy(bytes.data() + at, &v, 4);
    return bytes;
}

TEST(Verdict, AWonPilotRunProvesItsHeader) {
    auto v = replay::verdict(replay::encode(won_run()));
    ASSERT_EQ(refusal_of(v), "ok");
    const replay::Proven& p = std::get<replay::Proven>(v);
    EXPECT_EQ(p.header, won_run().header);
    EXPECT_EQ(p.game.run.phase, game::Phase::Won);
    EXPECT_EQ(p.game.run.clock, won_run().header.clock);
    EXPECT_EQ(p.frames, won_run().frames.size());
    EXPECT_EQ(replay::summary(p), "ok level=1 frames=2489 phase=Won t=19.94");
}

// Every claim of the header that the replay does not bear out is refused.
TEST(Verdict, RefusesAHeaderTheRunDoesNotBearOut) {
    struct Case {
        const char* what;
        std::function<void(replay::Header&)> claim;
        std::string expect;
    };
    const Case cases[] = {
        {"a faster clock", [](replay::Header& h) { h.clock = 5.0f; }, "header says t=5.00; the run ends at 19.94"},
        {"a clock one bit off", [](replay::Header& h) { h.clock = std::nextafter(h.clock, 100.0f); },
         "header says t=19.94145; the run ends at 19.941448"},
        {"a loss called a win", [](replay::Header& h) { h.result = replay::Result::Lost; },
         "header says lost; the run ends Won"},
        {"a win cut short", [](replay::Header& h) { h.result = replay::Result::Quit; },
         "header says quit; the run ends Won"},
        {"another level", [](replay::Header& h) { h.level = 1; }, "header says level 2; the run is of level 1"},
        {"a best score never raced", [](replay::Header& h) { h.best_score = true; },
         "header says a best score; the run scored 9160 against a best of 0"},
        {"a best time never raced", [](replay::Header& h) { h.best_time = true; },
         "header says a best time; the run ends at 19.94 against a best of 0.00"},
        {"a best time it did not beat",
         [](replay::Header& h) {
             h.time_to_beat = 12.0f;
             h.best_score = true;
             h.best_time = true;
         },
         "header says a best time; the run ends at 19.94 against a best of 12.00"},
        {"more play than it has", [](replay::Header& h) { h.play_time = *h.play_time + 1.0; },
         "header says 21.74 s of play; the frames add up to 20.74 s"},
    };
    for (const Case& c : cases) {
        Journal j = won_run();
        c.claim(j.header);
        EXPECT_EQ(verdict_of(j), c.expect) << c.what;
    }
    // A run that raced the records and beat them says so, or is refused.
    Journal raced = raced_run(4000, 30.0f);
    EXPECT_EQ(verdict_of(raced), "header says no best score; the run scored 9160 against a best of 4000");
    raced.header.best_score = true;
    EXPECT_EQ(verdict_of(raced), "header says no best time; the run ends at 19.94 against a best of 30.00");
    raced.header.best_time = true;
    EXPECT_EQ(verdict_of(raced), "ok");
    Journal beaten = raced_run(10000, 15.0f);
    EXPECT_EQ(verdict_of(beaten), "ok") << "no best claimed, none set";
    beaten.header.best_score = true;
    EXPECT_EQ(verdict_of(beaten), "header says a best score; the run scored 9160 against a best of 10000");
}

// The float at offset 40 of the file is the final clock: set to 5 s, it made
// a 19.94 s win the level's fastest.
TEST(Verdict, RefusesTheClockPatchedInTheFile) {
    const std::string bytes = with_float(replay::encode(won_run()), 40, 5.0f);
    EXPECT_EQ(refusal_of(replay::verdict(bytes)), "header says t=5.00; the run ends at 19.94");
}

// The body must prove the run: hashes where they belong, nothing after the last.
TEST(Verdict, RefusesABodyThatDoesNotProveItsEnd) {
    struct Case {
        const char* what;
        std::function<void(Journal&)> spoil;
        std::string expect;
    };
    const auto drop_hashes = [](Journal& j) {
        std::erase_if(j.events, [](const replay::Event& e) { return e.kind == EventKind::Hash; });
    };
    const Case cases[] = {
        {"no hash at all", drop_hashes, "no state hash for more than 120 frames after frame 120"},
        {"a short run with no hash",
         [&](Journal& j) {
             drop_hashes(j);
             j.events.resize(61);
             j.frames.resize(60);
         },
         "no state hash in the journal"},
        {"the closing hash dropped", [](Journal& j) { j.events.pop_back(); }, "no state hash after frame 2489"},
        {"frames after the final hash",
         [](Journal& j) {
             for (int i = 0; i < 3; ++i) {
                 j.events.push_back(replay::Event{});
                 j.frames.push_back(j.frames.back());
             }
         },
         "no state hash after frame 2492"},
        {"a trailing level start",
         [](Journal& j) { j.events.push_back(replay::Event{EventKind::LevelStart, 1, 0, 0}); },
         "a level start after the final state hash"},
        {"a cut tail",
         [](Journal& j) {
             j.frames.resize(2400);
             std::size_t frames = 0;
             std::size_t keep = 0;
             while (frames < 2400) frames += j.events[keep++].kind == EventKind::Frame;
             j.events.resize(keep + 1);  // up to the hash after frame 2400
         },
         "header says won; the run ends Fight"},
        {"a stored hash that is wrong", [](Journal& j) { j.events.back().hash ^= 1; },
         "diverged at frame 2489 (t=19.94)"},
        // The shape is judged before the replay's outcome, wherever the run diverges.
        {"an early wrong hash and the closing hash dropped",
         [](Journal& j) {
             std::find_if(j.events.begin(), j.events.end(), [](const replay::Event& e) {
                 return e.kind == EventKind::Hash;
             })->hash ^= 1;
             j.events.pop_back();
         },
         "no state hash after frame 2489"},
        {"an early wrong hash and a trailing level start",
         [](Journal& j) {
             std::find_if(j.events.begin(), j.events.end(), [](const replay::Event& e) {
                 return e.kind == EventKind::Hash;
             })->hash ^= 1;
             j.events.push_back(replay::Event{EventKind::LevelStart, 1, 0, 0});
         },
         "a level start after the final state hash"},
    };
    for (const Case& c : cases) {
        Journal j = won_run();
        c.spoil(j);
        const Journal stamped = restamped(j);
        EXPECT_EQ(verdict_of(stamped), c.expect) << c.what;
    }
}

// The header of a journal, with its body replaced by `body` packed, as a
// hand-made file would be.
std::string file_with_body(std::uint32_t frames, const std::string& body) {
    std::string bytes = replay::encode(won_run()).substr(0, replay::HEADER_BYTES);
    uLongf size = compressBound(static_cast<uLong>(body.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(body.data()),
              static_cast<uLong>(body.size()), 9);
    packed.resize(size);
    const auto put_u32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xffu);
    };
    put_u32(44, frames);
    put_u32(56, static_cast<std::uint32_t>(packed.size()));
    return bytes + packed;
}

// One level start and `frames` frames of 0.1 s with every byte plane left
// out: a few kilobytes that unpack to hours of fixed steps.
std::string bomb_body(std::uint32_t frames) {
    std::string body;
    const auto put_u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) body.push_back(static_cast<char>((v >> (8 * i)) & 0xffu));
    };
    std::string kinds(1, static_cast<char>(EventKind::LevelStart));
    for (std::uint32_t i = 1; i <= frames; ++i) {
        kinds.push_back(static_cast<char>(EventKind::Frame));
        if (i % replay::HASH_EVERY == 0 || i == frames) kinds.push_back(static_cast<char>(EventKind::Hash));
    }
    put_u32(static_cast<std::uint32_t>(kinds.size()));
    body += kinds;
    body.push_back(0);  // level 1
    body.push_back(1);  // begun
    const std::size_t hashes = kinds.size() - frames - 1;
    body.append(8 * hashes, '\0');
    float dt = 0.1f;
    std::uint32_t dt_bits;
    std::memcpy(&dt_bits, &dt, 4);
    const std::uint32_t first[12] = {dt_bits, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 900u << 16 | 1440u};
    for (std::uint32_t w : first) put_u32(w);
    for (int i = 0; i < 8; ++i) body.push_back(0);  // no planes: every frame the same
    return body;
}

// A small file that would keep a worker replaying for minutes is refused
// before its first frame: by its header's frame count, or by a body that
// unpacks past what that count can fill.
TEST(Verdict, RefusesACpuBombBeforePlayingIt) {
    const std::uint32_t too_many = replay::MAX_FRAMES + 1;
    EXPECT_EQ(refusal_of(replay::verdict(file_with_body(too_many, bomb_body(too_many)))),
              fmt::format("too long: {} frames; a journal holds at most {} (3 hours of play)", too_many,
                          replay::MAX_FRAMES));
    EXPECT_EQ(refusal_of(replay::verdict(file_with_body(2489, bomb_body(too_many)))),
              "oversized: the body unpacks to more than its header's frames fill (195951 bytes)");
    // Within the frame limit, 0.1 s frames still pass 3 hours of play: the
    // body is walked without playing it, and refused at the limit, in either
    // format.
    const std::uint32_t long_play = 120000;
    const std::string limit = "too long: more than 10800 s of play (3 hours) by frame 108000";
    std::string format2 = file_with_body(long_play, bomb_body(long_play));
    EXPECT_EQ(refusal_of(replay::verdict(format2)), limit);
    std::string format1 = format2;
    format1[8] = 1;
    format1.erase(64, 16);
    EXPECT_EQ(refusal_of(replay::verdict(format1)), limit);
    // Format 2 says how long it plays; a body that plays longer is refused unplayed.
    EXPECT_EQ(refusal_of(replay::verdict(file_with_body(1200, bomb_body(1200)))),
              "header says 20.74 s of play; the frames add up to 120.00 s");
}

TEST(Verdict, StopsAtOnceWhenAskedTo) {
    std::atomic<bool> stop{true};
    EXPECT_EQ(refusal_of(replay::verdict(won_run(), &stop)), replay::STOPPED);
    std::size_t frames = 0;
    std::atomic<bool> later{false};
    auto v = replay::verdict(won_run(), &later, [&](const game::Game&) {
        if (++frames == 100) later = true;
    });
    EXPECT_EQ(refusal_of(v), replay::STOPPED);
    EXPECT_EQ(frames, 100u);
}

}  // namespace

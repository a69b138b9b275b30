#include "replay/verdict.h"

#include <bit>

#include <fmt/core.h>

namespace replay {
namespace {

// Walks a journal's events in order, calling `visit` until it returns false;
// returns why the journal is not one, if a corrupt entry is met.
using Visit = std::function<bool(const Event&, const Frame&)>;
using Walk = std::function<std::optional<std::string>(const Visit&)>;

std::string_view event_name(EventKind kind) {
    switch (kind) {
        case EventKind::Frame: return "a frame";
        case EventKind::LevelStart: return "a level start";
        case EventKind::SetBest: return "a best score";
        case EventKind::Advance: return "an advance";
        case EventKind::Hash: return "a state hash";
        case EventKind::Assists: return "the assists";
    }
    return "an event";
}

// The shape of the body: the hashes where they must be, the game time
// within the limit and as the header says. It is met event by event
// (`visit`, false once refused) and judged at the end (`finish`).
class ShapeCheck {
public:
    ShapeCheck(const Header& header, StopFlag stop) : header_(header), stop_(stop) {}

    bool visit(const Event& e, const Frame& frame) {
        if (stop_ && stop_->load(std::memory_order_relaxed)) {
            refusal_ = std::string(STOPPED);
            return false;
        }
        any_ = true;
        const EventKind before = last_;
        last_ = e.kind;
        switch (e.kind) {
            case EventKind::Frame:
                if (since_hash_ >= HASH_EVERY) {
                    refusal_ = fmt::format("no state hash for more than {} frames after frame {}", HASH_EVERY, frames_);
                    return false;
                }
                ++since_hash_;
                ++frames_;
                play_time_ += static_cast<double>(frame.dt);
                break;
            case EventKind::Advance:
                play_time_ += static_cast<double>(e.value) * static_cast<double>(game::DT);
                break;
            case EventKind::Hash:
                since_hash_ = 0;
                hashed_ = true;
                break;
            case EventKind::Assists:
                // Only an assisted journal has them, each right after its level start.
                if (header_.format < ASSISTED_FORMAT || before != EventKind::LevelStart) {
                    refusal_ = fmt::format("the assists out of place after frame {}", frames_);
                    return false;
                }
                break;
            case EventKind::LevelStart:
            case EventKind::SetBest: break;
        }
        if (play_time_ > MAX_PLAY_SECONDS) {
            refusal_ = fmt::format("too long: more than {:.0f} s of play (3 hours) by frame {}", MAX_PLAY_SECONDS, frames_);
            return false;
        }
        return true;
    }

    // Why the body is refused, given what the walk over it said (`corrupt`).
    std::optional<std::string> finish(std::optional<std::string> corrupt) const {
        if (corrupt) return corrupt;
        if (refusal_) return refusal_;
        if (!any_) return std::string("corrupt: no events");
        if (!hashed_) return std::string("no state hash in the journal");
        if (last_ == EventKind::Frame) return fmt::format("no state hash after frame {}", frames_);
        if (last_ != EventKind::Hash) return fmt::format("{} after the final state hash", event_name(last_));
        if (header_.play_time &&
            std::bit_cast<std::uint64_t>(*header_.play_time) != std::bit_cast<std::uint64_t>(play_time_)) {
            return fmt::format("header says {:.2f} s of play; the frames add up to {:.2f} s", *header_.play_time,
                               play_time_);
        }
        return std::nullopt;
    }

private:
    const Header& header_;
    StopFlag stop_;
    double play_time_ = 0.0;
    std::uint64_t frames_ = 0;
    std::uint32_t since_hash_ = 0;
    bool any_ = false;
    bool hashed_ = false;
    EventKind last_ = EventKind::Frame;
    std::optional<std::string> refusal_;
};

// Two clocks as the refusal shows them: two decimals, or every digit when
// those look the same.
std::string clock_claim(float header, float replayed) {
    if (fmt::format("{:.2f}", header) != fmt::format("{:.2f}", replayed)) {
        return fmt::format("header says t={:.2f}; the run ends at {:.2f}", header, replayed);
    }
    return fmt::format("header says t={}; the run ends at {}", header, replayed);
}

// What the header claims against what the replay did.
std::optional<std::string> compare(const Header& h, const Proven& p, std::optional<std::uint32_t> first_level,
                                   bool raced_best) {
    const game::Game& g = p.game;
    if (!first_level || *first_level != h.level) {
        return fmt::format("header says level {}; the run is of level {}", h.level + 1, first_level.value_or(0) + 1);
    }
    const bool won = g.run.phase == game::Phase::Won;
    const bool lost = g.run.phase == game::Phase::Lost;
    const bool result_holds = h.result == Result::Won    ? won
                              : h.result == Result::Lost ? lost
                              : h.result == Result::None ? true
                                                         : !won && !lost;  // restart, switch, quit: cut short
    if (!result_holds) {
        return fmt::format("header says {}; the run ends {}", result_name(h.result), game::phase_name(g.run.phase));
    }
    if (std::bit_cast<std::uint32_t>(h.clock) != std::bit_cast<std::uint32_t>(g.run.clock))
        return clock_claim(h.clock, g.run.clock);
    if (h.frames != p.frames) return fmt::format("header says {} frames; the run has {}", h.frames, p.frames);
    // A run that played for the records says so (format 2: the best time it
    // raced; format 1: a best score from the records among its events).
    const bool for_records = h.format >= 2 ? h.time_to_beat.has_value() : raced_best;
    const bool wins_for_records = for_records && h.result == Result::Won;
    const bool best_score = wins_for_records && g.score.points > g.display.best;
    if (h.best_score != best_score) {
        return fmt::format("header says {}; the run scored {} against a best of {}",
                           h.best_score ? "a best score" : "no best score", g.score.points, g.display.best);
    }
    // Format 1 does not keep the time raced: its claim need only be a win.
    const bool best_time = h.time_to_beat
                               ? wins_for_records && (*h.time_to_beat == 0.0f || g.run.clock < *h.time_to_beat)
                               : (h.format < 2 ? wins_for_records && h.best_time : false);
    if (h.best_time != best_time) {
        return fmt::format("header says {}; the run ends at {:.2f} against a best of {:.2f}",
                           h.best_time ? "a best time" : "no best time", g.run.clock, h.time_to_beat.value_or(0.0f));
    }
    return std::nullopt;
}

// The replay of the body's events, one at a time (`visit`, false once the
// run has diverged or the check is stopped).
struct Replay {
    Proven proven;
    Cursor cursor;
    std::optional<std::uint32_t> first_level;
    bool raced_best = false;
    bool stopped = false;

    bool visit(const Event& e, const Frame& frame, StopFlag stop, const AfterFrame& after) {
        if (stop && stop->load(std::memory_order_relaxed)) {
            stopped = true;
            return false;
        }
        apply_event(e, &frame, cursor, proven.game);
        if (e.kind == EventKind::LevelStart && !first_level) first_level = e.value;
        if (e.kind == EventKind::SetBest) raced_best = true;
        if (e.kind == EventKind::Advance) proven.practice = true;
        if (cursor.diverged) return false;
        if (e.kind == EventKind::Frame && after) after(proven.game);
        return true;
    }
};

// The shape is judged before the replay's outcome, so the refusal is the
// same whether the two walk the body one after the other or together.
common::Result<Proven> judge(const Header& header, const Walk& walk, StopFlag stop, const AfterFrame& after) {
    if (auto refused = refuse_oversized(header)) return *refused;
    ShapeCheck shape(header, stop);
    Replay replay;
    replay.proven.header = header;
    std::optional<std::string> corrupt;
    if (after) {
        // What is called after every frame sees only journals of a sound shape.
        if (auto refused = shape.finish(walk([&](const Event& e, const Frame& frame) { return shape.visit(e, frame); }))) {
            return *refused;
        }
        corrupt = walk([&](const Event& e, const Frame& frame) { return replay.visit(e, frame, stop, after); });
    } else {
        // One walk for both: the replay stops where it diverges, the shape
        // check goes on to the end.
        bool playing = true;
        const std::optional<std::string> walked = walk([&](const Event& e, const Frame& frame) {
            if (!shape.visit(e, frame)) return false;
            if (playing) playing = replay.visit(e, frame, stop, after);
            return true;
        });
        if (auto refused = shape.finish(walked)) return *refused;
    }
    if (corrupt) return *corrupt;
    if (replay.stopped) return std::string(STOPPED);
    if (replay.cursor.diverged) {
        return fmt::format("diverged at frame {} (t={:.2f})", replay.cursor.diverged->frame,
                           replay.cursor.diverged->clock);
    }
    replay.proven.frames = replay.cursor.frames;
    if (auto refused = compare(header, replay.proven, replay.first_level, replay.raced_best)) return *refused;
    return std::move(replay.proven);
}

}  // namespace

common::Result<Proven> verdict(std::string_view bytes, StopFlag stop, const AfterFrame& after) {
    if (stop && stop->load()) return std::string(STOPPED);
    auto unpacked = unpack(bytes);
    if (auto* error = common::failure(unpacked)) return *error;
    const Unpacked& u = std::get<Unpacked>(unpacked);
    return judge(u.header, [&](const Visit& visit) { return each_event(u, visit); }, stop, after);
}

common::Result<Proven> verdict(const Journal& journal, StopFlag stop, const AfterFrame& after) {
    if (journal.header.frames != journal.frames.size()) {
        return fmt::format("corrupt: header says {} frames, body has {}", journal.header.frames, journal.frames.size());
    }
    const Walk walk = [&](const Visit& visit) -> std::optional<std::string> {
        std::size_t next_frame = 0;
        const Frame none{};
        for (const Event& e : journal.events) {
            const Frame* frame = &none;
            if (e.kind == EventKind::Frame) {
                if (next_frame >= journal.frames.size()) return std::string("corrupt: more frame events than frames");
                frame = &journal.frames[next_frame++];
            }
            if (!visit(e, *frame)) return std::nullopt;
        }
        if (next_frame != journal.frames.size()) return std::string("corrupt: more frames than frame events");
        return std::nullopt;
    };
    return judge(journal.header, walk, stop, after);
}

std::string summary(const Proven& p) {
    return fmt::format("ok level={} frames={} phase={} t={:.2f}", p.game.run.level + 1, p.frames,
                       game::phase_name(p.game.run.phase), p.game.run.clock);
}

std::optional<std::string> run_check(const std::vector<std::string>& files) {
    std::size_t failed = 0;
    for (const std::string& file : files) {
        std::string bytes;
        std::optional<std::string> unreadable = read_bytes(file, bytes);
        auto judged = unreadable ? common::Result<Proven>(*unreadable) : verdict(bytes);
        if (auto* refusal = common::failure(judged)) {
            fmt::print(stderr, "CHECK {} {}\n", file, *refusal);
            ++failed;
            continue;
        }
        fmt::print(stderr, "CHECK {} {}\n", file, summary(std::get<Proven>(judged)));
    }
    if (failed == 0) return std::nullopt;
    return std::string();  // every failure has had its line
}

}  // namespace replay

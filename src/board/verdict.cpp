#include "board/verdict.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <fmt/core.h>

#include "board/token.h"
#include "common/result.h"
#include "game/rules.h"
#include "main/pilot.h"
#include "replay/runs.h"
#include "replay/state_hash.h"

namespace board {

namespace {

std::string not_a_journal(const std::string& why) {
    return why.starts_with("not a journal") ? why : fmt::format("not a journal: {}", why);
}

// Why the journal's events show a scripted run, if they do.
std::optional<std::string> scripted_by_events(const replay::Journal& journal) {
    if (journal.header.start != replay::Start::Window) return std::string("scripted run: not started by play in the window");
    std::size_t starts = 0;
    for (const replay::Event& e : journal.events) {
        if (e.kind == replay::EventKind::Advance) return std::string("scripted run: a --time advance");
        if (e.kind == replay::EventKind::LevelStart) ++starts;
    }
    if (starts > 1) return fmt::format("scripted run: {} level starts", starts);
    return std::nullopt;
}

// The journal's claims against its replay. This is the one place that
// compares a header with what the replay reached.
std::optional<std::string> header_verdict(const replay::Header& header, const replay::CheckResult& replayed) {
    const game::Game& g = replayed.game;
    if (header.clock != g.clock) return fmt::format("header says t={:.2f}; the run ends at {:.2f}", header.clock, g.clock);
    if (header.level != g.level) return fmt::format("header says level {}; the run is on level {}", header.level + 1, g.level + 1);
    if (header.frames != replayed.frames) {
        return fmt::format("header says {} frames; the run has {}", header.frames, replayed.frames);
    }
    const bool finished = g.phase == game::Phase::Won || g.phase == game::Phase::Lost;
    const replay::Result reached = g.phase == game::Phase::Won    ? replay::Result::Won
                                   : g.phase == game::Phase::Lost ? replay::Result::Lost
                                                                  : replay::Result::None;
    const bool claims_end = header.result == replay::Result::Won || header.result == replay::Result::Lost;
    if (finished ? header.result != reached : claims_end) {
        return fmt::format("header says {}; the run is {}", replay::result_name(header.result),
                           replay::result_name(reached));
    }
    return std::nullopt;
}

// The built-in pilot on every route of the level, fed the state each frame
// starts from; a route drops out at its first input that differs from the
// journal's. A run that no route leaves was played by the pilot.
struct PilotWatch {
    std::vector<app::Pilot> pilots;
    game::Game before;

    explicit PilotWatch(const replay::Journal& journal) {
        const replay::Event& first = journal.events.front();
        before = game::Game::for_level(first.value);
        if (first.flag != 0) before.begin();
        for (std::uint32_t r = 0; r < app::route_count(game::level_info(before.level)); ++r) {
            app::Pilot p;
            p.route = r;
            pilots.push_back(p);
        }
    }
    void watch(const replay::Frame& frame, const game::Game& after) {
        if (pilots.empty()) return;
        std::erase_if(pilots, [&](app::Pilot& p) { return !(p.input(before, frame.dt) == frame.input); });
        if (!pilots.empty()) before = after;
    }
};

}  // namespace

std::variant<replay::Header, std::string> submitted_header(std::string_view bytes) {
    auto header = replay::decode_header(bytes);
    if (auto* error = common::failure(header)) return not_a_journal(*error);
    const replay::Header& h = std::get<replay::Header>(header);
    if (h.rules != game::RULES_VERSION) {
        return fmt::format("recorded with rules {}; this board ranks rules {}", h.rules, game::RULES_VERSION);
    }
    return h;
}

Verdict judge(std::string_view bytes, const std::function<bool()>& keep_going, JudgeLimits limits) {
    auto header = submitted_header(bytes);
    if (auto* error = common::failure(header)) return *error;
    auto decoded = replay::decode(bytes);
    if (auto* error = common::failure(decoded)) return not_a_journal(*error);
    const replay::Journal& journal = std::get<replay::Journal>(decoded);
    if (journal.events.empty() || journal.events.front().kind != replay::EventKind::LevelStart) {
        return std::string("not a journal: no level start");
    }
    if (auto why = scripted_by_events(journal)) return *why;

    // The replay, stopped at the journal's own end and at 30 minutes.
    replay::CheckResult replayed;
    replay::Cursor cursor;
    PilotWatch pilot(journal);
    std::string hashes;
    while (const replay::Frame* frame = replay::step_frame(journal, cursor, replayed.game)) {
        pilot.watch(*frame, replayed.game);
        if (replayed.game.clock > limits.max_seconds || cursor.frames > MAX_FRAMES) {
            const auto whole = static_cast<unsigned>(limits.max_seconds);
            return fmt::format("too long: over {}:{:02} of game time", whole / 60, whole % 60);
        }
        if (cursor.frames % limits.ask_every == 0 && keep_going && !keep_going()) return std::string();
    }
    replayed.frames = cursor.frames;
    replayed.diverged = cursor.diverged;
    if (replayed.diverged) return replay::check_summary(replayed);
    if (auto why = header_verdict(journal.header, replayed)) return *why;
    if (!pilot.pilots.empty()) return fmt::format("scripted run: the inputs of the pilot's route {}", pilot.pilots.front().route);
    if (replayed.game.phase != game::Phase::Won) return std::string("not won");

    // The fingerprint: every state hash the replay proved, then the end state.
    for (const replay::Event& e : journal.events) {
        if (e.kind == replay::EventKind::Hash) hashes += fmt::format("{:016x}", e.hash);
    }
    hashes += fmt::format("{:016x}", replay::state_hash(replayed.game));
    Accepted accepted;
    accepted.level = static_cast<std::uint32_t>(replayed.game.level);
    accepted.clock = replayed.game.clock;
    accepted.score = replayed.game.score;
    accepted.frames = replayed.frames;
    accepted.fingerprint = fingerprint(hashes);
    return accepted;
}

}  // namespace board

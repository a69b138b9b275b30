#include "board/verdict.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <vector>

#include <fmt/core.h>

#include "board/token.h"
#include "common/result.h"
#include "game/rules.h"
#include "pilots/pilot.h"
#include "replay/state_hash.h"
#include "replay/verdict.h"

namespace board {

namespace {

std::string not_a_journal(const std::string& why) {
    return why.starts_with("not a journal") ? why : fmt::format("not a journal: {}", why);
}

// Why the journal's events show a scripted run, if they do.
std::optional<std::string> scripted_by_events(const replay::Journal& journal) {
    if (journal.header.start != replay::Start::Window)
        return std::string("scripted run: not started by play in the window");
    std::size_t starts = 0;
    for (const replay::Event& e : journal.events) {
        if (e.kind == replay::EventKind::Advance) return std::string("scripted run: a --time advance");
        if (e.kind == replay::EventKind::LevelStart) ++starts;
    }
    if (starts > 1) return fmt::format("scripted run: {} level starts", starts);
    return std::nullopt;
}

// The built-in pilot on every route of the level, fed the state each frame
// starts from; a route drops out at its first input that differs from the
// journal's. A run that no route leaves was played by the pilot.
struct PilotWatch {
    const replay::Journal& journal;
    std::vector<app::Pilot> pilots;
    game::Game before;
    std::size_t next = 0;  // the frame the next state follows

    explicit PilotWatch(const replay::Journal& j) : journal(j) {
        const replay::Event& first = journal.events.front();
        before = game::Game::for_level(first.value);
        if (first.flag != 0) before.begin();
        for (std::uint32_t r = 0; r < app::route_count(game::level_info(before.run.level)); ++r) {
            app::Pilot p;
            p.route = r;
            pilots.push_back(p);
        }
    }
    // `after` is the state after the next frame's update.
    void watch(const game::Game& after) {
        const replay::Frame& frame = journal.frames[next++];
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
        return std::string("not a journal: it does not start with a level start");
    }
    if (auto why = scripted_by_events(journal)) return *why;
    // The game time is the frames' times added up (there is no advance):
    // judged before a single frame is played.
    double seconds = 0.0;
    for (const replay::Frame& f : journal.frames) seconds += static_cast<double>(f.dt);
    if (seconds > static_cast<double>(limits.max_seconds)) {
        const auto whole = static_cast<unsigned>(limits.max_seconds);
        return fmt::format("too long: over {}:{:02} of game time", whole / 60, whole % 60);
    }

    // The replay and the journal's claims: the one verdict of --check.
    PilotWatch pilot(journal);
    std::atomic<bool> stop{false};
    auto proven = replay::verdict(journal, &stop, [&](const game::Game& after) {
        pilot.watch(after);
        if (pilot.next % limits.ask_every == 0 && keep_going && !keep_going()) stop = true;
    });
    if (auto* refusal = common::failure(proven)) return *refusal == replay::STOPPED ? std::string() : *refusal;
    const replay::Proven& p = std::get<replay::Proven>(proven);
    if (!pilot.pilots.empty())
        return fmt::format("scripted run: the inputs of the pilot's route {}", pilot.pilots.front().route);
    if (p.game.run.phase != game::Phase::Won) return std::string("not won");
    // An assisted run is another game: the board ranks the game itself.
    if (p.game.run.assists.any()) return std::string("assisted run: the board ranks runs without assists");

    // The fingerprint: every state hash the replay proved, then the end state.
    std::string hashes;
    for (const replay::Event& e : journal.events) {
        if (e.kind == replay::EventKind::Hash) hashes += fmt::format("{:016x}", e.hash);
    }
    hashes += fmt::format("{:016x}", replay::state_hash(p.game));
    Accepted accepted;
    accepted.level = static_cast<std::uint32_t>(p.game.run.level);
    accepted.clock = p.game.run.clock;
    accepted.score = p.game.score.points;
    accepted.frames = p.frames;
    accepted.fingerprint = fingerprint(hashes);
    return accepted;
}

}  // namespace board

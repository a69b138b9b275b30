/*
 * Finds the fastest run on a level's board and returns its journal for racing, downloading it only
 * when the cached pair of files holds another run. `world_run` reads the cache, asks the board for
 * its first entry, and falls back on the cache when that question fails. Cached and downloaded
 * journals both pass through `taken`, so a file on disk gets the same header check as an answer
 * from the board.
 */
#include "board/client_world.h"

#include <fstream>
#include <sstream>
#include <variant>

#include <fmt/core.h>

#include "board/client_board.h"
#include "board/client_request.h"
#include "common/durable_file.h"
#include "game/rules.h"

namespace board_client {

namespace {

namespace fs = std::filesystem;

const common::FileKind WORLD_JOURNAL{"world's best", MAX_ANSWER_BYTES, nullptr};

// "world-L1-r2-<server's hash>": the cached run's journal (.ossrep) and its
// run id and player (.txt), one pair per board and level.
fs::path cache_stem(const fs::path& dir, const std::string& server, std::size_t level) {
    std::uint32_t h = 2166136261u;  // FNV-1a of the address
    // The product wraps modulo 2^32, as FNV-1a wants, and the bytes are unsigned so that those
    // above 0x7F are not sign-extended. The trailing slash is dropped first, so both spellings of
    // an address share one cache.
    for (unsigned char c : plain_server(server)) h = (h ^ c) * 16777619u;
    return dir / fmt::format("world-L{}-r{}-{:08x}", level + 1, game::RULES_VERSION, h);
}

struct Cached {
    long long run = 0;
    std::string name;
    std::string journal;
};

std::optional<Cached> read_cached(const fs::path& stem) {
    Cached c;
    std::ifstream about(stem.string() + ".txt");
    // Anything unreadable counts as no cache at all, so a damaged pair leads to a new download and
    // not to an error.
    if (!(about >> c.run >> c.name) || !board_name(c.name)) return std::nullopt;
    if (replay::read_bytes((stem.string() + ".ossrep"), c.journal)) return std::nullopt;
    return c;
}

void keep(const fs::path& stem, const Cached& c) {
    std::error_code ec;
    fs::create_directories(stem.parent_path(), ec);
    auto failure = common::replace_file(stem.string() + ".ossrep", c.journal, WORLD_JOURNAL);
    // The .txt is written only after the journal has been, so it does not name a run whose journal
    // failed to be stored. A failure is only printed: the run in memory can still be raced.
    if (!failure) failure = common::replace_file(stem.string() + ".txt", fmt::format("{} {}\n", c.run, c.name), WORLD_JOURNAL);
    if (failure) fmt::print(stderr, "world's best not kept: {}\n", *failure);
}

// The run as taken: its header checked, its bytes and name handed over.
play::WorldRun taken(const Cached& c, std::size_t level) {
    std::variant<replay::Journal, std::string> read = replay::decode(c.journal);
    if (auto* error = std::get_if<std::string>(&read)) return {c.name, {}, fmt::format("{}'s run: {}", c.name, *error)};
    if (auto why = refused_world_header(std::get<replay::Journal>(read).header, level)) {
        return {c.name, {}, fmt::format("{}'s run refused: {}", c.name, *why)};
    }
    return {c.name, c.journal, {}};
}

}  // namespace

std::optional<std::string> refused_world_header(const replay::Header& header, std::size_t level) {
    if (header.rules != game::RULES_VERSION) {
        return fmt::format("recorded with rules {}; this game plays rules {}", header.rules, game::RULES_VERSION);
    }
    if (header.level != level) return fmt::format("a run of level {}, not {}", header.level + 1, level + 1);
    if (header.result != replay::Result::Won) return std::string("not a won run");
    // Written as a negated range so that a NaN clock, for which each comparison is false, is
    // refused too. Exactly 1800 s still passes.
    if (!(header.clock > 0.0f && header.clock <= WORLD_RUN_LONGEST)) return std::string("longer than 30 minutes");
    return std::nullopt;
}

play::WorldRun world_run(const std::string& server, std::size_t level, const fs::path& cache_dir,
                         const std::atomic<bool>* abandon) {
    const fs::path stem = cache_stem(cache_dir, server, level);
    const std::optional<Cached> cached = read_cached(stem);
    std::string why;
    std::optional<Entry> fastest;
    if (auto refused = refused_server(server)) why = *refused;
    if (why.empty()) {
        std::variant<Page, std::string> page =
            fetch_board(server, static_cast<long long>(level) + 1, game::RULES_VERSION, 1, 1, abandon);
        if (auto* error = std::get_if<std::string>(&page)) why = *error;
        else if (!std::get<Page>(page).entries.empty()) fastest = std::get<Page>(page).entries.front();
        else return {{}, {}, fmt::format("nobody is on the board of level {} yet", level + 1)};
    }
    // Without a fastest run here, the address was refused or the board gave an error; an empty
    // board has already returned above, whatever the cache holds.
    if (!fastest) {
        if (cached) return taken(*cached, level);
        return {{}, {}, why};
    }
    if (cached && cached->run == fastest->run) return taken(*cached, level);
    Call call = get(fmt::format("/v1/runs/{}/journal", fastest->run));
    call.abandon = abandon;
    std::variant<Answer, std::string> got = request(server, call);
    if (auto* error = std::get_if<std::string>(&got)) return {fastest->name, {}, *error};
    const Answer& answer = std::get<Answer>(got);
    if (answer.status != 200) return {fastest->name, {}, refusal_words(answer)};
    const Cached fresh{fastest->run, fastest->name, answer.body};
    play::WorldRun run = taken(fresh, level);
    // Stored only once it has passed the checks, so a refused journal does not overwrite the pair
    // kept from an earlier run.
    if (run.error.empty()) keep(stem, fresh);
    return run;
}

}  // namespace board_client

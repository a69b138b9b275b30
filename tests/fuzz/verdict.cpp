// The journal verdict: any bytes as a journal file are refused in one line
// or proved, and a proved journal's header is what an independent replay of
// it gives: its level, result, final clock, frame count. The rules field is
// set to this build's first, as in the journal target, and long journals are
// left out so that every input is quick.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "game/game.h"
#include "game/rules.h"
#include "game_checks.h"
#include "replay/journal.h"
#include "replay/runs.h"
#include "replay/verdict.h"

namespace {

using fuzz::check;

constexpr std::size_t RULES_AT = 12;  // after the magic and the format
constexpr std::size_t FRAMES_AT = 44;
constexpr std::uint32_t MOST_FRAMES = 20000;

std::uint32_t u32_at(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k) v |= std::uint32_t{static_cast<std::uint8_t>(bytes[at + k])} << (8 * k);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.size() >= FRAMES_AT + 4 && u32_at(bytes, FRAMES_AT) > MOST_FRAMES) return 0;
    if (bytes.size() >= RULES_AT + 4) {
        const std::uint32_t rules = game::RULES_VERSION;
        for (std::size_t k = 0; k < 4; ++k) bytes[RULES_AT + k] = static_cast<char>((rules >> (8 * k)) & 0xFFu);
    }

    auto judged = replay::verdict(bytes);
    if (auto* refusal = std::get_if<std::string>(&judged)) {
        check(!refusal->empty() && refusal->find('\n') == std::string::npos);
        return 0;
    }
    const replay::Proven& proven = std::get<replay::Proven>(judged);
    auto decoded = replay::decode(bytes);
    check(std::holds_alternative<replay::Journal>(decoded));
    const replay::Journal& journal = std::get<replay::Journal>(decoded);
    check(journal.header == proven.header);

    // Ok implies the header equals the replay.
    const replay::CheckResult replayed = replay::check(journal);
    const replay::Header& h = journal.header;
    check(!replayed.diverged);
    check(replayed.frames == h.frames && proven.frames == h.frames);
    check(std::bit_cast<std::uint32_t>(replayed.game.run.clock) == std::bit_cast<std::uint32_t>(h.clock));
    check(replayed.game == proven.game);
    check(!journal.events.empty() && journal.events.front().kind == replay::EventKind::LevelStart &&
          journal.events.front().value == h.level);
    check(journal.events.back().kind == replay::EventKind::Hash);
    const bool won = replayed.game.run.phase == game::Phase::Won;
    const bool lost = replayed.game.run.phase == game::Phase::Lost;
    if (h.result == replay::Result::Won) check(won);
    if (h.result == replay::Result::Lost) check(lost);
    if (h.result == replay::Result::Restart || h.result == replay::Result::Switch || h.result == replay::Result::Quit) {
        check(!won && !lost);
    }
    if (h.best_score || h.best_time) check(won);
    fuzz::check_state(replayed.game);
    return 0;
}

// The journal reader: any bytes as a journal file give a journal or a
// one-line message. A journal that reads is written again to the same
// journal, and replaying it keeps the game within the same invariants as
// the simulation target. The rules field of the header is set to this
// build's rules first, so seeds stay useful across rule changes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "game/game.h"
#include "game/rules.h"
#include "game_checks.h"
#include "replay/journal.h"

namespace {

using fuzz::check;

// Where the header keeps the rules version: found by writing a journal
// with a recognisable one.
std::size_t rules_offset() {
    static const std::size_t at = [] {
        replay::Journal marked;
        marked.header.rules = 0x5A17C0DEu;
        const std::string bytes = replay::encode(marked);
        const std::size_t found = bytes.find(std::string_view("\xDE\xC0\x17\x5A", 4));
        check(found != std::string::npos);
        return found;
    }();
    return at;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t at = rules_offset();
    if (bytes.size() >= at + 4) {
        const std::uint32_t rules = game::RULES_VERSION;
        for (std::size_t k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>((rules >> (8 * k)) & 0xFFu);
    }

    auto read = replay::decode(bytes);
    if (auto* error = std::get_if<std::string>(&read)) {
        check(!error->empty() && error->find('\n') == std::string::npos);
        return 0;
    }
    const replay::Journal& journal = std::get<replay::Journal>(read);
    // Written again it reads back: the same journal, or for an older format
    // the same events and frames under today's header.
    auto again = replay::decode(replay::encode(journal));
    check(std::holds_alternative<replay::Journal>(again));
    const replay::Journal& rewritten = std::get<replay::Journal>(again);
    check(rewritten.events == journal.events && rewritten.frames == journal.frames);
    if (journal.header.format >= replay::UNASSISTED_FORMAT) check(rewritten == journal);

    // Replay it, as --check does, for at most a few thousand frames.
    game::Game g = game::Game::for_level(journal.header.level);
    replay::Cursor cursor;
    for (int frame = 0; frame < 4000; ++frame) {
        if (replay::step_frame(journal, cursor, g) == nullptr) break;
        fuzz::check_state(g);
    }
    return 0;
}

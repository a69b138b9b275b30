// Journals saved by an earlier build of the game, kept in
// tests/replays/previous-build/ and never re-recorded: they prove that a
// change which leaves the rules alone (moving fields, renaming, reshaping the
// code) really left them alone. While the rules version they were recorded
// with is this build's, each must replay to its stored hashes; once the rules
// change, each must be refused with the rules line instead of replayed wrongly.
#include <algorithm>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "game/rules.h"
#include "replay/journal.h"
#include "replay/verdict.h"

namespace fs = std::filesystem;

namespace {

// The rules these journals were recorded with.
constexpr std::uint32_t RECORDED_RULES = 2;

std::vector<fs::path> previous_build_journals() {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(fs::path(OSSUVANE_SOURCE_DIR) / "tests/replays/previous-build")) {
        if (e.path().extension() == ".ossrep") files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

TEST(PreviousBuildJournals, CheckUnderTheirRulesAndAreRefusedUnderOthers) {
    const std::vector<fs::path> files = previous_build_journals();
    ASSERT_GE(files.size(), 3u) << "the previous build's journals are missing";
    for (const fs::path& file : files) {
        std::string bytes;
        ASSERT_EQ(replay::read_bytes(file.string(), bytes), std::nullopt) << file;
        auto checked = replay::verdict(bytes);
        if (game::RULES_VERSION == RECORDED_RULES) {
            ASSERT_TRUE(std::holds_alternative<replay::Proven>(checked)) << file << ": " << std::get<std::string>(checked);
            EXPECT_GT(std::get<replay::Proven>(checked).frames, 0u) << file;
        } else {
            ASSERT_TRUE(std::holds_alternative<std::string>(checked)) << file << " replayed under other rules";
            EXPECT_EQ(std::get<std::string>(checked),
                      fmt::format("recorded with rules {}; this build has rules {}", RECORDED_RULES, game::RULES_VERSION))
                << file;
        }
    }
}

// Words from a board as the cards show them: a reason too long for its line
// is cut before the first word that does not fit, never inside one.
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "play/leaderboard.h"
#include "play/online.h"

namespace online_test {

using namespace std::chrono_literals;

std::vector<std::string> words_of(std::string_view text) {
    std::istringstream in{std::string(text)};
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Every word shown is a whole word of the board's, in order, from the first.
void expect_whole_words(const std::string& words, const std::string& shown) {
    std::string upper;
    for (char c : words) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string_view kept = shown;
    if (kept.ends_with("...")) kept.remove_suffix(3);
    const std::vector<std::string> all = words_of(upper);
    const std::vector<std::string> some = words_of(kept);
    ASSERT_LE(some.size(), all.size()) << shown;
    for (std::size_t i = 0; i + 1 < some.size(); ++i) EXPECT_EQ(some[i], all[i]) << shown;
    // The last word shown may have lost the punctuation the cut ended on, or,
    // when the first word alone is longer than the line, be its start.
    if (!some.empty()) {
        EXPECT_TRUE(all[some.size() - 1].starts_with(some.back())) << shown;
    }
}

TEST(ShownWords, ALongReasonIsCutAtAWordAndAShortOneKeptWhole) {
    struct Case {
        std::string words;
        std::string shown;
    };
    const Case cases[] = {
        {"connection refused", "CONNECTION REFUSED"},
        {"tab\there \xC3\xA9", "TAB?HERE ??"},
        {std::string(60, 'a'), std::string(60, 'A')},
        {"the board cannot be reached: could not establish connection to 127.0.0.1 port 7305",
         "THE BOARD CANNOT BE REACHED: COULD NOT ESTABLISH..."},
        {"cannot register alex: the name is taken; pick another one please, or ask",
         "CANNOT REGISTER ALEX: THE NAME IS TAKEN; PICK ANOTHER ONE..."},
        {"the reason: " + std::string(70, 'y'), "THE REASON..."},
        {std::string(80, 'x'), std::string(57, 'X') + "..."},
    };
    for (const Case& c : cases) {
        const std::string shown = play::shown_words(c.words);
        EXPECT_EQ(shown, c.shown);
        EXPECT_LE(shown.size(), play::SHOWN_WORDS_LONGEST);
        if (c.words.find('\t') == std::string::npos) expect_whole_words(c.words, shown);
    }
}

// A board whose list could not be fetched for a long reason.
play::BoardView unreachable(const std::string&, std::size_t, const std::string&, const std::filesystem::path&,
                            const std::atomic<bool>*) {
    play::BoardView v;
    v.offline = "the board cannot be reached: could not establish connection to 127.0.0.1 port 7305";
    return v;
}

TEST(LeaderboardCard, TheOfflineReasonIsCutAtAWord) {
    play::BoardCalls calls;
    calls.fetch_board = unreachable;
    play::set_board_calls(calls);
    play::LeaderboardCard card;
    card.open("http://127.0.0.1:7305", 0, "", testing::TempDir());
    for (int i = 0; i < 2000 && card.fetching(); ++i) std::this_thread::sleep_for(5ms);
    const scene::OptionsScreen screen = card.screen(10);
    play::set_board_calls({});
    ASSERT_FALSE(screen.rows.empty());
    EXPECT_EQ(screen.rows[0].label, "OFFLINE: THE BOARD CANNOT BE REACHED: COULD NOT ESTABLISH...");
}

}  // namespace online_test

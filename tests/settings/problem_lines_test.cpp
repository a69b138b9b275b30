// A problem with the settings file is said in one line, whatever the file
// holds: the parser's message may quote the file's own text, line breaks and
// all, and those are shown escaped.
#include "settings/settings.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(SettingsProblems, AQuotedLineBreakStaysOnOneLine) {
    const char* texts[] = {
        "[mouse]\nsensitivity = 2.5\ninvert_y = tr\nfull_screen = true\n",
        "[view]\nfov = \"90\r\n",
        "[mouse]\ninvert_y = f\tx\n",
    };
    for (const char* text : texts) {
        const settings::Loaded loaded = settings::parse(text, "settings.toml");
        ASSERT_FALSE(loaded.problems.empty()) << text;
        for (const std::string& line : loaded.problems) {
            EXPECT_EQ(line.find_first_of("\n\r"), std::string::npos) << line;
            EXPECT_TRUE(line.starts_with("settings.toml:")) << line;
        }
    }
    const settings::Loaded broken = settings::parse(texts[0], "settings.toml");
    EXPECT_NE(broken.problems[0].find("saw 'tr\\n'"), std::string::npos) << broken.problems[0];
}

}  // namespace

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "play/options_menu.h"
#include "settings/settings.h"

namespace {

using play::OptionsMenu;
using settings::Action;

std::string key_name(settings::Key key) {
    switch (key) {
        case settings::keys::W: return "W";
        case settings::keys::E: return "E";
        case settings::keys::SPACE: return "SPACE";
        default: return "?";
    }
}

std::size_t row_of(const OptionsMenu& menu, const settings::Settings& s, std::string_view label) {
    const scene::OptionsScreen screen = menu.screen(s, key_name, OptionsMenu::row_count());
    for (std::size_t i = 0; i < screen.rows.size(); ++i) {
        if (screen.rows[i].label == label) return i;
    }
    ADD_FAILURE() << "no row " << label;
    return 0;
}

// A value stepped on the options screen is written as the screen shows it,
// whatever the float arithmetic of the steps would leave behind.
TEST(OptionsMenu, SteppedValuesAreWrittenAsTheScreenShowsThem) {
    struct Case {
        std::string_view label;
        int presses;  // to the right; negative to the left
        std::string_view written;
    };
    const Case cases[] = {
        {"MOUSE SENSITIVITY", 3, "sensitivity = 1.3\n"},
        {"MOUSE SENSITIVITY", -7, "sensitivity = 0.3\n"},
        {"STICK LOOK SPEED", 7, "look_speed = 1.7\n"},
        {"STICK DEAD ZONE", 3, "dead_zone = 0.35\n"},
        {"STICK DEAD ZONE", -3, "dead_zone = 0.05\n"},
        {"STICK RESPONSE CURVE", -3, "response_curve = 1.25\n"},
        {"FIELD OF VIEW", 3, "fov = 78.0\n"},
    };
    for (const Case& c : cases) {
        settings::Settings s;
        OptionsMenu menu;
        menu.open();
        ASSERT_TRUE(menu.select(row_of(menu, s, c.label)));
        const int dir = c.presses > 0 ? 1 : -1;
        for (int i = 0; i != c.presses; i += dir) menu.adjust(s, dir);
        const std::string text = settings::format(s, "");
        EXPECT_NE(text.find(c.written), std::string::npos) << c.label << " " << c.presses << ":\n" << text;
    }
}

// Binding a key another action has swaps the two, and the screen says which
// action moved where until the next choice.
TEST(OptionsMenu, ARebindingSwapSaysWhichActionMoved) {
    settings::Settings s;
    OptionsMenu menu;
    menu.open();
    ASSERT_TRUE(menu.select(row_of(menu, s, "KEY DASH")));
    ASSERT_EQ(menu.activate(s), OptionsMenu::Outcome::Capture);
    ASSERT_EQ(menu.capture_key(s, settings::keys::W), OptionsMenu::Outcome::Changed);
    EXPECT_EQ(s.keys[settings::index_of(Action::Dash)], settings::keys::W);
    EXPECT_EQ(s.keys[settings::index_of(Action::Forward)], settings::keys::E);
    EXPECT_EQ(menu.screen(s, key_name, 10).footer, "FORWARD MOVED TO E");

    // The next choice replaces the notice with the help line.
    menu.move(1);
    EXPECT_EQ(menu.screen(s, key_name, 10).footer.find("MOVED"), std::string::npos);

    // A free key moves nothing and says nothing.
    ASSERT_TRUE(menu.select(row_of(menu, s, "KEY JUMP")));
    menu.activate(s);
    menu.capture_key(s, 69);  // F12, bound to nothing
    EXPECT_EQ(menu.screen(s, key_name, 10).footer.find("MOVED"), std::string::npos);
    EXPECT_EQ(play::moved_notice(Action::WatchLastRun, "B"), "WATCH LAST RUN MOVED TO B");
}

}  // namespace

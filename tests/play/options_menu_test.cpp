#include <string>
#include <string_view>
#include <vector>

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

namespace {

// The typed rows: what the keyboard and the controller leave in the board's
// address and the player's name, and what the settings keep.
TEST(OptionsMenu, TypedRowsTakeTheirLettersAndKeepOnlyWhatTheSettingsAllow) {
    enum Op : char { Type = 't', Erase = 'e', Up = 'u', Down = 'd', Right = 'r', Left = 'l', Keep = 'k', Cancel = 'c' };
    struct Step {
        Op op;
        std::string_view text = {};
    };
    struct Case {
        std::string_view row;
        std::vector<Step> steps;
        std::string_view server;  // online.server afterwards
        std::string_view name;    // the player's name afterwards
        std::string_view footer;  // a start of the footer afterwards
    };
    const Case cases[] = {
        {"ONLINE: BOARD", {{Type, "http://127.0.0.1:7305"}, {Keep}}, "http://127.0.0.1:7305", "", "UP/DOWN"},
        {"ONLINE: BOARD", {{Type, "https://b x"}, {Erase}, {Keep}}, "https://b", "", "UP/DOWN"},
        // Not an address: the row stays open and says why; Escape leaves it as it was.
        {"ONLINE: BOARD", {{Type, "board.lan"}, {Keep}}, "", "", "THE BOARD'S ADDRESS must be empty"},
        {"ONLINE: BOARD", {{Type, "board.lan"}, {Keep}, {Cancel}}, "", "", "UP/DOWN"},
        // Names are the board's letters in capitals, 16 at most.
        {"ONLINE: PLAYER NAME", {{Type, "al ex!_9-é"}, {Keep}}, "", "ALEX_9-", "UP/DOWN"},
        {"ONLINE: PLAYER NAME", {{Type, "abcdefghijklmnopqrstuvwxyz"}, {Keep}}, "", "ABCDEFGHIJKLMNOP", "UP/DOWN"},
        {"ONLINE: PLAYER NAME", {{Type, "ann"}, {Cancel}}, "", "", "UP/DOWN"},
        // A controller spells: up and down turn the last letter over, right adds one, left takes one away.
        {"ONLINE: PLAYER NAME", {{Up}, {Up}, {Right}, {Down}, {Right}, {Right}, {Left}, {Keep}}, "", "-BA", ""},
        {"ONLINE: BOARD", {{Type, "http://a"}, {Down}, {Down}, {Keep}}, "http://c", "", ""},
    };
    for (const Case& c : cases) {
        settings::Settings s;
        OptionsMenu menu;
        menu.open();
        ASSERT_TRUE(menu.select(row_of(menu, s, c.row)));
        ASSERT_EQ(menu.activate(s), OptionsMenu::Outcome::None);
        ASSERT_TRUE(menu.editing()) << c.row;
        std::string shown;
        for (const Step& step : c.steps) {
            switch (step.op) {
                case Type: menu.type(step.text); break;
                case Erase: menu.erase(); break;
                case Up: menu.move(-1); break;
                case Down: menu.move(1); break;
                case Right: menu.adjust(s, 1); break;
                case Left: menu.adjust(s, -1); break;
                case Keep: menu.activate(s); break;
                case Cancel: menu.cancel_edit(); break;
            }
        }
        const scene::OptionsScreen screen = menu.screen(s, key_name, 10);
        const std::string label = std::string(c.row) + " after " + std::to_string(c.steps.size()) + " steps";
        EXPECT_EQ(s.server, c.server) << label;
        EXPECT_EQ(menu.player_name(), c.name) << label;
        EXPECT_TRUE(screen.footer.starts_with(c.footer)) << label << ": " << screen.footer;
        EXPECT_EQ(menu.selected(), row_of(menu, s, c.row)) << "editing never moves the selection";
    }
}

// The board's rows sit together: its address, the name, REGISTER and the
// choice of what is sent; REGISTER asks the core to register.
TEST(OptionsMenu, TheOnlineRowsSitTogetherAndRegisterIsAnAction) {
    settings::Settings s;
    OptionsMenu menu;
    menu.open();
    const std::size_t server = row_of(menu, s, "ONLINE: BOARD");
    EXPECT_EQ(row_of(menu, s, "ONLINE: PLAYER NAME"), server + 1);
    EXPECT_EQ(row_of(menu, s, "ONLINE: REGISTER"), server + 2);
    EXPECT_EQ(row_of(menu, s, "ONLINE: SUBMIT RUNS"), server + 3);
    ASSERT_TRUE(menu.select(server + 2));
    EXPECT_EQ(menu.activate(s), OptionsMenu::Outcome::Register);
    EXPECT_EQ(menu.screen(s, key_name, 10, "REGISTERING...").rows[server + 2].value, "REGISTERING...");
    EXPECT_EQ(menu.screen(s, key_name, 10).rows[server].value, "NONE");
    // While a row is typed, the screen shows the text with a cursor.
    ASSERT_TRUE(menu.select(server + 1));
    menu.activate(s);
    menu.type("zoe");
    EXPECT_EQ(menu.screen(s, key_name, 10).rows[server + 1].value, "ZOE_");
}

}  // namespace

/*
 * Checks how settings text becomes a Settings value and goes back to text, in memory through parse
 * and format and on disk through load and save. A Loaded carries the settings, a line for each
 * problem, the text and the keep_aside flag; the last two are handed on to save, which needs them
 * to carry unknown keys over and to keep an unusable file as .bak. The disk tests each work in a
 * TempDir of their own. The key tests at the end use only a Bindings value, changed through rebind
 * and read back through action_for.
 */
#include "settings/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace {

using settings::Action;
using settings::Loaded;
using settings::Settings;

namespace fs = std::filesystem;

// Reads the bytes unchanged, so a kept file can be compared exactly. A file that cannot be opened
// gives an empty string, not an error.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces whatever the file held. The folder must exist already: a failed open is not reported
// here, so tests that use a subfolder create it first.
void write_file(const fs::path& p, std::string_view text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

// A fresh folder for one test, removed with everything in it when the test's scope ends, also when
// an ASSERT leaves the test early.
struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/ossuvane-settings-XXXXXX";
        path = ::mkdtemp(name);
    }
    ~TempDir() {
        std::error_code ec;
        // Rights are given back to the folder before the walk, because a folder without read and
        // search rights cannot be listed. One test leaves a file with mode 0 behind.
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
        for (auto& e : fs::recursive_directory_iterator(path, ec)) {
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        // Passing `ec` makes a failed removal an ignored error code; an exception leaving a
        // destructor would end the whole test program.
        fs::remove_all(path, ec);
    }
};

// Covers the tables from [mouse] to [keys] in one text. The ghost setting and the [online] table
// are not in it; the bad-value, round-trip and old-flag tests below deal with those.
TEST(SettingsParse, AGoodFileSetsEverySetting) {
    Loaded l = settings::parse(R"(
[mouse]
sensitivity = 2.5
invert_y = true
[view]
fov = 90
head_motion = 40
screen_flash = 0
[audio]
master = 80
music = 30
effects = 55
[display]
vsync = false
frame_cap = 144
render_scale = 75
multisampling = 2
shadow_filter = "fast"
full_screen = true
width_cap = 1920
[game]
pause_on_focus_loss = false
[controller]
dead_zone = 0.3
look_speed = 1.5
response_curve = 1.0
[keys]
jump = 5
forward = 29
)",
                               "settings.toml");
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(l.problems.empty()) << l.problems.front();
    const Settings& s = l.settings;
    EXPECT_EQ(s.sensitivity, 2.5f);
    EXPECT_TRUE(s.invert_y);
    EXPECT_EQ(s.fov, 90.0f);
    EXPECT_EQ(s.head_motion, 40u);
    EXPECT_EQ(s.screen_flash, 0u);
    EXPECT_EQ(s.master_volume, 80u);
    EXPECT_EQ(s.music_volume, 30u);
    EXPECT_EQ(s.effects_volume, 55u);
    EXPECT_FALSE(s.vsync);
    EXPECT_EQ(s.frame_cap, 144u);
    EXPECT_EQ(s.quality.render_scale, 75u);
    EXPECT_EQ(s.quality.multisampling, 2u);
    // The file says "fast", while Settings holds a number for the word.
    EXPECT_EQ(s.quality.shadow_filter, 1u);
    EXPECT_TRUE(s.full_screen);
    EXPECT_EQ(s.width_cap, 1920u);
    EXPECT_FALSE(s.pause_on_focus_loss);
    // Exact comparison is meant: the decimal in the file has to arrive as the same float as the
    // literal here.
    EXPECT_EQ(s.dead_zone, 0.3f);
    EXPECT_EQ(s.look_speed, 1.5f);
    EXPECT_EQ(s.response_curve, 1.0f);
    EXPECT_EQ(s.keys[settings::index_of(Action::Jump)], 5);
    EXPECT_EQ(s.keys[settings::index_of(Action::Forward)], 29);
    // Dash is not in the text, so it keeps its default key although two other keys in the same
    // table were changed.
    EXPECT_EQ(s.keys[settings::index_of(Action::Dash)], settings::keys::E);
}

TEST(SettingsParse, EmptyFileAndDefaultsAgree) {
    Loaded l = settings::parse("", "settings.toml");
    EXPECT_TRUE(l.problems.empty());
    // The defaults are the initial values of the struct itself. Comparing the whole value means an
    // empty file may not change a single setting it compares.
    EXPECT_EQ(l.settings, Settings{});
    // Today's game: 72 degrees, everything at full strength, the 1440 cap.
    EXPECT_EQ(Settings{}.fov, 72.0f);
    EXPECT_EQ(Settings{}.width_cap, 1440u);
    EXPECT_EQ(Settings{}.dead_zone, 0.2f);
}

// Every kind of bad value: one line naming file, line and key; that key keeps
// its default and the good key beside it is still read.
TEST(SettingsParse, EachBadValueIsOneLineAndOnlyItsDefault) {
    struct Case {
        std::string_view body;
        std::string_view line;
    };
    // Some values are refused although they look usable. `jump = 26` is a legal code but is the
    // default key of forward, so it clashes without forward being in the file. `multisampling = 1`
    // and `shadow_filter = 9` are numbers Settings itself can hold, as the round-trip test shows,
    // but a file has to use the words.
    const Case cases[] = {
        {"[mouse]\nsensitivity = 11", "settings.toml:2: mouse.sensitivity must be between 0.1 and 10"},
        {"[mouse]\nsensitivity = 0.05", "settings.toml:2: mouse.sensitivity must be between 0.1 and 10"},
        {"[mouse]\nsensitivity = nan", "settings.toml:2: mouse.sensitivity must be between 0.1 and 10"},
        {"[mouse]\nsensitivity = \"fast\"", "settings.toml:2: mouse.sensitivity must be a number"},
        {"[mouse]\ninvert_y = 1", "settings.toml:2: mouse.invert_y must be true or false"},
        {"[view]\nfov = 120", "settings.toml:2: view.fov must be between 60 and 100"},
        {"[view]\nhead_motion = -1", "settings.toml:2: view.head_motion must be between 0 and 100"},
        {"[audio]\nmusic = [1]", "settings.toml:2: audio.music must be a whole number from 0 to 100"},
        {"[display]\nframe_cap = 75", "settings.toml:2: display.frame_cap must be \"off\", 30, 60, 120, 144 or 240"},
        {"[display]\nrender_scale = 40", "settings.toml:2: display.render_scale must be \"auto\" or between 50 and 100"},
        {"[display]\nrender_scale = \"big\"", "settings.toml:2: display.render_scale must be \"auto\" or between 50 and 100"},
        {"[display]\nmultisampling = 8", "settings.toml:2: display.multisampling must be \"auto\", 4, 2 or \"off\""},
        {"[display]\nmultisampling = 1", "settings.toml:2: display.multisampling must be \"auto\", 4, 2 or \"off\""},
        {"[display]\nmultisampling = \"on\"", "settings.toml:2: display.multisampling must be \"auto\", 4, 2 or \"off\""},
        {"[display]\nshadow_filter = 9", "settings.toml:2: display.shadow_filter must be \"auto\", \"full\" or \"fast\""},
        {"[display]\nshadow_filter = \"soft\"", "settings.toml:2: display.shadow_filter must be \"auto\", \"full\" or \"fast\""},
        {"[display]\nwidth_cap = 1000", "settings.toml:2: display.width_cap must be 1440 or 1920"},
        {"[controller]\ndead_zone = 0.95", "settings.toml:2: controller.dead_zone must be between 0 and 0.9"},
        {"[online]\nsubmit = true", "settings.toml:2: online.submit must be \"ask\", \"bests\" or \"off\""},
        {"[online]\nserver = \"board.example\"",
         "settings.toml:2: online.server must be empty or an http:// or https:// address"},
        {"[online]\nserver = \"https://a b\"",
         "settings.toml:2: online.server must be empty or an http:// or https:// address"},
        {"[online]\nserver = \"https://\"",
         "settings.toml:2: online.server must be empty or an http:// or https:// address"},
        {"[online]\nserver = 7305", "settings.toml:2: online.server must be empty or an http:// or https:// address"},
        {"[keys]\njump = 41", "settings.toml:2: keys.jump must be a key code between 1 and 511, not Escape (41)"},
        {"[keys]\njump = \"Space\"", "settings.toml:2: keys.jump must be a key code between 1 and 511, not Escape (41)"},
        {"[keys]\njump = 26", "settings.toml:2: keys.jump uses the key of keys.forward"},
        {"mouse = 3", "settings.toml:1: mouse must be a table ([mouse])"},
    };
    for (const Case& c : cases) {
        // A good value on the line after: it must survive its neighbour's fault.
        std::string text = std::string(c.body) + "\n[game]\npause_on_focus_loss = false\n";
        // The good value is appended after the body and not put before it, which would shift the
        // line numbers the cases expect.
        Loaded l = settings::parse(text, "settings.toml");
        // Must be an ASSERT: the next line reads problems[0]. The exact count also shows that one
        // fault is not reported twice.
        ASSERT_EQ(l.problems.size(), 1u) << c.body;
        EXPECT_EQ(l.problems[0], c.line);
        // Everything at its default but the good neighbour. One comparison with this shows that
        // the bad key kept its default and that no other setting moved.
        Settings expected;
        expected.pause_on_focus_loss = false;
        EXPECT_EQ(l.settings, expected) << c.body;
        // The file as a whole could be read, so a bad value is no reason to set it aside.
        EXPECT_FALSE(l.keep_aside) << c.body;
    }
}

TEST(SettingsParse, TextThatIsNotTomlOrUtf8GivesOneLineAndEveryDefault) {
    Loaded broken = settings::parse("[mouse]\nsensitivity = 2\n[[[\n", "settings.toml");
    ASSERT_EQ(broken.problems.size(), 1u);
    // Only the start is compared, because the words in the parentheses come from the parser.
    EXPECT_EQ(broken.problems[0].rfind("settings.toml:3: not a settings file (", 0), 0u) << broken.problems[0];
    EXPECT_EQ(broken.settings, Settings{});
    EXPECT_TRUE(broken.keep_aside);

    Loaded latin1 = settings::parse("[view]\nfov = 80\n# caf\xe9\n", "settings.toml");
    ASSERT_EQ(latin1.problems.size(), 1u);
    EXPECT_EQ(latin1.problems[0], "settings.toml:3: not UTF-8 text; every setting is at its default");
    EXPECT_EQ(latin1.settings, Settings{});
    EXPECT_TRUE(latin1.keep_aside);
}

TEST(SettingsFile, UnknownKeysAndTablesSurviveAWriteBack) {
    TempDir dir;
    fs::path file = dir.path / "settings.toml";
    // Two kinds of unknown content: a key the [mouse] table does not have, and a whole table.
    // Neither may produce a problem line.
    write_file(file, "[mouse]\nsensitivity = 3\nacceleration = \"someday\"\n[mods]\nhat = \"red\"\n");
    Loaded l = settings::load(file);
    ASSERT_TRUE(l.problems.empty());
    l.settings.fov = 95.0f;
    // save gives nullopt on success and a message otherwise. The loaded text goes in with the
    // settings because Settings has no place for the unknown keys.
    ASSERT_EQ(settings::save(file, l.settings, l.text, l.keep_aside), std::nullopt);

    Loaded again = settings::load(file);
    EXPECT_TRUE(again.problems.empty()) << again.problems.front();
    EXPECT_EQ(again.settings.sensitivity, 3.0f);
    EXPECT_EQ(again.settings.fov, 95.0f);
    EXPECT_EQ(again.settings, l.settings);
    std::string text = read_file(file);
    // The text went in with double quotes and comes out with single ones: unknown values are
    // written anew and not copied byte for byte, so the search is for the new spelling.
    EXPECT_NE(text.find("acceleration = 'someday'"), std::string::npos) << text;
    EXPECT_NE(text.find("hat = 'red'"), std::string::npos) << text;
    // Written as briefly as the player would: no float noise.
    EXPECT_NE(text.find("dead_zone = 0.2\n"), std::string::npos) << text;
    // A backup is only for files that could not be used; this one was read without a problem.
    EXPECT_FALSE(fs::exists(dir.path / "settings.toml.bak"));
    // Nothing left behind from the atomic write.
    std::size_t entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir.path)) ++entries;
    // The one entry is settings.toml, so a temporary file left in the folder would make the count
    // 2.
    EXPECT_EQ(entries, 1u);
}

TEST(SettingsFile, EveryNonDefaultValueRoundTrips) {
    TempDir dir;
    fs::path file = dir.path / "sub" / "settings.toml";  // the folder is made
    Settings s;
    s.sensitivity = 2.5111111f;  // more digits than a double printed short keeps
    s.invert_y = true;
    s.fov = 61.5f;
    // Zero is a real value here and must come back as 0, not be taken for a setting that was left
    // out.
    s.head_motion = 0;
    s.screen_flash = 12;
    s.master_volume = 0;
    s.music_volume = 1;
    s.effects_volume = 99;
    s.vsync = false;
    s.frame_cap = 30;
    s.quality.render_scale = 50;
    // The bad-value test shows that a file may not say 1 here, nor 9 for the shadow filter below.
    // Loading without a problem therefore proves that both are written as words.
    s.quality.multisampling = 1;
    s.quality.shadow_filter = 9;
    s.full_screen = true;
    s.width_cap = 1920;
    s.pause_on_focus_loss = false;
    s.dead_zone = 0.0f;
    s.look_speed = 0.123456789f;
    s.response_curve = 3.0f;
    s.ghost = settings::GHOST_WORLD;
    s.server = "https://board.example.org:8443/";
    s.submit = settings::SUBMIT_BESTS;
    // The swap gives forward the space key that jump had. Without it both would be on W, and parse
    // refuses a key used twice.
    settings::rebind(s.keys, Action::Jump, settings::keys::W);  // swaps with forward
    // There is no earlier text to carry over and no old file to keep.
    ASSERT_EQ(settings::save(file, s, "", false), std::nullopt);
    Loaded l = settings::load(file);
    EXPECT_TRUE(l.problems.empty()) << l.problems.front();
    // Exact equality, floats included: the written digits must be enough to give back the same
    // float, as for 2.5111111f.
    EXPECT_EQ(l.settings, s);
}

// The ghost was once on or off: an older file's flag reads as the player's
// own ghost or none, and the next save writes the word.
TEST(SettingsFile, TheGhostsOldFlagReadsAsAWordAndIsWrittenBackAsOne) {
    // `word` holds its single quotes because it is compared with the written line, while `flag`
    // goes into the file bare.
    for (const auto& [flag, word, value] : {std::tuple{"true", "'mine'", settings::GHOST_MINE},
                                            std::tuple{"false", "'off'", settings::GHOST_OFF}}) {
        Loaded l = settings::parse(fmt::format("[game]\nghost = {}\n", flag), "settings.toml");
        EXPECT_TRUE(l.problems.empty()) << flag;
        EXPECT_EQ(l.settings.ghost, value) << flag;
        // The old text still says `ghost = true` or `ghost = false`, so this also shows that the
        // written word takes the place of the flag and is not lost to it.
        const std::string written = settings::format(l.settings, l.text);
        EXPECT_NE(written.find(fmt::format("ghost = {}\n", word)), std::string::npos) << written;
        EXPECT_EQ(settings::parse(written, "settings.toml").settings.ghost, value);
    }
    // Accepting the old flag must not open the door to other types: a number is refused, and so is
    // a word that is not among the three choices.
    for (const char* wrong : {"1", "\"best\""}) {
        Loaded l = settings::parse(fmt::format("[game]\nghost = {}\n", wrong), "settings.toml");
        ASSERT_EQ(l.problems.size(), 1u) << wrong;
        EXPECT_EQ(l.problems[0], "settings.toml:2: game.ghost must be \"mine\", \"world\" or \"off\"");
        // The refused value leaves the default, which is also what an old `ghost = true` gives.
        EXPECT_EQ(l.settings.ghost, settings::GHOST_MINE);
    }
    EXPECT_EQ(Settings{}.ghost, settings::GHOST_MINE);
    EXPECT_EQ(Settings{}.server, "") << "nobody is online until they name a board";
    EXPECT_EQ(Settings{}.submit, settings::SUBMIT_ASK);
}

TEST(SettingsFile, FilesThatCannotBeUsedGiveALineAndDefaultsAndAreNotLost) {
    TempDir dir;
    {   // missing: silence and defaults
        Loaded l = settings::load(dir.path / "settings.toml");
        EXPECT_TRUE(l.problems.empty());
        EXPECT_EQ(l.settings, Settings{});
    }
    {   // a folder in its place: a line; saving fails with a message, the folder stays
        fs::path folder = dir.path / "folder" / "settings.toml";
        fs::create_directories(folder);
        // A file inside shows whether saving removed or replaced the folder.
        write_file(folder / "inside", "keep me");
        Loaded l = settings::load(folder);
        ASSERT_EQ(l.problems.size(), 1u);
        EXPECT_EQ(l.problems[0], "settings.toml: is a folder, not a file; every setting is at its default");
        EXPECT_EQ(l.settings, Settings{});
        Settings changed;
        changed.fov = 80.0f;
        // Here anything but nullopt is right: the save must report that it failed.
        EXPECT_NE(settings::save(folder, changed, l.text, l.keep_aside), std::nullopt);
        EXPECT_EQ(read_file(folder / "inside"), "keep me");
    }
    {   // huge: a line; the first save keeps the old file as .bak
        fs::path huge = dir.path / "huge" / "settings.toml";
        fs::create_directories(huge.parent_path());
        // 300 * 1024 is 307200 bytes, above the limit of 256 KiB, which is 262144. A line of #
        // signs is a valid TOML comment, so the size alone is the reason for refusing it.
        std::string text(300 * 1024, '#');
        write_file(huge, text);
        Loaded l = settings::load(huge);
        ASSERT_EQ(l.problems.size(), 1u);
        EXPECT_EQ(l.problems[0], "settings.toml: larger than 256 KiB, not a settings file; every setting is at its default");
        EXPECT_TRUE(l.keep_aside);
        ASSERT_EQ(settings::save(huge, l.settings, l.text, l.keep_aside), std::nullopt);
        // += adds to the file name itself and gives settings.toml.bak; the / operator would look
        // for .bak inside a folder called settings.toml.
        EXPECT_EQ(read_file(fs::path(huge) += ".bak"), text);
        // The path now holds a normal settings file, so the problem does not come back on the next
        // start.
        EXPECT_TRUE(settings::load(huge).problems.empty());
    }
    {   // not UTF-8: kept aside too
        fs::path bad = dir.path / "latin" / "settings.toml";
        fs::create_directories(bad.parent_path());
        // The byte ff does not occur in UTF-8 at all. The backup is compared with the same bytes
        // below, so it must be the untouched file and not a repaired copy.
        write_file(bad, "[view]\nfov = 80 # \xff\n");
        Loaded l = settings::load(bad);
        ASSERT_EQ(l.problems.size(), 1u);
        EXPECT_EQ(l.problems[0], "settings.toml:2: not UTF-8 text; every setting is at its default");
        ASSERT_EQ(settings::save(bad, l.settings, l.text, l.keep_aside), std::nullopt);
        EXPECT_EQ(read_file(fs::path(bad) += ".bak"), "[view]\nfov = 80 # \xff\n");
    }
    if (::geteuid() != 0) {  // unreadable (root reads everything)
        // A different file name, which shows that the problem line uses the name of the file it
        // was given.
        fs::path locked = dir.path / "locked.toml";
        write_file(locked, "[view]\nfov = 80\n");
        ::chmod(locked.c_str(), 0);
        Loaded l = settings::load(locked);
        ASSERT_EQ(l.problems.size(), 1u);
        EXPECT_EQ(l.problems[0], "locked.toml: cannot be read (Permission denied); every setting is at its default");
        EXPECT_EQ(l.settings, Settings{});
    }
    {   // a named pipe with no writer: no hang
        fs::path fifo = dir.path / "fifo.toml";
        // Opening a pipe for reading normally waits until someone opens it for writing. Nobody
        // does here, so a load that simply opened it would block the whole test run.
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        Loaded l = settings::load(fifo);
        ASSERT_EQ(l.problems.size(), 1u);
        EXPECT_EQ(l.problems[0], "fifo.toml: is a named pipe, not a file; every setting is at its default");
    }
}

TEST(KeyBindings, RebindingByScancodeSwapsOnConflict) {
    settings::Bindings b = settings::default_bindings();
    // A free key: just taken.
    EXPECT_TRUE(settings::rebind(b, Action::Jump, 5));
    EXPECT_EQ(b[settings::index_of(Action::Jump)], 5);
    // Jump left the space key and nobody took it, so the key now belongs to no action. Only a
    // conflict leads to a swap.
    EXPECT_EQ(settings::action_for(b, settings::keys::SPACE), std::nullopt);
    // A key bound elsewhere: the two actions trade keys.
    EXPECT_TRUE(settings::rebind(b, Action::Dash, settings::keys::C));
    EXPECT_EQ(b[settings::index_of(Action::Dash)], settings::keys::C);
    // Use had C, which Dash just took, so it receives E, the key Dash gave up. Neither action is
    // left without a key.
    EXPECT_EQ(b[settings::index_of(Action::Use)], settings::keys::E);
    EXPECT_EQ(settings::action_for(b, settings::keys::E), Action::Use);
    // Escape always backs out; it cannot be bound.
    EXPECT_FALSE(settings::rebind(b, Action::Pause, settings::keys::ESCAPE));
    // The refused call must also leave the bindings as they were: Pause keeps P.
    EXPECT_EQ(b[settings::index_of(Action::Pause)], settings::keys::P);
    // Every action still has exactly one key, none shared.
    for (std::size_t i = 0; i < b.size(); ++i) {
        // Starting at i + 1 compares each pair once and no key with itself. A shared key would
        // leave action_for with two possible answers.
        for (std::size_t j = i + 1; j < b.size(); ++j) EXPECT_NE(b[i], b[j]) << i << " " << j;
    }
}

TEST(KeyBindings, DefaultsAreTheKeysTheGameAlwaysHad) {
    const settings::Bindings b = settings::default_bindings();
    EXPECT_EQ(settings::action_for(b, settings::keys::W), Action::Forward);
    EXPECT_EQ(settings::action_for(b, settings::keys::SPACE), Action::Jump);
    EXPECT_EQ(settings::action_for(b, settings::keys::LEFT_SHIFT), Action::Sprint);
    // Digit key N switches to level N, "level_N" in the settings file, one per level.
    for (std::size_t k = 0; k < game::LEVEL_COUNT; ++k) {
        // Relies on the level actions following Level1 in the enum without a gap, and on the digit
        // key codes doing the same from DIGIT_1.
        const auto level = static_cast<Action>(settings::index_of(Action::Level1) + k);
        EXPECT_EQ(settings::action_for(b, static_cast<settings::Key>(settings::keys::DIGIT_1 + k)), level);
        // k counts from 0 and the names from 1, so k = 0 pairs digit key 1 with "level_1" and
        // "LEVEL 1".
        EXPECT_EQ(settings::binding_of(level).id, "level_" + std::to_string(k + 1));
        EXPECT_EQ(settings::binding_of(level).label, "LEVEL " + std::to_string(k + 1));
    }
    // The digit key just after the last level has no action, which would catch a row left over
    // beyond LEVEL_COUNT.
    EXPECT_EQ(settings::action_for(b, static_cast<settings::Key>(settings::keys::DIGIT_1 + game::LEVEL_COUNT)), std::nullopt);
    EXPECT_EQ(settings::action_for(b, settings::keys::ESCAPE), std::nullopt);
}

}  // namespace

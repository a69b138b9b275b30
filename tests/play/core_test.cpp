// The play core driven directly by the control table's codes and actions: no
// window, no SDL.
#include "play/core.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "replay/journal.h"
#include "core_input.h"
#include "../common/scratch_dir.h"

namespace {

using game::Phase;
using play::Core;
using settings::Action;
using settings::Pad;
using settings::Where;
namespace keys = settings::keys;

// The key action of level index `level`.
Action level_key(std::size_t level) { return static_cast<Action>(settings::index_of(Action::Level1) + level); }

records::Records some_records() {
    records::Records r{};
    for (std::size_t i = 0; i < r.size(); ++i) r[i].score = 1000 * static_cast<std::uint32_t>(i + 1);
    return r;
}

Core core_on(std::size_t level, bool fight) {
    game::Game g = game::Game::for_level(level);
    if (fight) g.begin();
    return Core(g, app::Pilot{}, false, some_records(), std::nullopt);
}

// A folder for the attempts' journals, of this test process's own.
std::filesystem::path journal_dir(const std::string& name) { return scratch::dir_path(name); }

using core_input::push;
using core_input::tap;

// One control, several actions: which one a press means follows where the
// player is, for the keyboard and the controller alike.
TEST(PlayControls, APressMeansTheActionOfWhereThePlayerIs) {
    {
        Core c = core_on(0, true);
        tap(c, keys::SPACE);
        EXPECT_TRUE(c.presses.jump) << "Space jumps in a fight";
        push(c, Pad::South);
        EXPECT_TRUE(c.presses.jump);
        EXPECT_EQ(c.game.run.phase, Phase::Fight);
    }
    {
        // On a card South starts, as Enter does; after a win, the next level.
        Core c = core_on(2, false);
        c.game.run.phase = Phase::Won;
        push(c, Pad::South);
        EXPECT_EQ(c.game.run.level, 3u);
        EXPECT_EQ(c.game.run.phase, Phase::Fight);
    }
    {
        // Start pauses a fight and restarts from a card; North opens the options off a fight.
        Core c = core_on(1, true);
        push(c, Pad::Start);
        EXPECT_TRUE(c.paused);
        push(c, Pad::North);
        EXPECT_TRUE(c.options.is_open()) << "a paused fight is off the fight";
        // On the options screen Space selects (the first row raises the sensitivity) and East leaves.
        tap(c, keys::SPACE);
        EXPECT_FLOAT_EQ(c.settings.sensitivity, 1.1f);
        EXPECT_FALSE(c.presses.jump);
        push(c, Pad::East);
        EXPECT_FALSE(c.options.is_open());
        EXPECT_TRUE(c.running);
    }
}

// Every choice on a card and on the options screen is heard: a move, a
// change or a confirmation. A fight under way makes no card sounds.
TEST(PlayControls, CardsAndTheOptionsScreenAnswerEveryChoiceWithASound) {
    using play::UiSound;
    enum class Where { Title, Options, Fight, Paused, Won };
    struct Case {
        const char* what;
        Where where;
        Action action;
        UiSound heard;
    };
    const Case cases[] = {
        {"another level on the title", Where::Title, level_key(2), UiSound::Move},
        {"the options from the title", Where::Title, Action::Options, UiSound::Confirm},
        {"the ghost changed on the title", Where::Title, Action::Ghost, UiSound::Change},
        {"a fight started", Where::Title, Action::Start, UiSound::Confirm},
        {"down a row", Where::Options, Action::MenuDown, UiSound::Move},
        {"up a row", Where::Options, Action::MenuUp, UiSound::Move},
        {"the sensitivity raised", Where::Options, Action::MenuRight, UiSound::Change},
        {"the sensitivity chosen", Where::Options, Action::MenuSelect, UiSound::Change},
        {"the options closed", Where::Options, Action::Leave, UiSound::Confirm},
        {"a level key in a fight", Where::Fight, level_key(1), UiSound::None},
        {"a jump in a fight", Where::Fight, Action::Jump, UiSound::None},
        {"the fight paused", Where::Fight, Action::Pause, UiSound::Confirm},
        {"a restart from the pause card", Where::Paused, Action::Restart, UiSound::Confirm},
        {"the next level after a win", Where::Won, Action::Start, UiSound::Confirm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Core core = core_on(1, c.where != Where::Title && c.where != Where::Options);
        if (c.where == Where::Options) core.open_options();
        if (c.where == Where::Paused) core.toggle_pause();
        if (c.where == Where::Won) core.game.run.phase = Phase::Won;
        core.requests = play::Requests{};
        core.press(c.action);
        EXPECT_EQ(core.requests.ui_sound, c.heard);
    }
}

// A typed row answers like a keyboard: each letter typed or erased clicks, by
// the keyboard and the controller alike; a letter the row does not take, or
// Backspace on an empty row, is silent; keeping the row is a choice taken.
TEST(PlayControls, TypingIntoARowClicksForEveryLetterItTakes) {
    using play::UiSound;
    Core c = core_on(1, false);
    c.open_options();
    const scene::OptionsScreen screen = c.options.screen(c.settings, [](settings::Key) { return std::string("?"); }, 200);
    std::size_t row = 0;
    while (row < screen.rows.size() && screen.rows[row].label != "ONLINE: PLAYER NAME") ++row;
    ASSERT_LT(row, screen.rows.size());
    ASSERT_TRUE(c.options.select(row));
    tap(c, keys::RETURN);
    ASSERT_TRUE(c.options.editing());
    struct Step {
        const char* what;
        std::function<void(Core&)> act;
        UiSound heard;
    };
    const Step steps[] = {
        {"a letter typed", [](Core& k) { k.text_input("a"); }, UiSound::Type},
        {"a character the row refuses", [](Core& k) { k.text_input("\x01"); }, UiSound::None},
        {"a letter erased", [](Core& k) { tap(k, keys::BACKSPACE); }, UiSound::Type},
        {"Backspace on an empty row", [](Core& k) { tap(k, keys::BACKSPACE); }, UiSound::None},
        {"a letter added from the pad", [](Core& k) { push(k, Pad::DpadRight); }, UiSound::Type},
        {"the letter turned over", [](Core& k) { push(k, Pad::DpadUp); }, UiSound::Type},
        {"the name kept", [](Core& k) { tap(k, keys::RETURN); }, UiSound::Confirm},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        c.requests = play::Requests{};
        step.act(c);
        EXPECT_EQ(c.requests.ui_sound, step.heard);
    }
    EXPECT_FALSE(c.options.editing());
}

TEST(PlayControls, HeldActionsCountEveryControlAndRepeatsDoNotAct) {
    Core c = core_on(3, true);
    c.button(Pad::North, true);
    c.key(keys::G, true);
    c.button(Pad::North, false);
    EXPECT_TRUE(c.held(Action::Anchor)) << "G still holds it";
    c.key(keys::G, false);
    EXPECT_FALSE(c.held(Action::Anchor));

    c.key(keys::E, true, /*repeat=*/true);
    c.key(keys::Q, true, true);
    EXPECT_FALSE(c.presses.dash);
    EXPECT_EQ(c.settings.width_cap, 1440u);

    // A pause lets go of everything: W held through it must be pressed again.
    c.key(keys::W, true);
    tap(c, keys::P);
    tap(c, keys::P);
    EXPECT_FALSE(c.held(Action::Forward));
    c.key(keys::W, false);
    EXPECT_FALSE(c.held(Action::Forward)) << "a release never goes below nothing";
}

TEST(PlayControls, TheMagnetLiftsOnPressAndThrowsOnReleaseOnlyInAFight) {
    for (bool fight : {true, false}) {
        Core c = core_on(0, fight);
        c.mouse_button(settings::Mouse::Left, true);
        EXPECT_EQ(c.magnet, fight);
        c.mouse_button(settings::Mouse::Left, false);
        EXPECT_EQ(c.presses.throw_, fight);
        c.button(Pad::RightTrigger, true);
        c.button(Pad::LeftTrigger, true);
        EXPECT_EQ(c.presses.drop, fight);
        EXPECT_FALSE(c.magnet) << "a drop lets go of the magnet";
    }
}

// The level keys share the level start's bookkeeping — the attempt ends, the
// records' best, the journal's level start — but stay on the title, not begun.
TEST(PlayFlow, ALevelKeySwitchesToATitleNotBegun) {
    Core c = core_on(1, true);
    c.recording.replays_dir = journal_dir("ossuvane_play_switch");  // attempts are journaled
    c.start_level(1);
    ASSERT_TRUE(c.recording.attempt);
    c.paused = true;
    c.win_recorded = true;
    c.requests = {};
    tap(c, keys::DIGIT_1 + 2);
    EXPECT_EQ(c.game.run.level, 2u);
    EXPECT_EQ(c.game.run.phase, Phase::Title);
    EXPECT_EQ(c.game.display.best, 3000u);
    EXPECT_FALSE(c.paused || c.win_recorded);
    EXPECT_FALSE(c.recording.attempt) << "the attempt ended as a switch";
    ASSERT_TRUE(c.recording.last_attempt);
    EXPECT_EQ(c.recording.last_attempt->header.result, replay::Result::Switch);
    EXPECT_EQ(c.requests.grab_mouse, std::optional<bool>(false));
    c.worker->drain();

    // Not while fighting.
    Core f = core_on(1, true);
    tap(f, keys::DIGIT_1);
    EXPECT_EQ(f.game.run.level, 1u);
    EXPECT_EQ(f.game.run.phase, Phase::Fight);
}

TEST(PlayFlow, LeaveQuitsOffAnUnpausedFightAndWatchingGoesBackToTheCard) {
    Core fight = core_on(0, true);
    tap(fight, keys::ESCAPE);
    EXPECT_TRUE(fight.paused);
    EXPECT_TRUE(fight.running);
    tap(fight, keys::ESCAPE);
    EXPECT_FALSE(fight.running);

    // V on a lost card watches the attempt; V is then the replay's, not a second watch.
    Core card = core_on(0, true);
    card.recording.replays_dir = journal_dir("ossuvane_play_watch");
    card.start_level(0);
    card.advance(1.0f / 60.0f, {1440, 900});
    card.game.run.phase = Phase::Lost;
    card.advance(1.0f / 60.0f, {1440, 900});
    ASSERT_EQ(card.game.run.phase, Phase::Lost);
    const game::Game lost = card.game;
    tap(card, keys::V);
    ASSERT_TRUE(card.playback);
    tap(card, keys::V);
    EXPECT_FALSE(card.playback) << "V stops watching";
    EXPECT_EQ(card.game, lost);
    card.worker->drain();
}

TEST(PlayControls, EveryTableActionHasAControlAndRebindableRowsComeFirst) {
    for (const settings::Binding& row : settings::CONTROLS) {
        const bool some = row.key != keys::NONE || row.mouse != settings::Mouse::None || row.pad[0].button != Pad::None;
        EXPECT_TRUE(some) << row.label;
        if (settings::rebindable(row.action)) {
            EXPECT_LT(settings::index_of(row.action), settings::BINDING_COUNT);
        }
    }
    // Escape is never a binding, so no binding can lock the player in.
    EXPECT_FALSE(settings::rebindable(Action::Leave));
    settings::Bindings b = settings::default_bindings();
    EXPECT_FALSE(settings::rebind(b, Action::Jump, keys::ESCAPE));
    EXPECT_FALSE(settings::rebind(b, Action::Screenshot, keys::SPACE));
    EXPECT_EQ(settings::actions_of_button(Pad::South, Where::Fight).count, 1u);
}

TEST(PlaySticks, RadialDeadZoneKeepsDirectionAndRescales) {
    EXPECT_EQ(play::dead_zone({0.1f, 0.15f}, 0.2f), glm::vec2(0.0f));
    // Radial, not per axis: a small diagonal push stays dead, a long one on one axis lives.
    EXPECT_EQ(play::dead_zone({0.14f, 0.14f}, 0.2f), glm::vec2(0.0f));
    glm::vec2 v = play::dead_zone({0.0f, -0.6f}, 0.2f);
    EXPECT_FLOAT_EQ(v.y, -0.5f);
    EXPECT_EQ(v.x, 0.0f);
    glm::vec2 full = play::dead_zone({1.0f, 1.0f}, 0.2f);
    EXPECT_NEAR(std::hypot(full.x, full.y), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(full.x, full.y);
    EXPECT_EQ(play::dead_zone({std::nanf(""), 0.0f}, 0.2f), glm::vec2(0.0f));
    EXPECT_FLOAT_EQ(play::response(0.5f, 2.0f), 0.25f);
    EXPECT_FLOAT_EQ(play::response(0.5f, 1.0f), 0.5f);
}

}  // namespace

namespace {

// With the toggles the magnet and the anchor lock stay on between presses;
// the rules still see a press for a catch: a release, then a press on the
// next frame, when a shell is close.
TEST(PlayControls, TheMagnetAndAnchorTogglesAndTheCatchsFreshPress) {
    Core c = core_on(0, true);
    c.settings.magnet_toggle = true;
    c.settings.anchor_toggle = true;
    const play::RenderSize size{1280, 720};
    c.mouse_button(settings::Mouse::Left, true);
    c.mouse_button(settings::Mouse::Left, false);
    EXPECT_TRUE(c.magnet) << "a release leaves a toggled magnet on";
    EXPECT_FALSE(c.presses.throw_);
    c.advance(1.0f / 60.0f, size);
    c.mouse_button(settings::Mouse::Left, true);
    EXPECT_FALSE(c.magnet) << "the second press lets go";
    EXPECT_TRUE(c.presses.throw_);
    c.mouse_button(settings::Mouse::Left, false);
    c.advance(1.0f / 60.0f, size);
    EXPECT_FALSE(c.magnet) << "and it stays off without a shell near";

    // A shell close while the magnet is on: release this frame, press the next.
    c.mouse_button(settings::Mouse::Left, true);
    c.mouse_button(settings::Mouse::Left, false);
    c.advance(1.0f / 60.0f, size);
    c.game.objects.bolts.push_back({c.game.player.pos + glm::vec3(0.0f, 1.2f, -3.0f), glm::vec3(0.0f, 0.0f, 5.0f)});
    ASSERT_TRUE(c.shell_close());
    c.mouse_button(settings::Mouse::Left, true);
    EXPECT_FALSE(c.magnet) << "this frame the rules see the release";
    c.advance(1.0f / 60.0f, size);
    EXPECT_TRUE(c.magnet) << "the next frame, the fresh press";

    // The anchor lock: one press on, the next off; a pause lets go.
    c.key(keys::G, true);
    c.key(keys::G, false);
    EXPECT_TRUE(c.anchor_on);
    c.key(keys::G, true);
    c.key(keys::G, false);
    EXPECT_FALSE(c.anchor_on);
    c.key(keys::G, true);
    c.key(keys::G, false);
    tap(c, keys::P);
    EXPECT_FALSE(c.anchor_on) << "a pause lets go of a toggled lock";

    // Held, as before, when the toggles are off.
    Core h = core_on(0, true);
    h.mouse_button(settings::Mouse::Left, true);
    h.mouse_button(settings::Mouse::Left, false);
    EXPECT_FALSE(h.magnet);
    h.key(keys::G, true);
    EXPECT_FALSE(h.anchor_on);
}

}  // namespace

namespace {

std::string file_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Two actions on one key in the file: the later one keeps its default, and
// the file is written back with that at once, so the next start finds
// nothing to say; what else the file held stays.
TEST(PlaySettings, AKeyConflictIsResolvedOnceAndWrittenBack) {
    const std::filesystem::path dir = journal_dir("ossuvane-settings-conflict");
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "settings.toml";
    std::ofstream(file) << "[keys]\nforward = 26\njump = 26\n[mods]\nhat = \"red\"\n";

    const settings::Loaded first = settings::load(file);
    ASSERT_EQ(first.problems.size(), 1u);
    EXPECT_EQ(first.problems[0], "settings.toml:3: keys.jump uses the key of keys.forward");
    Core c = core_on(0, false);
    c.use_settings_file(file, first);
    EXPECT_EQ(c.settings.keys, first.settings.keys);

    const settings::Loaded next = settings::load(file);
    EXPECT_TRUE(next.problems.empty()) << next.problems.front();
    EXPECT_FALSE(next.resolved);
    EXPECT_EQ(next.settings.keys[settings::index_of(Action::Jump)], keys::SPACE);
    EXPECT_EQ(next.settings.keys[settings::index_of(Action::Forward)], keys::W);
    EXPECT_NE(file_text(file).find("hat = 'red'"), std::string::npos) << file_text(file);

    // A file without a conflict is left as it was.
    const std::string plain = "[keys]\njump = 44\n";
    std::ofstream(file, std::ios::trunc) << plain;
    Core d = core_on(0, false);
    d.use_settings_file(file, settings::load(file));
    EXPECT_EQ(file_text(file), plain);
    std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// A board that takes every journal and answers at once.
struct TakingBoard : play::Online {
    std::vector<std::string>* sent;
    explicit TakingBoard(std::vector<std::string>* s) : sent(s) {}
    std::uint64_t submit(std::string journal) override {
        sent->push_back(std::move(journal));
        return sent->size();
    }
    std::string line(std::uint64_t ticket) const override { return "WORLD RANK " + std::to_string(ticket) + " OF 9"; }
};

// A fight of level 1 won (its phase set) with online.submit = "ask" and a board.
Core won_with_a_board(std::vector<std::string>& sent, const std::string& name) {
    Core c = core_on(0, false);
    c.recording.replays_dir = journal_dir(name);
    c.online = std::make_unique<TakingBoard>(&sent);
    c.connected_server = "http://127.0.0.1:7305";
    c.start_level(0);
    c.advance(1.0f / 60.0f, {1440, 900});
    c.game.run.phase = Phase::Won;
    c.advance(1.0f / 60.0f, {1440, 900});
    return c;
}

// The first win with a board and online.submit = "ask" asks once, on the
// victory card, with the question's own keys and buttons; the answer becomes
// the setting, and "yes" sends the run just won.
TEST(PlayOnline, TheFirstWinAsksOnceAndTheAnswerIsTheSetting) {
    struct Case {
        std::string_view how;
        settings::Key key;  // or, when NONE, the controller's button
        Pad button;
        std::uint32_t submit;  // online.submit afterwards
        std::size_t sent;
        std::string_view line;  // the card's line afterwards
    };
    const Case cases[] = {
        {"Y", keys::Y, Pad::None, settings::SUBMIT_BESTS, 1, "WORLD RANK 1 OF 9"},
        {"N", keys::N, Pad::None, settings::SUBMIT_OFF, 0, ""},
        {"LB", keys::NONE, Pad::LeftShoulder, settings::SUBMIT_BESTS, 1, "WORLD RANK 1 OF 9"},
        {"RB", keys::NONE, Pad::RightShoulder, settings::SUBMIT_OFF, 0, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> sent;
        Core core = won_with_a_board(sent, "ossuvane_play_ask");
        ASSERT_EQ(core.game.run.phase, Phase::Won) << c.how;
        EXPECT_TRUE(sent.empty()) << "nothing goes before the player says so";
        EXPECT_EQ(core.online_line("Y", "N"), "SUBMIT TO http://127.0.0.1:7305? Y / N");
        EXPECT_EQ(core.online_line("LB", "RB"), "SUBMIT TO http://127.0.0.1:7305? LB / RB");
        // Keys of no question change nothing.
        tap(core, keys::H);
        EXPECT_TRUE(core.asking_submit);
        if (c.key != keys::NONE) {
            tap(core, c.key);
        } else {
            push(core, c.button);
        }
        EXPECT_EQ(core.settings.submit, c.submit) << c.how;
        ASSERT_EQ(sent.size(), c.sent) << c.how;
        if (c.sent) {
            EXPECT_EQ(sent[0], replay::encode(*core.recording.last_attempt));
        }
        EXPECT_EQ(core.online_line(), c.line) << c.how;
        // Asked once: the answer stands, and a second answer changes nothing.
        tap(core, keys::Y);
        EXPECT_EQ(core.settings.submit, c.submit) << c.how;
        EXPECT_EQ(sent.size(), c.sent) << c.how;
        core.worker->drain();
    }
    // The same win without a board asks nothing.
    Core offline = core_on(0, false);
    offline.recording.replays_dir = journal_dir("ossuvane_play_ask_offline");
    offline.start_level(0);
    offline.advance(1.0f / 60.0f, {1440, 900});
    offline.game.run.phase = Phase::Won;
    offline.advance(1.0f / 60.0f, {1440, 900});
    EXPECT_FALSE(offline.asking_submit);
    EXPECT_EQ(offline.online_line(), "");
    offline.worker->drain();
}

}  // namespace

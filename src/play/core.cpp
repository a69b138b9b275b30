/*
 * Turns keyboard, mouse and controller events into game input, menu moves and requests, and
 * carries the game forward one frame at a time. An event is looked up as actions, `dispatch` sends
 * those to the handler for the current place, and the handlers leave one-shot presses in
 * `presses`, held controls in `held_count` and outside work in `requests`. `advance` builds the
 * frame's input from these, updates the game, journals the frame, settles a finished fight and
 * empties `presses`, so an event has to arrive before the `advance` meant to see it. Level changes
 * meet in `enter_level` and settings changes in `settings_changed`. Saving records and checking a
 * downloaded ghost run off the frame, on `worker` and `replayer`.
 */
#include "play/core.h"

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "game/math.h"
#include "replay/runs.h"

namespace play {

using settings::Action;
using settings::index_of;

namespace {

float fraction(std::uint32_t percent) { return static_cast<float>(percent) / 100.0f; }

}  // namespace

// Both sides shrink by one factor taken from the width, and nothing is ever enlarged: 2560x1440
// under a cap of 1920 gives a scale of 0.75 and so 1920x1080. Neither side comes out below 1,
// which keeps the aspect division in `advance` valid.
RenderSize render_size(std::uint32_t width_cap, std::uint32_t width, std::uint32_t height) {
    float scale = std::min(static_cast<float>(width_cap) / static_cast<float>(width), 1.0f);
    float w = static_cast<float>(width) * scale;
    float h = static_cast<float>(height) * scale;
    return {std::max(game::to_count(w), 1u), std::max(game::to_count(h), 1u)};
}

// The zone is round, measured on the stick's length and not per axis, and the rest of the travel
// is stretched to start from 0 at its edge. With a zone of 0.2, a stick at (0.6, 0) has (0.6 -
// 0.2) / 0.8 = 0.5 and becomes (0.5, 0). The result is at most 1 long, even for a corner reading.
glm::vec2 dead_zone(glm::vec2 stick, float zone) {
    const float length = std::sqrt(stick.x * stick.x + stick.y * stick.y);
    // Written as a negated comparison so that a NaN length is caught too. A centred stick also
    // returns here, which keeps the division by `length` below away from zero.
    if (!(length > zone) || !std::isfinite(length)) return glm::vec2(0.0f);
    const float scaled = std::min((length - zone) / (1.0f - zone), 1.0f);
    return stick * (scaled / length);
}

// Maps a deflection of 0 to 1 onto 0 to 1, with 1 staying 1 for any curve: at a curve of 2, half a
// push gives 0.25. Zero, negative and NaN readings give 0.
float response(float deflection, float curve) {
    if (!(deflection > 0.0f)) return 0.0f;
    return std::pow(std::min(deflection, 1.0f), curve);
}

Core::Core(game::Game game_, app::Pilot pilot_, bool tour_, const records::Records& records_,
           std::optional<std::uint64_t> frames_limit_)
    : game(std::move(game_)), pilot(pilot_), tour(tour_), records(records_), frames_limit(frames_limit_) {}

// ---- controls -------------------------------------------------------------

Core::Place Core::place() const {
    // The order is the priority: an open screen takes the presses even when a playback runs
    // beneath it.
    if (options.is_open()) return Place::Menu;
    if (leaderboard.is_open()) return Place::Board;
    if (playback) return Place::Watching;
    return Place::Play;
}

void Core::key(settings::Key key, bool down, bool repeat) {
    if (key == settings::keys::NONE) return;
    last_device = Device::Keyboard;
    const settings::Matches actions = settings::actions_of_key(settings.keys, key);
    // Releases come before the menu checks, so a key pressed in play and let go in a menu still
    // lowers its count.
    if (!down) {
        for (Action a : actions) release(a);
        return;
    }
    // While "press a key" is up, the key itself is the answer.
    if (place() == Place::Menu && options.capturing()) {
        // Repeats are swallowed, or the key that started the capture would become its own answer
        // when held a little too long.
        if (!repeat) capture(key);
        return;
    }
    // While a row is typed, the keys type (as text), erase, keep or cancel.
    if (place() == Place::Menu && options.editing()) {
        edit_key(key);
        return;
    }
    dispatch(actions, repeat);
}

// A typed row answers like a keyboard: every letter typed, erased or turned
// over clicks, and keeping or cancelling the row is a choice taken.
Core::EditSound::EditSound(Core& core) : core_(core), before_(core.options.typed()), editing_(core.options.editing()) {}

// The sound is settled here, once the edit has run. A row still open clicks only if its text
// differs from the copy taken at the start; a closed row confirms only if no sound is waiting yet,
// so the Change set by `menu_outcome` is kept.
Core::EditSound::~EditSound() {
    if (!editing_) return;
    if (core_.options.editing()) {
        if (core_.options.typed() != before_) core_.requests.ui_sound = UiSound::Type;
    } else if (core_.requests.ui_sound == UiSound::None) {
        core_.requests.ui_sound = UiSound::Confirm;
    }
}

// Works on the raw key and not on the actions bound to it, so a letter that is also a binding can
// be typed without firing its action.
void Core::edit_key(settings::Key key) {
    // Has to stand before the switch: it copies the text before the edit and compares it when the
    // function ends.
    const EditSound sound(*this);
    switch (key) {
        case settings::keys::BACKSPACE: options.erase(); break;
        case settings::keys::ESCAPE: options.cancel_edit(); break;
        case settings::keys::RETURN:
        case settings::keys::KEYPAD_ENTER: menu_outcome(options.activate(settings)); break;
        case settings::keys::UP: options.move(-1); break;
        case settings::keys::DOWN: options.move(1); break;
        case settings::keys::LEFT: options.adjust(settings, -1); break;
        case settings::keys::RIGHT: options.adjust(settings, 1); break;
        default: break;  // the letters arrive as text
    }
}

void Core::text_input(std::string_view text) {
    if (place() != Place::Menu) return;
    const EditSound sound(*this);
    options.type(text);
}

void Core::button(settings::Pad button, bool down) {
    last_device = Device::Controller;
    if (!down) {
        // Looked up for any place because the place may have changed since the press: a button
        // pressed in a fight and let go on a card still has to find its action.
        for (Action a : settings::actions_of_button(button, settings::Where::Anywhere)) release(a);
        return;
    }
    using settings::Where;
    // One button can mean different things in each place, so the place picks the bindings. An open
    // screen wins over the phase, and a paused fight still counts as a fight.
    const Where where = options.is_open() || leaderboard.is_open() ? Where::Menu
                        : game.run.phase == game::Phase::Fight ? Where::Fight
                                                           : Where::Card;
    const settings::Matches actions = settings::actions_of_button(button, where);
    if (options.capturing()) {
        // Bindings are keyboard keys: a button can only cancel.
        for (Action a : actions) {
            if (a == Action::Leave) options.cancel_capture();
        }
        return;
    }
    dispatch(actions, false);
}

void Core::mouse_button(settings::Mouse button, bool down) {
    // The mouse has no device value of its own; it counts as the keyboard's.
    last_device = Device::Keyboard;
    const settings::Matches actions = settings::actions_of_mouse(button);
    if (!down) {
        for (Action a : actions) release(a);
        return;
    }
    dispatch(actions, false);
}

// Goes the same way as a real press, so in play or while watching it raises the held count too,
// and the action stays held until `release` or `let_go_of_everything`.
void Core::press(Action action) {
    settings::Matches one;
    one.actions[0] = action;
    one.count = 1;
    dispatch(one, false);
}

void Core::dispatch(const settings::Matches& actions, bool repeat) {
    // Read once, before any action runs: if the first action closes a screen, the others from the
    // same press still go to that screen and not to what lies beneath.
    const Place where = place();
    // The options screen and the board take every press, repeats too; nothing there is held.
    if (where != Place::Menu && where != Place::Board) {
        for (Action a : actions) {
            // Counts the controls that hold an action rather than keeping a flag: with two keys on
            // Forward, letting go of one takes the count from 2 to 1 and the walk goes on. The
            // stop at 255 keeps the byte from wrapping to 0.
            std::uint8_t& n = held_count[index_of(a)];
            // A repeat only says the control is down (as after a focus came back).
            if (repeat ? n == 0 : n < 255) ++n;
        }
        // In play a held key therefore acts once, however long it repeats.
        if (repeat) return;
    }
    for (Action a : actions) act(where, a);
}

void Core::release(Action action) {
    std::uint8_t& n = held_count[index_of(action)];
    // The count can already be 0, either because `let_go_of_everything` cleared it or because a
    // menu took the press. Without the check it would wrap to 255 and the action would stay held.
    if (n > 0) --n;
    // Letting go of the magnet throws what it holds, in a fight being played
    // (with the toggle, the next press does).
    if (action == Action::Lift && place() == Place::Play && fighting_unpaused() && !settings.magnet_toggle) {
        magnet = false;
        presses.throw_ = true;
    }
}

void Core::act(Place where, Action action) {
    switch (where) {
        case Place::Menu: act_in_menu(action); return;
        case Place::Board: act_on_board(action); return;
        case Place::Watching: act_watching(action); return;
        case Place::Play: act_in_play(action); return;
    }
}

namespace {

// What a press on a card sounds like.
UiSound card_sound(Action action) {
    if (action >= Action::Level1 && action <= Action::LevelLast) return UiSound::Move;
    switch (action) {
        case Action::WidthCap:
        case Action::Ghost: return UiSound::Change;
        case Action::Pause:
        case Action::Restart:
        case Action::Start:
        case Action::WatchLastRun:
        case Action::Leaderboard:
        case Action::SubmitYes:
        case Action::SubmitNo:
        case Action::Options: return UiSound::Confirm;
        default: return UiSound::None;
    }
}

}  // namespace

void Core::act_in_play(Action action) {
    // A card answers every choice with a sound (a fight only its pause).
    const UiSound heard = fighting_unpaused() && action != Action::Pause ? UiSound::None : card_sound(action);
    // No sound means no change here, so a sound already waiting in the requests is not wiped.
    if (heard != UiSound::None) requests.ui_sound = heard;
    if (action >= Action::Level1 && action <= Action::LevelLast) {
        // The subtraction below relies on the level actions standing in one run in the enum:
        // Level1 gives index 0 and LevelLast gives LEVEL_COUNT - 1.
        static_assert(index_of(Action::LevelLast) - index_of(Action::Level1) + 1 == game::LEVEL_COUNT,
                      "one level action per level");
        if (!fighting_unpaused()) switch_level(index_of(action) - index_of(Action::Level1));
        return;
    }
    const bool fighting = !paused && game.run.phase == game::Phase::Fight;
    switch (action) {
        case Action::Leave:
            // A fight pauses; anywhere else the game ends.
            if (fighting_unpaused()) {
                paused = true;
                magnet = false;
                // Drops the held controls, so that the player does not walk on by itself when the
                // fight resumes.
                let_go_of_everything();
                requests.grab_mouse = false;
            } else {
                running = false;
            }
            break;
        case Action::Screenshot: requests.screenshot = true; break;
        case Action::Pause: toggle_pause(); break;
        case Action::Restart: start_level(game.run.level); break;
        case Action::Start:
            // After a win the next level follows, the last one wrapping to the first.
            start_level(game.run.phase == game::Phase::Won ? (game.run.level + 1) % game::LEVEL_COUNT : game.run.level);
            break;
        case Action::Dash:
            // Only marks the press; the next `advance` hands it to the game and then clears it.
            if (!paused) presses.dash = true;
            break;
        case Action::Jump:
            if (!paused) presses.jump = true;
            break;
        case Action::Use:
            // While the sound cue offer is up, this action answers the offer and does not reach
            // the game as a use press.
            if (offers_sound_cues()) {
                settings.sound_cues = !settings.sound_cues;
                requests.ui_sound = UiSound::Change;
                settings_changed();
                break;
            }
            if (!paused) presses.use_key = true;
            break;
        case Action::Lift:
            if (!fighting) break;
            if (settings.magnet_toggle && magnet) {
                // A second press lets go, which throws what the magnet holds.
                // A catch needs a fresh press: with a shell close, the rules
                // get the release now and the press on the next frame.
                magnet = false;
                presses.throw_ = true;
                // With a shell in range, `advance` turns the magnet back on after the frame that
                // carries this release, so a single press both throws and catches.
                magnet_again = shell_close();
                break;
            }
            magnet = true;
            // Takes back a throw left by a release earlier in the same frame, so a quick release
            // and press reach the game as one unbroken hold.
            presses.throw_ = false;
            break;
        case Action::Anchor:
            // Without the toggle nothing happens here, since `held_input` reads the held count
            // instead.
            if (fighting && settings.anchor_toggle) anchor_on = !anchor_on;
            break;
        case Action::Drop:
            if (fighting) {
                presses.drop = true;
                // The magnet goes off without setting `throw_`, which is what tells a drop from a
                // throw.
                magnet = false;
            }
            break;
        case Action::FullScreen: requests.toggle_full_screen = true; break;
        case Action::Mute: requests.toggle_mute = true; break;
        case Action::WidthCap:
            // Goes by the cap in force, and any value other than 1440 goes to 1440 first: 1920
            // becomes 1440, then 1920 again.
            settings.width_cap = width_cap == 1440 ? 1920 : 1440;
            settings_changed();
            break;
        case Action::Ghost:
            // Cycles mine, world, off and back to mine; an unknown value also lands on mine.
            settings.ghost = settings.ghost == settings::GHOST_MINE    ? settings::GHOST_WORLD
                             : settings.ghost == settings::GHOST_WORLD ? settings::GHOST_OFF
                                                                       : settings::GHOST_MINE;
            settings_changed();
            break;
        case Action::WatchLastRun: watch_last_run(); break;
        case Action::Leaderboard:
            // The check also covers the dereference of `board_queue_dir` below, which
            // `offers_leaderboard` requires to be set.
            if (offers_leaderboard()) {
                leaderboard.open(connected_server, game.run.level, registered_name,
                                 board_queue_dir->parent_path() / "board-cache");
                let_go_of_everything();
                requests.grab_mouse = false;
            }
            break;
        case Action::SubmitYes:
        case Action::SubmitNo:
            if (asking_submit) answer_submit(action == Action::SubmitYes);
            break;
        case Action::ExportVideo:
            // The shell runs the export; the card shows how it goes.
            if ((game.run.phase == game::Phase::Won || game.run.phase == game::Phase::Lost) && recording.last_attempt) {
                requests.export_video = true;
            }
            break;
        case Action::Options:
            if (!fighting_unpaused()) open_options();
            break;
        default: break;  // held: moves, sprint, anchor
    }
}

void Core::act_in_menu(Action action) {
    using Outcome = OptionsMenu::Outcome;
    Outcome outcome = Outcome::None;
    // Each case in this block returns, so a row being typed never reaches the menu sounds below
    // and `EditSound` alone decides what is heard.
    if (options.editing()) {
        // A controller spells the row (the keyboard's keys go to `edit_key`).
        const EditSound sound(*this);
        switch (action) {
            case Action::Leave: options.cancel_edit(); return;
            case Action::MenuUp: options.move(-1); return;
            case Action::MenuDown: options.move(1); return;
            case Action::MenuLeft: options.adjust(settings, -1); return;
            case Action::MenuRight: options.adjust(settings, 1); return;
            case Action::MenuSelect: menu_outcome(options.activate(settings)); return;
            default: return;
        }
    }
    switch (action) {
        case Action::Leave:
        case Action::Options:
            options.close();  // the key that opened the screen closes it too
            requests.ui_sound = UiSound::Confirm;
            break;
        case Action::MenuUp:
        case Action::MenuDown:
            options.move(action == Action::MenuUp ? -1 : 1);
            requests.ui_sound = UiSound::Move;
            break;
        case Action::MenuLeft: outcome = options.adjust(settings, -1); break;
        case Action::MenuRight: outcome = options.adjust(settings, 1); break;
        case Action::MenuSelect:
            outcome = options.activate(settings);
            // A default that `menu_outcome` may replace: a row whose value changed is heard as
            // Change instead.
            requests.ui_sound = UiSound::Confirm;
            break;
        default: break;
    }
    menu_outcome(outcome);
}

// Row edits, key captures and menu presses all hand their result to this one place, so a change is
// applied and saved in the same way however it was made.
void Core::menu_outcome(OptionsMenu::Outcome outcome) {
    using Outcome = OptionsMenu::Outcome;
    if (outcome == Outcome::Changed) {
        requests.ui_sound = UiSound::Change;
        settings_changed();
    }
    if (outcome == Outcome::Register) registration.start(settings.server, options.player_name());
}

void Core::act_on_board(Action action) {
    switch (action) {
        case Action::Leave:
        case Action::Leaderboard:
            leaderboard.close();
            requests.ui_sound = UiSound::Confirm;
            break;
        case Action::MenuUp:
        case Action::MenuDown:
            leaderboard.move(action == Action::MenuUp ? -1 : 1);
            requests.ui_sound = UiSound::Move;
            break;
        case Action::MenuSelect:
            if (leaderboard.activate()) requests.ui_sound = UiSound::Confirm;
            break;
        default: break;
    }
}

// The board is offered only from an unpaused title or won card. It needs the queue's directory as
// well as a connection, because the board's cache is kept beside it.
bool Core::offers_leaderboard() const {
    const bool card = !paused && (game.run.phase == game::Phase::Title || game.run.phase == game::Phase::Won);
    return card && online && board_queue_dir && !playback;
}

// Runs only when `place` has found a playback, so `playback` is used unchecked. `stop_watching`
// frees it, so no case may touch it after that call.
void Core::act_watching(Action action) {
    switch (action) {
        case Action::Leave:
            // Watching the run just played ends back on its card; --replay quits.
            if (watch_return) {
                stop_watching();
            } else {
                running = false;
            }
            break;
        case Action::ReplayStop:
            // Does nothing when there is no finished run to go back to; only Leave ends the
            // program then.
            if (watch_return) stop_watching();
            break;
        case Action::Screenshot: requests.screenshot = true; break;
        case Action::ReplayPause: playback->paused = !playback->paused; break;
        // Halves and doubles, so one step slower and one faster return to the same speed unless a
        // limit cut one of them short.
        case Action::ReplaySlower: playback->speed = std::max(playback->speed / 2.0f, REPLAY_MIN_SPEED); break;
        case Action::ReplayFaster: playback->speed = std::min(playback->speed * 2.0f, REPLAY_MAX_SPEED); break;
        case Action::ReplayRestart: playback->restart(game); break;
        default: break;
    }
}

// Escape is taken as cancel before the menu sees it, so it cannot be bound this way.
void Core::capture(settings::Key key) {
    if (key == settings::keys::ESCAPE) {
        options.cancel_capture();
    } else {
        menu_outcome(options.capture_key(settings, key));
    }
}

void Core::mouse_look(float dx, float dy) {
    // A tour's pilot and a playback steer the view themselves, so the mouse must not add to it.
    if (paused || tour || playback) return;
    last_device = Device::Keyboard;
    // (Exactly the game's first turn at sensitivity 1.)
    const float turn = MOUSE_TURN * settings.sensitivity;
    // Mouse movement is already a distance, so unlike the stick it is not multiplied by frame
    // time. Yaw may run past a full turn, while pitch stops at its limit.
    yaw -= turn * dx;
    pitch = std::clamp(pitch - (settings.invert_y ? -turn : turn) * dy, -PITCH_LIMIT, PITCH_LIMIT);
}

// With a dead zone set to 0.1, a reading of 0.15 still turns the view but does not switch the
// device, because the bar here is never lower than 0.2.
void Core::axis_moved(float value) {
    // Resting sticks drift a little: only a push past the dead zone counts as use.
    if (std::fabs(value) > std::max(settings.dead_zone, 0.2f)) last_device = Device::Controller;
}

void Core::stick_look(float dt) {
    const glm::vec2 look = dead_zone(right_stick, settings.dead_zone);
    const float length = std::sqrt(look.x * look.x + look.y * look.y);
    // A centred stick has length 0, which the rate below divides by.
    if (!(length > 0.0f)) return;
    // A steady rate for a steady push: no acceleration, only the response curve.
    const float rate = STICK_TURN * settings.look_speed * response(length, settings.response_curve) / length;
    // The length is divided out of `rate`, so the stick's direction and its strength are applied
    // separately: a push of 0.5 along x with a curve of 2 gives 0.5 * (0.25 / 0.5) = 0.25 of the
    // full speed.
    yaw -= look.x * rate * dt;
    // Stick y grows downwards, as `held_input` also takes it, so pushing down lowers the pitch
    // unless it is inverted.
    const float up = settings.invert_y ? -look.y : look.y;
    pitch = std::clamp(pitch - up * rate * dt, -PITCH_LIMIT, PITCH_LIMIT);
}

// Keys let go while another window has the focus may never be reported here, so everything held is
// dropped at once, along with the magnet and any waiting press.
void Core::focus_lost() {
    let_go_of_everything();
    magnet = false;
    presses = game::Input{};
    if (!tour && game.run.phase == game::Phase::Fight && settings.pause_on_focus_loss) paused = true;
}

void Core::controller_lost() {
    last_device = Device::Keyboard;
    magnet = false;
    // No further axis event will come to centre the sticks, and their last push would otherwise
    // keep moving and turning the player.
    left_stick = glm::vec2(0.0f);
    right_stick = glm::vec2(0.0f);
    // A controller lost in a fight leaves a player who cannot act: pause.
    if (fighting_unpaused() && !tour) {
        paused = true;
        let_go_of_everything();
        requests.grab_mouse = false;
    }
}

// Clears held and toggled controls but leaves `magnet` alone; callers that want it off clear it
// themselves, which lets go without a throw.
void Core::let_go_of_everything() {
    held_count.fill(0);
    magnet_again = false;
    anchor_on = false;
}

bool Core::shell_close() const {
    // Measured from the chest and not from the player's position, which lies CHEST_HEIGHT lower.
    const glm::vec3 chest = game.player.pos + glm::vec3(0.0f, game::CHEST_HEIGHT, 0.0f);
    for (const game::Bolt& b : game.objects.bolts) {
        if (game::distance(b.pos, chest) < CATCH_RANGE) return true;
    }
    return false;
}

// ---- flow -----------------------------------------------------------------

// What a level start and a level switch share: the open attempt ends, the
// level's game takes the records' best, and the journals note it.
void Core::enter_level(std::size_t level, bool begun, replay::Result ends_attempt_as) {
    submission.reset();
    asking_submit = false;
    // This and the end of the attempt read the old game, so both have to come before it is
    // replaced below.
    if (game.run.phase == game::Phase::Fight) racing.offer_segments(*worker);  // cut short
    if (recording.attempt) recording.end_attempt(game, ends_attempt_as, false, false, *worker);
    game = game::Game::for_level(level);
    // Set on the new game before `begin`, so the fight starts with its assists in place.
    game.run.assists = chosen_assists();
    game.display.best = kept_records()[game.run.level].score;
    if (begun) {
        game.begin();
        // A tour plays the level without opening an attempt.
        if (!tour) recording.begin_attempt();
    }
    recording.level_start(level, begun);
    if (game.run.assists.any()) recording.assists(game.run.assists);
    recording.set_best(game.display.best);
    racing.assisted = game.run.assists.any();
    // Lets `record_outcome` treat the next win as a new one.
    win_recorded = false;
    paused = false;
}

void Core::start_level(std::size_t level) {
    enter_level(level, true, replay::Result::Restart);
    racing.level_start(level);
    want_world_ghost(level);
    magnet = false;
    // Without this, a press made on the card would carry into the first frame of the fight.
    presses = game::Input{};
    let_go_of_everything();
    pilot = app::Pilot{};
    yaw = game::START_YAW;
    pitch = game::START_PITCH;
    requests.grab_mouse = true;
}

// Shows the level's card without beginning the fight, so no attempt is opened and the mouse stays
// free.
void Core::switch_level(std::size_t level) {
    enter_level(level, false, replay::Result::Switch);
    want_world_ghost(level);
    requests.grab_mouse = false;
}

void Core::toggle_pause() {
    paused = !paused;
    let_go_of_everything();
    magnet = false;
    // Read after `paused` has flipped: resuming a fight takes the mouse and pausing gives it back.
    requests.grab_mouse = fighting_unpaused();
}

void Core::open_options() {
    if (fighting_unpaused()) return;
    options.open();
    requests.ui_sound = UiSound::Confirm;
    let_go_of_everything();
    magnet = false;
    presses = game::Input{};
    requests.grab_mouse = false;
}

void Core::watch_last_run() {
    if (playback || !recording.last_attempt) return;
    if (game.run.phase != game::Phase::Won && game.run.phase != game::Phase::Lost) return;
    // The finished game is copied first, because `restart` below works on the live `game`;
    // `stop_watching` puts the copy back.
    watch_return = game;
    playback = std::make_unique<Playback>();
    playback->journal = *recording.last_attempt;
    playback->restart(game);
}

void Core::stop_watching() {
    // A playback that did not come from `watch_last_run` has no game to return to and is left
    // running.
    if (!watch_return) return;
    game = std::move(*watch_return);
    watch_return.reset();
    playback.reset();
}

void Core::end_run() {
    if (game.run.phase == game::Phase::Fight) racing.offer_segments(*worker);  // quit mid-fight
    recording.end_run(game, *worker);
}

// ---- frames ---------------------------------------------------------------

game::Input Core::held_input(const scene::Camera& camera, const scene::Aim& aim) const {
    // Only the heading counts for walking: the height is dropped and the rest brought back to unit
    // length, so looking up or down does not slow the player.
    glm::vec3 look = camera.look_at - camera.eye;
    look.y = 0.0f;
    glm::vec3 f = game::unit_or_zero(look);
    // Opposite keys cancel to 0, which then lets the stick below take over.
    float fwd = (held(Action::Forward) ? 1.0f : 0.0f) - (held(Action::Back) ? 1.0f : 0.0f);
    float strafe = (held(Action::Right) ? 1.0f : 0.0f) - (held(Action::Left) ? 1.0f : 0.0f);
    // The left stick when no move key is held: its direction only, at the
    // length a key gives (the game evens moves out).
    if (fwd == 0.0f && strafe == 0.0f) {
        const glm::vec2 stick = game::unit_or_zero(dead_zone(left_stick, settings.dead_zone));
        fwd = -stick.y;
        strafe = stick.x;
    }

    // Starts from the one-shot presses; the lines below add what is held, and `advance` clears
    // `presses` after the frame.
    game::Input input = presses;
    // Not scaled: a diagonal is longer than 1 and the game evens it out.
    input.move_x = f.x * fwd - f.z * strafe;
    // The right of a heading (f.x, f.z) is (-f.z, f.x). Facing -z, f is (0, -1), so a step to the
    // right gives move_x = 1 and move_z = 0, and a step forward gives 0 and -1.
    input.move_z = f.z * fwd + f.x * strafe;
    input.target = aim.target;
    input.aim = aim.point;
    input.magnet = magnet;
    input.sprint = held(Action::Sprint);
    input.anchor = settings.anchor_toggle ? anchor_on : held(Action::Anchor);
    return input;
}

void Core::advance(float dt, RenderSize size) {
    if (playback) {
        // A journal plays itself: no input, no journal, no records.
        playback->advance(dt, game);
        if (playback->timedemo && playback->ended) running = false;
        // Dropped here as well, or a press made while watching would fire on return to play.
        presses = game::Input{};
        return;
    }
    float aspect = static_cast<float>(size.width) / static_cast<float>(size.height);
    // After a long stall the game falls behind the clock instead of making one huge step.
    float step = std::min(dt, MAX_FRAME_SECONDS);
    if (!paused) {
        // The game's own view: the player's field of view and comfort choices
        // only change what is drawn.
        scene::Camera camera = play_camera(aspect);
        // The aim goes through the middle of the picture, in pixels of the render size.
        float cx = static_cast<float>(size.width) / 2.0f;
        float cy = static_cast<float>(size.height) / 2.0f;
        scene::Aim aim = camera.aim(game, cx, cy, static_cast<float>(size.width),
                                    static_cast<float>(size.height));
        game::Input input;
        if (tour) {
            input = pilot.input(game, step);
            // The view follows where the pilot aims.
            replay::follow_aim(game, input, yaw, pitch);
        } else {
            input = held_input(camera, aim);
        }
        game.update(input, step);

        // The journal keeps the view as it will be drawn, after the update.
        replay::View view;
        view.yaw = yaw;
        view.pitch = pitch;
        view.fov = play_camera(aspect).fov_y;
        // Limited before it is narrowed to 16 bits, where a width of 65536 would turn into 0.
        view.width = static_cast<std::uint16_t>(std::min<std::uint32_t>(size.width, 16384));
        view.height = static_cast<std::uint16_t>(std::min<std::uint32_t>(size.height, 16384));
        recording.frame(step, input, view, game);
        take_world_ghost();
        racing.after_update(game);
        if (!tour) coach_frame(input);
    }
    record_outcome();
    // Cleared on paused frames too, so a press made during a pause does not wait for the resume.
    presses = game::Input{};
    // The press after a catch's release comes on the frame after it.
    if (magnet_again) {
        // The frame just run had the magnet off and `throw_` set; turning it on now makes the next
        // frame look like a new press. If the fight has ended or paused meanwhile, the catch is
        // dropped.
        magnet_again = false;
        if (fighting_unpaused()) magnet = true;
    }
}

// A finished fight: the attempt's journal closes on the state straight after
// the update; then a win raises the records (saved by the worker) and the
// game's `best`.
void Core::record_outcome() {
    // Called on every frame, so all that follows has to stand being run again while the finished
    // card is up.
    if (game.run.phase == game::Phase::Fight) return;
    bool won = game.run.phase == game::Phase::Won;
    records::Records& records = kept_records();
    // The size check guards the index on the next line; a level without a record plays on but
    // keeps none.
    bool keeps_records = !tour && !frames_limit && !playback && game.run.level < records.size();
    // A copy taken before `note_win` raises the table, so every comparison below is against the
    // old best.
    const records::Record before = keeps_records ? records[game.run.level] : records::Record{};
    if (recording.attempt && game.run.phase != game::Phase::Title) {
        bool best_score = won && keeps_records && game.score.points > before.score;
        // A stored time of 0 means no win yet, so the first win counts as best: a clock of 42 is
        // not below 0, but the zero test lets it through.
        bool best_time = won && keeps_records && (before.time == 0.0f || game.run.clock < before.time);
        recording.end_attempt(game, won ? replay::Result::Won : replay::Result::Lost, best_score, best_time,
                              *worker, keeps_records ? std::optional<float>(before.time) : std::nullopt);
    }
    racing.run_ended(game, recording.last_attempt, *worker);
    // A personal best of an unassisted fight goes to the board, off the frame.
    const bool best = won && keeps_records && (game.score.points > before.score || before.time == 0.0f ||
                                               game.run.clock < before.time);
    // `win_recorded` is still false only on the first pass after a win, so a run is sent or asked
    // about once although this function runs each frame.
    const bool sendable = !win_recorded && online && !game.run.assists.any() && recording.last_attempt;
    if (best && sendable && settings.submit == settings::SUBMIT_BESTS) {
        submission = online->submit(replay::encode(*recording.last_attempt));
    }
    // The question comes after any sendable win, best or not. Whether it was a best is kept aside,
    // because the records will have been raised by the time the answer comes.
    if (won && keeps_records && sendable && settings.submit == settings::SUBMIT_ASK) {
        asking_submit = true;
        asked_for_best = best;
    }
    if (!won || win_recorded) return;
    // Set before the `keeps_records` test, so a win that leaves the records alone is settled as
    // well.
    win_recorded = true;
    // Tours and timed runs leave the records alone.
    if (!keeps_records) return;
    records::note_win(records, game);
    recording.set_best(game.display.best);
    if (const std::optional<std::filesystem::path>& records_file = kept_records_file()) {
        // The task owns copies of the path and the table, so the game may go on changing its
        // records while the file is written.
        worker->submit([file = *records_file, saved = records] {
            if (auto failure = records::save(file, saved)) {
                fmt::print(stderr, "Could not save records: {}\n", *failure);
            }
        });
    }
}

// The answer becomes the setting, so the question does not return after the next win. A yes sends
// this run only if it was a best.
void Core::answer_submit(bool yes) {
    asking_submit = false;
    settings.submit = yes ? settings::SUBMIT_BESTS : settings::SUBMIT_OFF;
    settings_changed();
    // `online` is tested after `settings_changed`, which may reconnect the board and replace both
    // it and `submission`.
    if (yes && asked_for_best && online && recording.last_attempt) {
        submission = online->submit(replay::encode(*recording.last_attempt));
    }
}

// Empty outside a won card and when there is nothing to tell. An open question goes before the
// state of a submission.
std::string Core::online_line(std::string_view yes, std::string_view no) const {
    if (!online || game.run.phase != game::Phase::Won) return {};
    if (asking_submit) return fmt::format("SUBMIT TO {}? {} / {}", connected_server, yes, no);
    if (!submission) return {};
    return online->line(*submission);
}

// ---- settings -------------------------------------------------------------

void Core::apply_settings() {
    // At most one ghost is enabled; any other value of the setting turns both off.
    width_cap = settings.width_cap;
    racing.race.ghost_enabled = settings.ghost == settings::GHOST_MINE;
    racing.world.ghost_enabled = settings.ghost == settings::GHOST_WORLD;
}

void Core::want_world_ghost(std::size_t level) {
    const BoardCalls& calls = board_calls();
    if (settings.ghost != settings::GHOST_WORLD || !online || !calls.world_run || !racing.active) return;
    // A level asked for last is not asked for again, even if its download failed. While another
    // download runs the request is dropped, not queued.
    if (world_level == level || world_download.busy()) return;
    world_level = level;
    // Everything the call needs is captured by value, since it runs apart from this function and
    // may outlive it.
    world_download.start([server = connected_server, level, dir = board_queue_dir->parent_path() / "board-cache",
                          call = calls.world_run](const std::atomic<bool>* abandon) {
        return call(server, level, dir, abandon);
    });
}

void Core::take_world_ghost() {
    std::optional<WorldRun> got = world_download.take();
    if (!got) return;
    // Prints a reason only when it differs from the last one, so a server that stays down is
    // reported once and not at each level.
    const auto say = [this](const std::string& why) {
        if (why != world_said) fmt::print(stderr, "world ghost: {}\n", why);
        world_said = why;
    };
    if (!got->error.empty()) {
        say(got->error);
        return;
    }
    const std::size_t level = *world_level;
    // Checked with this build's rules before it is ever drawn: a journal that
    // does not prove its win races nothing.
    replayer->submit([bytes = std::move(got->journal), name = std::move(got->name), level,
                      box = racing.world_arrival, stop = replayer->stop_flag()] {
        // Decoding gives either a journal or an error text; both a bad decode and a run that does
        // not check end with `run` empty.
        std::variant<replay::Journal, std::string> read = replay::decode(bytes);
        auto* journal = std::get_if<replay::Journal>(&read);
        std::optional<ghost::BestRun> run = journal ? ghost::best_run_from(std::move(*journal), level, stop) : std::nullopt;
        if (!run) {
            // A check cut short by the stop flag says nothing about the run, so it is not
            // reported.
            if (!*stop) fmt::print(stderr, "world ghost: {}'s run does not check with this build's rules\n", name);
            return;
        }
        // Taken only after the slow check is done, so a reader of the box waits just for the
        // hand-over.
        std::lock_guard lock(box->mutex);
        box->run = std::make_shared<const ghost::BestRun>(std::move(*run));
        box->name = name;
    });
}

void Core::connect_board() {
    // An unchanged server returns early only if it is connected or empty, so a named server
    // without a queue is tried again at each settings change.
    if (!board_queue_dir || (settings.server == connected_server && (online || settings.server.empty()))) return;
    online.reset();
    // The submission belongs to the queue just dropped, and `online_line` would otherwise look it
    // up in the new one.
    submission.reset();
    registration.forget();
    registered_name.clear();
    connected_server = settings.server;
    // Forgets which level was fetched, so the new server can be asked for the same level.
    world_level.reset();
    const BoardCalls& calls = board_calls();
    if (connected_server.empty() || !calls.make_queue) return;
    online = calls.make_queue(connected_server, *board_queue_dir);
    if (calls.account_name) registered_name = calls.account_name(connected_server);
    if (!registered_name.empty()) options.set_player_name(registered_name);
}

// More than a getter: it also takes the name out of a finished registration, so "REGISTERED AS
// ACE" leaves "ACE" in `registered_name`, which the leaderboard is opened with. With no status to
// show, the line is rebuilt from that name.
std::string Core::registration_shown() {
    std::string status = registration.status();
    const std::string_view done = "REGISTERED AS ";
    if (status.starts_with(done)) registered_name = status.substr(done.size());
    if (status.empty() && !registered_name.empty()) return "REGISTERED AS " + registered_name;
    return status;
}

// The order matters: the world ghost is requested through the connection, so the settings are
// applied and the server connected first.
void Core::settings_changed() {
    apply_settings();
    connect_board();
    if (game.run.phase != game::Phase::Fight) want_world_ghost(game.run.level);
    requests.apply_settings = true;
    // Nothing is written when the settings match the last saved ones. A failed save leaves `saved`
    // as it was, so the next change tries again.
    if (settings_file && settings != settings_file->saved) save_settings();
}

void Core::use_settings_file(const std::filesystem::path& file, const settings::Loaded& loaded) {
    settings = loaded.settings;
    settings_file = SettingsFile{file, loaded.text, loaded.keep_aside, loaded.settings, {}};
    // Such a file is written back at once and does not wait for the next change.
    if (loaded.resolved) save_settings();
}

void Core::save_settings() {
    if (!settings_file) return;
    SettingsFile& f = *settings_file;
    if (auto failure = settings::save(f.path, settings, f.text, f.keep_aside)) {
        // Said once per kind of failure, not on every step of a slider.
        if (*failure != f.last_error) fmt::print(stderr, "Could not save settings: {}\n", *failure);
        f.last_error = *failure;
        return;
    }
    if (f.keep_aside) {
        fmt::print(stderr, "{}: the old file was kept as {}.bak\n", f.path.string(), f.path.filename().string());
    }
    // Remembers the text the next save starts from. If the old file was set aside, it is built
    // from empty text and not from the old one, so `keep_aside` must be cleared only after this
    // line.
    f.text = settings::format(settings, f.keep_aside ? std::string_view{} : std::string_view(f.text));
    f.keep_aside = false;
    f.saved = settings;
    // After a success, the same failure would be news again and is printed the next time.
    f.last_error.clear();
}

scene::ViewStyle Core::view_style() const {
    return scene::ViewStyle{settings.fov, fraction(settings.head_motion), true};
}

}  // namespace play

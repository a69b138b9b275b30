// The play core: everything the windowed game does between the player's
// controls and the game's update, with no window, sound device or GPU —
// level flow, records, journals, racing the best run, the options screen and
// watching a journal.
//
// It is driven by the actions of the control table (settings/keys.h): the
// window shell hands it each key, mouse button and controller button as the
// table's codes, the mouse and stick motion as numbers, and calls `advance`
// once a frame. Which of a control's actions a press means is decided here,
// once, by where the player is: the options screen, a journal being watched,
// or play (a fight or a card). What only the shell can do — grab the cursor,
// push settings to the audio, renderer and window, switch full screen, mute,
// take a screenshot — the core asks for in `requests`, which the shell takes
// after every event and frame.
//
// Held actions are counted per control (two buttons can hold the anchor); a
// pause, a level start, the options screen and a lost focus let go of all of
// them, so a key held through them must be pressed again. The one-shot
// buttons of the game's input (throw, drop, dash, jump, use) gather in
// `presses` until the next frame takes them.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <glm/vec2.hpp>

#include "game/game.h"
#include "guide/coach.h"
#include "guide/progress.h"
#include "pilots/pilot.h"
#include "play/leaderboard.h"
#include "play/online.h"
#include "play/options_menu.h"
#include "play/playback.h"
#include "play/racing.h"
#include "play/recording.h"
#include "records/records.h"
#include "replay/worker.h"
#include "scene/camera.h"
#include "scene/guide_overlay.h"
#include "settings/keys.h"
#include "settings/settings.h"

namespace play {

constexpr float MOUSE_TURN = 0.0022f;      // radians per raw motion unit at sensitivity 1
constexpr float PITCH_LIMIT = 1.4f;        // mouse and stick look, radians
constexpr float MAX_FRAME_SECONDS = 0.1f;  // longest frame the game is asked to play
// Right-stick turn rate at full deflection, rad/s, before the look speed.
constexpr float STICK_TURN = 3.0f;

// Which device the player touched last; the HUD names that device's controls.
enum class Device { Keyboard, Controller };

// Pixel size the frame is rendered at: the window's drawable size scaled down
// so the width never exceeds `width_cap`, at least 1 x 1.
struct RenderSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const RenderSize&) const = default;
};
RenderSize render_size(std::uint32_t width_cap, std::uint32_t width, std::uint32_t height);

// Radial dead zone: (0, 0) within `zone` of the centre; beyond it the same
// direction with the length rescaled so the edge of the zone is 0 and full
// deflection 1 (never more).
glm::vec2 dead_zone(glm::vec2 stick, float zone);

// The look rate's share at `deflection` (0..1) for a response curve exponent.
float response(float deflection, float curve);

// The settings file of this run and what it last held; absent with
// "--defaults" or without a config folder (nothing is then saved).
struct SettingsFile {
    std::filesystem::path path;
    std::string text;         // as read or last written (keeps unknown keys)
    bool keep_aside = false;  // the file as found could not be used: move it aside first
    settings::Settings saved;
    std::string last_error;   // the last save failure, said once
};

// A card's or the options screen's sound: the choice moved (another row,
// another level), a value changed, or a choice was taken.
enum class UiSound : std::uint8_t { None, Move, Change, Confirm, Type };

// What the core asks of the shell; taken (and reset) after every event and frame.
struct Requests {
    std::optional<bool> grab_mouse;  // lock the cursor to the window (true) or free it
    bool apply_settings = false;     // push the settings to the audio, renderer and window
    bool toggle_full_screen = false;
    bool toggle_mute = false;
    bool screenshot = false;  // the next frame on screen, as a PNG
    bool export_video = false;  // the run just played (`recording.last_attempt`) to a video file
    UiSound ui_sound = UiSound::None;  // the last one asked for
};

struct Core {
    game::Game game;
    app::Pilot pilot;  // plays when `tour` is set
    bool tour = false;
    records::Records records{};
    float yaw = game::START_YAW;
    float pitch = game::START_PITCH;
    std::uint32_t width_cap = 1440;  // as applied from the settings
    bool magnet = false;             // the magnet is held on
    // With the magnet's toggle: the magnet goes on again next frame (a catch's
    // fresh press after the release sent this frame).
    bool magnet_again = false;
    bool anchor_on = false;          // with the anchor's toggle: the lock is on
    game::Input presses;             // one-shot buttons since the last frame
    std::array<std::uint8_t, settings::ACTION_COUNT> held_count{};  // controls holding each action
    glm::vec2 left_stick{0.0f};   // raw deflection, -1..1 each way (y down)
    glm::vec2 right_stick{0.0f};
    bool paused = false;
    bool win_recorded = false;
    bool running = true;
    std::optional<std::uint64_t> frames_limit;
    Recording recording;  // journals of the attempts and, with --record, of the run
    std::unique_ptr<Playback> playback;  // --replay and --timedemo: the journal shown
    // The records file a win is saved to (records::path() in free play);
    // none: wins change the records in memory only.
    std::optional<std::filesystem::path> records_file;
    // Where the records are kept, for the line under the title and pause
    // cards ("~/.local/share/..."); empty when this run keeps none.
    std::string records_shown;
    // Replays journals off the frame loop (the ghost and its splits, the
    // replays folder's verdicts); stopped at once when the game ends, after
    // the saving worker below (which may hand it a prune) has finished.
    std::unique_ptr<replay::Worker> replayer = std::make_unique<replay::Worker>(replay::Worker::AtExit::Stop);
    // Saves files (journals, records, screenshots) off the frame loop.
    std::unique_ptr<replay::Worker> worker = std::make_unique<replay::Worker>();
    Racing racing;  // the best run's ghost and the split times (free play only)
    // While the run just played is watched from its card (V): the card's game
    // to go back to.
    std::optional<game::Game> watch_return;
    // The player's settings, applied at once when they change.
    settings::Settings settings;
    std::optional<SettingsFile> settings_file;
    OptionsMenu options;
    Device last_device = Device::Keyboard;
    // Started with no arguments: while no level is won, the default level's
    // title card names the key of the first fight.
    bool new_player_note = false;
    // The first fight's lessons and every fight's recap (play/guidance.cpp).
    guide::Coach coach;
    // The level's record as the current fight began (what a win makes new).
    records::Record record_before_win{};
    // Assisted fights keep records of their own, in a file of their own
    // (records::assisted_path() in free play), and race only each other.
    records::Records assisted_records{};
    std::optional<std::filesystem::path> assisted_records_file;
    // Defeats on each level since the game started; the defeat card offers
    // the assists once, after the third (play/guidance.cpp).
    std::array<std::uint32_t, game::LEVEL_COUNT> defeats{};
    std::array<bool, game::LEVEL_COUNT> assists_offered{};
    bool defeat_counted = false;  // this fight's defeat is in `defeats`
    bool offer_assists = false;   // this defeat card offers them
    // The rank of the kept journal that set each level's best score: found
    // by the replaying worker at the start of free play (`find_best_ranks`), then
    // replaced by a win that sets a new best score.
    struct FoundRanks {
        std::mutex mutex;
        guide::BestRanks ranks{};
    };
    std::shared_ptr<FoundRanks> best_ranks = std::make_shared<FoundRanks>();
    void find_best_ranks(const std::filesystem::path& replays_dir);
    Requests requests;
    // The board (online.server), when the player opted in; none: the game
    // never goes online. A personal best is handed to it as it is won, with
    // online.submit = "bests"; the victory card then shows how it goes.
    std::unique_ptr<Online> online;
    std::optional<std::uint64_t> submission;  // this card's run, sent to the board
    // Where submissions wait for the board (beside the replays); none: this
    // run never goes online (a tour, a timed run, no data folder).
    std::optional<std::filesystem::path> board_queue_dir;
    std::string connected_server;  // the board `online` talks to
    // Talks to the board the settings name from now on (none when empty),
    // and reads the name this machine registered on it.
    void connect_board();
    // The LEADERBOARD card (key L, d-pad right), on the title and victory
    // cards while a board is named.
    LeaderboardCard leaderboard;
    bool offers_leaderboard() const;
    // game.ghost = "world": the board's fastest run of the level about to be
    // fought is downloaded off the frame, then checked with this build's
    // rules on the replaying worker before it is raced (play/racing.h). A
    // refusal is said once on standard error and the fight goes on without it.
    Errand<WorldRun> world_download;
    std::optional<std::size_t> world_level;  // the level downloaded or being downloaded
    std::string world_said;                  // the last refusal said
    void want_world_ghost(std::size_t level);
    void take_world_ghost();
    // REGISTER on the options screen, and what its row says.
    Registration registration;
    std::string registered_name;  // on the connected board, from the account file
    std::string registration_shown();
    // online.submit = "ask": the victory card of the first win with a board
    // asks whether bests go to the board; the answer is the setting from
    // then on, so it is asked once. Whether this card asks, and whether its
    // run is a best the answer "yes" sends.
    bool asking_submit = false;
    bool asked_for_best = false;
    void answer_submit(bool yes);
    // The victory card's line about the board ("WORLD RANK 12 OF 340", or
    // "SUBMIT TO <server>? Y / N" named with `yes` and `no`); empty: none.
    std::string online_line(std::string_view yes = "Y", std::string_view no = "N") const;

    Core(game::Game game, app::Pilot pilot, bool tour, const records::Records& records,
         std::optional<std::uint64_t> frames_limit);

    // The assists the settings choose (none in a tour), set on every fight
    // as its level starts.
    game::Assists chosen_assists() const;
    // The records and their file for the kind of fight this is.
    records::Records& kept_records() { return game.run.assists.any() ? assisted_records : records; }
    const records::Records& kept_records() const { return game.run.assists.any() ? assisted_records : records; }
    const std::optional<std::filesystem::path>& kept_records_file() const {
        return game.run.assists.any() ? assisted_records_file : records_file;
    }

    // ---- controls ----
    // A key (its USB HID code) going down, repeating or coming up.
    void key(settings::Key key, bool down, bool repeat = false);
    // Typed text (UTF-8), for the options screen's typed rows.
    void text_input(std::string_view text);
    // A controller button (the triggers included) going down or up.
    void button(settings::Pad button, bool down);
    void mouse_button(settings::Mouse button, bool down);
    // One action pressed or let go, wherever the player is.
    void press(settings::Action action);
    // A live shell is within the magnet's catch of the player's chest.
    bool shell_close() const;
    static constexpr float CATCH_RANGE = 6.0f;  // m: the rules take a press this close as a catch
    void release(settings::Action action);
    // Relative mouse motion in device units, while the cursor is grabbed.
    void mouse_look(float dx, float dy);
    // A stick or trigger axis moved to `value`: a push past the dead zone
    // makes the controller the device the HUD names.
    void axis_moved(float value);
    // The right stick turns the view by its rate over `dt` seconds.
    void stick_look(float dt);
    // The window lost the keyboard: nothing stays held; a fight pauses when
    // the settings say so.
    void focus_lost();
    // The controller in use went away (its buttons already let go).
    void controller_lost();
    bool held(settings::Action action) const { return held_count[settings::index_of(action)] != 0; }

    // ---- flow ----
    // A fight of `level` begins (Enter, R, the next level after a win).
    void start_level(std::size_t level);
    // The title card of `level`, not begun (a level key off a fight).
    void switch_level(std::size_t level);
    void toggle_pause();
    void open_options();
    // What an action on the options screen did, followed up (saved, registered).
    void menu_outcome(OptionsMenu::Outcome outcome);
    // V on the victory or defeat card: the attempt just played, watched as
    // --replay would show it; Escape or V go back to the card.
    void watch_last_run();
    void stop_watching();
    bool fighting_unpaused() const { return game.run.phase == game::Phase::Fight && !paused; }

    // The journal opening for the game as `main` prepared it: starts the
    // whole-run journal and, when the game is already fighting, the first
    // attempt; then `opening` adds the preparation's events.
    template <typename Opening>
    void start_journal(Opening&& opening) {
        recording.start_session();
        if (!tour && game.run.phase == game::Phase::Fight) recording.begin_attempt();
        opening(recording);
    }
    // End of the run: the open attempt ends as "quit" and the journals go to
    // the worker.
    void end_run();

    // ---- frames ----
    // One frame of play: the input (held actions and the aim under the
    // crosshair, or the pilot in a tour), Game::update with `dt` capped at
    // 0.1 s, the journal, the records step after a win and the end of the
    // attempt. `size` is the render size the frame is shown at. Does nothing
    // while paused but dropping the one-shot presses.
    void advance(float dt, RenderSize size);
    // The player's input from held actions, presses and the aim under the crosshair.
    game::Input held_input(const scene::Camera& camera, const scene::Aim& aim) const;

    // The help drawn for the player this frame (play/guidance.cpp).
    scene::Guidance guidance() const;
    // The first run's title card (a bare launch, no level won yet, on the
    // default level): it offers the sound cues, which Use turns on and off.
    bool offers_sound_cues() const;
    // The coach watches one played frame.
    void coach_frame(const game::Input& input);

    // ---- settings ----
    // The core's own share of the settings (the width cap, the ghost).
    void apply_settings();
    // After a change: apply, ask the shell to apply, and write the file when
    // it differs from it.
    void settings_changed();
    // The settings read from `file` become the player's (not yet applied); a
    // file whose reading resolved something (two actions on one key) is
    // written back at once with the resolution, so it is said only once.
    void use_settings_file(const std::filesystem::path& file, const settings::Loaded& loaded);
    // The drawn view: the player's field of view and head motion.
    scene::ViewStyle view_style() const;
    // The game's own view, which the aim and the move are taken from whatever
    // the settings say (72 degrees, full head motion), and the view drawn.
    scene::Camera play_camera(float aspect) const {
        return scene::Camera::first_person(game, yaw, pitch, aspect);
    }
    scene::Camera view_camera(float aspect) const {
        return scene::Camera::first_person(game, yaw, pitch, aspect, view_style());
    }

private:
    enum class Place { Menu, Board, Watching, Play };
    Place place() const;
    // The actions of one control's press, all read in the place the press
    // found the player in (V on a card starts watching; it does not also stop).
    void dispatch(const settings::Matches& actions, bool repeat);
    void act(Place where, settings::Action action);
    void act_in_play(settings::Action action);
    void act_in_menu(settings::Action action);
    void act_on_board(settings::Action action);
    void act_watching(settings::Action action);
    void capture(settings::Key key);
    void edit_key(settings::Key key);
    // Asks for the sound of an edit of a typed row once the edit is done.
    class EditSound {
    public:
        explicit EditSound(Core& core);
        ~EditSound();
        EditSound(const EditSound&) = delete;
        EditSound& operator=(const EditSound&) = delete;

    private:
        Core& core_;
        std::string before_;
        bool editing_;
    };
    void let_go_of_everything();
    void enter_level(std::size_t level, bool begun, replay::Result ends_attempt_as);
    void record_outcome();
    void save_settings();
};

}  // namespace play

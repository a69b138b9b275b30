// Journals: every run of the game as the list of what was done to its `Game`.
//
// A journal holds exactly what rebuilds a run bit for bit: each frame's time
// as passed to `Game::update` and its `Input`, and everything set in the game
// outside `update` — level starts (with or without `begin`), the `best` score
// taken from the records, and the headless "--time" advance with its pilot
// route or idle player. Each frame also carries the view it was shown with
// (yaw, pitch, field of view, render size); the view is presentation only and
// never reaches the game. Every 120 frames, and once at the end, the writer
// stores `state_hash` of the game taken straight after `Game::update`, so a
// replay proves it reached the same state.
//
// Stepping a journal into a game, frame by frame (the ghost, --replay and
// --check all do this):
//
//     replay::Cursor cursor;
//     game::Game game;
//     while (const replay::Frame* frame = replay::step_frame(journal, cursor, game)) {
//         // `game` is now the state after this frame's update; `frame->view`
//         // is what the player saw; `cursor.frames` frames have been played.
//     }
//     // cursor.diverged tells whether a stored hash did not match.
//
// `step_frame` applies the events before the next frame (level starts, best,
// advance), that frame's update, and the hash checks that follow it. The
// first event of every journal is a level start, so `game` may start as
// anything.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/durable_file.h"
#include "game/game.h"
#include "game/rules.h"

namespace replay {

// Format 2 adds the game time played and the best time the run raced to the
// header; journals of format 1 are still read (their play time is added up
// from their frames instead of compared with the header's). Format 3 is an
// assisted run's: the same with an assists event after each level start.
// A run without assists is written as format 2, byte for byte as before.
constexpr std::uint32_t FORMAT_VERSION = 3;       // the newest this build reads
constexpr std::uint32_t UNASSISTED_FORMAT = 2;    // what a run without assists is written as
constexpr std::uint32_t ASSISTED_FORMAT = 3;
constexpr std::uint32_t HASH_EVERY = 120;  // frames between stored hashes
// Largest file and largest unpacked body a reader accepts; anything bigger is
// refused, never allocated.
constexpr std::size_t MAX_FILE_BYTES = 32u << 20;
constexpr std::size_t MAX_BODY_BYTES = 32u << 20;
// The longest run a reader replays: 3 hours of game time, in at most that
// many frames at 240 frames a second. Checked before a single frame is
// played, so a small file cannot keep a worker busy for minutes.
constexpr double MAX_PLAY_SECONDS = 3.0 * 3600.0;
constexpr std::uint32_t MAX_FRAMES = 3u * 3600u * 240u;
constexpr std::uint32_t MAX_ADVANCE_STEPS = 36000;  // "--time" at most 300 s
constexpr std::size_t HEADER_BYTES_V1 = 64;
constexpr std::size_t HEADER_BYTES = 80;
constexpr std::string_view MAGIC = "OSSUVJNL";

// The game's version as the build was configured ("1.0.0"); a journal keeps
// the first 16 bytes of it.
std::string_view game_version();

// What the player saw with a frame. Outside the hash: replaying a journal
// with another view changes nothing in the game.
struct View {
    float yaw = game::START_YAW;  // radians, pi looks along -Z
    float pitch = game::START_PITCH;
    float fov = 1.0f;               // vertical field of view, radians
    std::uint16_t width = 1440;     // render size in pixels, 1..16384
    std::uint16_t height = 900;
    bool operator==(const View&) const = default;
};

struct Frame {
    float dt = 0.0f;  // exactly as passed to Game::update, 0..0.1 s
    game::Input input;
    View view;
    bool operator==(const Frame&) const = default;
};

enum class EventKind : std::uint8_t {
    Frame = 0,       // one Game::update; its data is the next entry of `frames`
    LevelStart = 1,  // game = Game::for_level(level), then begin() when `begun`
    SetBest = 2,     // game.best = value
    Advance = 3,     // "--time": `value` fixed steps by the pilot of `route`, or idle
    Hash = 4,        // state_hash of the game at this point must equal `hash`
    Assists = 5,     // game.assists = game::unpack_assists(value) (format 3)
};
constexpr std::uint8_t IDLE_ROUTE = 0xff;  // Advance: the player stands still

struct Event {
    EventKind kind = EventKind::Frame;
    std::uint8_t flag = 0;     // LevelStart: begun (0/1); Advance: route or IDLE_ROUTE
    std::uint32_t value = 0;   // LevelStart: level index; SetBest: best; Advance: steps
    std::uint64_t hash = 0;    // Hash
    bool operator==(const Event&) const = default;
};

// How the run began.
enum class Start : std::uint8_t { Window = 0, Pilot = 1, Idle = 2 };
// How an attempt ended.
enum class Result : std::uint8_t { None = 0, Won = 1, Lost = 2, Restart = 3, Switch = 4, Quit = 5 };
std::string_view result_name(Result result);  // "won", "lost", "restart", "switch", "quit", "run"

struct Header {
    std::uint32_t format = UNASSISTED_FORMAT;
    std::uint32_t rules = game::RULES_VERSION;
    std::string game_version{replay::game_version()};  // at most 16 bytes are kept
    std::uint8_t level = 0;                  // level index of the first level start
    Start start = Start::Window;
    std::uint8_t route = 0;
    Result result = Result::None;
    bool best_score = false;  // this run set the level's best score
    bool best_time = false;   // this run set the level's best time
    float clock = 0.0f;       // the game clock at the end
    std::uint32_t frames = 0;
    std::int64_t recorded_at = 0;  // Unix seconds when it ended; 0 unknown
    // Game time played, s: every frame's time and the "--time" advance added
    // up in order in double precision. None in format-1 journals.
    std::optional<double> play_time;
    // The level's best time in the records when the run ended (0: none), for
    // a run that raced the records; none otherwise (and in format 1).
    std::optional<float> time_to_beat;
    bool operator==(const Header&) const = default;
};

struct Journal {
    Header header;
    std::vector<Event> events;
    std::vector<Frame> frames;  // one per Frame event, in order
    bool operator==(const Journal&) const = default;
};

// Builds a journal while the game is played. Call the event functions in the
// order the things happen to the game; `frame` straight after Game::update.
class Writer {
public:
    explicit Writer(Header header = {});
    void level_start(std::size_t level, bool begun);
    void set_best(std::uint32_t best);
    // The assists of the level just started; an assisted journal is format 3.
    void assists(const game::Assists& assists);
    // The "--time" advance; no route means the idle player.
    void advance(std::uint32_t steps, std::optional<std::uint32_t> route);
    void frame(float dt, const game::Input& input, const View& view, const game::Game& after);
    // The closing hash and the header's summary: the complete journal, moved
    // out (the writer is left empty, with its header).
    Journal finish(const game::Game& game, Result result);

    std::uint32_t frames() const { return static_cast<std::uint32_t>(journal_.frames.size()); }
    bool empty() const { return journal_.events.empty(); }
    const Journal& journal() const { return journal_; }

private:
    Journal journal_;
    double play_time_ = 0.0;  // s, added up as the reader adds it up
};

// Where a replay stands.
struct Cursor {
    std::size_t next_event = 0;
    std::size_t next_frame = 0;
    std::uint64_t frames = 0;  // frames applied so far
    struct Divergence {
        std::uint64_t frame;  // frames applied when the hash differed
        float clock;          // the game clock then
    };
    std::optional<Divergence> diverged;  // the first stored hash that did not match
};

// What one event does to the game (the hash check of a Hash event included);
// `frame` is the frame of a Frame event.
void apply_event(const Event& e, const Frame* frame, Cursor& cursor, game::Game& game);

// Applies the events up to and including the next frame (and the hash checks
// right after it) to `game`. Returns that frame, or null at the end of the
// journal, after applying any trailing events.
const Frame* step_frame(const Journal& journal, Cursor& cursor, game::Game& game);

// Replays the journal file in `bytes` straight from its body, without
// building a `Journal` (the fast way --check takes). Returns why the bytes
// are not a journal, if they are not; a corrupt entry met on the way ends the
// replay with its message.
std::optional<std::string> replay_bytes(std::string_view bytes, Cursor& cursor, game::Game& game);

// A journal file's header and its unpacked body, read without building a
// `Journal`.
struct Unpacked {
    Header header;
    std::string body;
};
// The header checked and the body unpacked, or why not. The body may unpack
// to no more than its header's frame count can fill, so a small file cannot
// expand into a big one.
std::variant<Unpacked, std::string> unpack(std::string_view bytes);
// Why a journal with this header is too long to replay (MAX_FRAMES frames,
// MAX_PLAY_SECONDS of play), if it is.
std::optional<std::string> refuse_oversized(const Header& header);
// Calls `visit` with every event of the body in order (and, for a frame
// event, its frame) until it returns false. Returns why the body is not a
// journal's, if a corrupt entry is met on the way.
std::optional<std::string> each_event(const Unpacked& unpacked,
                                      const std::function<bool(const Event&, const Frame&)>& visit);

// Encoding. The file is a 64-byte little-endian header followed by the body,
// zlib-compressed: the event kinds, the small events' fields, then each frame
// field as a column of 32-bit second differences across frames, split into byte
// planes (unchanged fields and the high bytes of slowly changing floats then
// compress to almost nothing).
std::string encode(const Journal& journal);
// The reader checks every length against the bytes it has; a bad file gives a
// one-line message such as "truncated: 20 of 64 header bytes" or
// "recorded with rules 7; this build has rules 8", never a crash.
std::variant<Journal, std::string> decode(std::string_view bytes);
std::variant<Header, std::string> decode_header(std::string_view bytes);

// Files. Read refuses anything but a regular file, without blocking on a
// pipe or a device, and files over MAX_FILE_BYTES; write follows the one rule
// for the game's files (common/durable_file.h): a temporary file forced to
// disk and renamed into place, never over a device, pipe, socket or folder,
// nor through a link to anything but a journal.
std::variant<Journal, std::string> read_file(const std::string& path);
std::variant<Header, std::string> read_header_file(const std::string& path);
// The file's bytes into `bytes`, with the same refusals as `read_file`;
// returns the refusal, if any.
std::optional<std::string> read_bytes(const std::string& path, std::string& bytes);
std::optional<std::string> write_file(const std::string& path, std::string_view bytes);
extern const common::FileKind JOURNAL_FILE;

// The size the same journal takes stored plainly: per frame a 16-bit mask of
// the fields that changed and those fields' raw values, no compression.
// Kept for comparing storage choices in the benchmarks.
std::size_t plain_changes_size(const Journal& journal);

}  // namespace replay

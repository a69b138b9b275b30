/*
 * Turns a checked journal into a finished video file. run_export checks the inputs, sets up
 * output, renderer and encoder, and passes them to encode_run, which goes through the pictures one
 * by one. For each picture, Playthrough first plays the journal frames due by then and sends their
 * sound to the encoder; the resulting game state is drawn, read back and encoded. A signal only
 * sets a flag, which that loop reads. Failures come back as one line of text, and the destructors
 * of run_export's locals do the cleaning up.
 */
#include "video/export.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <thread>
#include <vector>

#include <fmt/core.h>

#include "common/result.h"
#include "game/game.h"
#include "ghost/race.h"
#include "ghost/splits.h"
#include "render/context.h"
#include "replay/journal.h"
#include "replay/verdict.h"
#include "scene/camera.h"
#include "scene/race.h"
#include "video/module.h"
#include "video/output_file.h"
#include "video/progress.h"
#include "video/sound.h"
#include "video/timeline.h"

namespace video {

namespace {

using WallClock = std::chrono::steady_clock;
constexpr std::uint32_t MAX_ENCODER_THREADS = 8;

// A signal handler may portably write little more than a volatile sig_atomic_t, so it sets this
// flag and leaves all the work to the export loop.
volatile std::sig_atomic_t stop_requested = 0;
extern "C" void request_stop(int) { stop_requested = 1; }

// Ctrl-C, a closed terminal or the game quitting end the export between two
// pictures, so that its temporary file is removed; the handlers before are
// back once it is over.
class StopSignals {
public:
    StopSignals() {
        // The flag is cleared before the handlers go in: a signal from an earlier export does not
        // stop this one, and one that arrives during the installation is not lost.
        stop_requested = 0;
        struct sigaction action {};
        action.sa_handler = request_stop;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(SIGNALS); ++i) sigaction(SIGNALS[i], &action, &before_[i]);
    }
    ~StopSignals() {
        for (std::size_t i = 0; i < std::size(SIGNALS); ++i) sigaction(SIGNALS[i], &before_[i], nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    static bool requested() { return stop_requested != 0; }

private:
    static constexpr int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction before_[std::size(SIGNALS)] {};
};

// A journal file that the one journal verdict accepts (what --check says),
// or its refusal.
common::Result<replay::Journal> checked_journal(const std::string& file) {
    std::string bytes;
    if (auto unreadable = replay::read_bytes(file, bytes)) return fmt::format("{}: {}", file, *unreadable);
    // The verdict and the decoding work on the same bytes, read once, so a file that changes
    // meanwhile cannot pass the check with one content and be played with another.
    auto proven = replay::verdict(bytes);
    if (auto* refusal = common::failure(proven)) return fmt::format("{}: {}", file, *refusal);
    auto decoded = replay::decode(bytes);
    if (auto* error = common::failure(decoded)) return fmt::format("{}: {}", file, *error);
    return std::move(std::get<replay::Journal>(decoded));
}

// The game as it stands before the journal's first frame: its opening
// events (level start, best score, advance) and nothing else.
game::Game state_before_frames(const replay::Journal& journal) {
    replay::Journal opening;
    opening.header = journal.header;
    // The copy gets no frames, so the single step below has only the opening events to apply. Its
    // cursor is dropped here, and Playthrough's own still starts at the journal's first event.
    for (const replay::Event& e : journal.events) {
        if (e.kind == replay::EventKind::Frame) break;
        opening.events.push_back(e);
    }
    replay::Cursor cursor;
    game::Game game;
    replay::step_frame(opening, cursor, game);
    return game;
}

// The journal played on the video's clock: the game, its ghost and the sound.
class Playthrough {
public:
    Playthrough(const replay::Journal& journal, std::shared_ptr<const ghost::BestRun> best)
        : journal_(journal), game_(state_before_frames(journal)), best_(std::move(best)) {
        // A picture may be drawn before the first journal frame has ended, so the view starts as
        // that frame's instead of a default one.
        if (!journal.frames.empty()) view_ = journal.frames.front().view;
        if (best_) start_race();
    }

    const game::Game& game() const { return game_; }
    const replay::View& view() const { return view_; }
    bool ended() const { return cursor_.next_frame >= journal_.frames.size(); }
    // Whether the next journal frame ends at or before picture `index`.
    bool next_shown_by(std::uint64_t index, std::uint32_t fps) const {
        // The frame's end is the time played so far plus its own dt. ended() is tested first
        // because it guards the index into frames.
        return !ended() && shown_by(sound_clock_.seconds() + static_cast<double>(journal_.frames[cursor_.next_frame].dt),
                                    index, fps);
    }
    // What the frame shows of the race: nothing without a ghost.
    scene::RaceView race_view() const { return best_ ? race_.view(game_, book_) : scene::RaceView{}; }

    // Plays the next journal frame; its share of the sound goes to `encoder`.
    std::optional<std::string> play_next(Encoder& encoder) {
        // step_frame moves the cursor past the events it applies, so the old position is needed to
        // look through just those for a level start.
        const std::size_t events_before = cursor_.next_event;
        const replay::Frame* frame = replay::step_frame(journal_, cursor_, game_);
        if (!frame) return std::nullopt;
        view_ = frame->view;
        if (best_) {
            // The race restarts before after_update, so the frame that begins a level already
            // counts for the new race. This has to follow step_frame, as start_race reads the
            // level from the game.
            for (std::size_t e = events_before; e < cursor_.next_event; ++e) {
                if (journal_.events[e].kind == replay::EventKind::LevelStart) start_race();
            }
            race_.after_update(game_);
        }
        sound_.frame_played(game_, sound_clock_.frame_played(frame->dt), share_);
        // A frame may yield no samples, and then there is nothing to encode.
        if (share_.empty()) return std::nullopt;
        return encoder.add_sound(share_);
    }

private:
    void start_race() {
        race_.start(game_.run.level);
        race_.set_best(best_);
    }

    // Only a reference is kept, so the journal must outlive the playthrough; run_export holds it
    // in journal_read.
    const replay::Journal& journal_;
    replay::Cursor cursor_;
    game::Game game_;
    replay::View view_;
    std::shared_ptr<const ghost::BestRun> best_;
    ghost::GhostRace race_;
    ghost::SplitsBook book_;  // none kept: the table shows the two runs alone
    OfflineSound sound_;
    SoundClock sound_clock_;
    std::vector<float> share_;
};

// Without a view, or with "fps", the picture is seen through the player's eyes, with angles and
// field of view from the journal frame last played. Any other name picks a camera that depends on
// the game alone.
scene::Camera picture_camera(const Playthrough& run, const std::optional<std::string>& view, float aspect) {
    if (view && *view != "fps") return scene::Camera::create(run.game(), *view, aspect);
    const replay::View& v = run.view();
    scene::Camera camera = scene::Camera::first_person(run.game(), v.yaw, v.pitch, aspect);
    camera.fov_y = v.fov;
    return camera;
}

// The progress line: in place on a terminal, otherwise a line a second.
class Progress {
public:
    explicit Progress(std::uint64_t total) : total_(total), terminal_(::isatty(STDERR_FILENO) == 1) {}
    double seconds() const { return std::chrono::duration<double>(WallClock::now() - start_).count(); }
    void picture_done(std::uint64_t done) {
        const auto now = WallClock::now();
        // Lines are held back until the next one is due, except for the last picture, so the final
        // count is shown even right after another line.
        if (now < next_ && done < total_) return;
        next_ = now + std::chrono::milliseconds(terminal_ ? 200 : 1000);
        const std::string line = progress_line(done, total_, seconds());
        if (terminal_) {
            // The carriage return goes back to the line's start and the escape sequence clears the
            // rest, so a shorter line leaves nothing of a longer one behind.
            fmt::print(stderr, "\r{}\x1b[K", line);
        } else {
            fmt::print(stderr, "{}\n", line);
        }
    }
    void end() {
        if (terminal_) fmt::print(stderr, "\n");
    }

private:
    std::uint64_t total_;
    bool terminal_;
    WallClock::time_point start_ = WallClock::now();
    // Starting at start_ makes the first picture print at once. start_ must stay declared above,
    // since members are initialised in that order.
    WallClock::time_point next_ = start_;
};

std::uint32_t encoder_threads() {
    // hardware_concurrency may return 0 when the count is unknown, which becomes 1; 16 becomes 8.
    return std::clamp<std::uint32_t>(std::thread::hardware_concurrency(), 1, MAX_ENCODER_THREADS);
}

// The pictures and the sound of the whole journal into `encoder`.
std::optional<std::string> encode_run(Playthrough& run, render::Renderer& renderer, const render::Target& target,
                                      const app::VideoExport& video, const std::optional<std::string>& view,
                                      std::uint64_t pictures, Encoder& encoder, Progress& progress) {
    const float width = static_cast<float>(video.width);
    const float height = static_cast<float>(video.height);
    for (std::uint64_t i = 0; i < pictures; ++i) {
        if (StopSignals::requested()) return std::string("interrupted");
        // The journal's frame rate is independent of the video's. Frames of 1/120 s come about
        // four to a picture at 30 a second; when the journal's frames are longer than a picture,
        // some pictures play none and show the same state again.
        while (run.next_shown_by(i, video.fps)) {
            if (auto failed = run.play_next(encoder)) return failed;
        }
        const scene::Camera camera = picture_camera(run, view, width / height);
        auto drawn = renderer.draw(target, run.game(), camera, video.width, video.height, false, width / 2.0f,
                                   height / 2.0f, run.race_view());
        if (auto* error = common::failure(drawn)) return std::move(*error);
        if (auto failed = encoder.add_picture(target.read_pixels())) return failed;
        progress.picture_done(i + 1);
    }
    // The frames after the last picture still sound.
    while (!run.ended()) {
        if (auto failed = run.play_next(encoder)) return failed;
    }
    // Only a run that got through all its pictures and sound is finished; an early return leaves
    // the file without its trailer, and run_export then drops it.
    return encoder.finish();
}

}  // namespace

// The `auto` values are constants, not measured while drawing, so they do not vary with the
// machine's speed.
render::Quality export_quality(bool auto_quality) {
    if (!auto_quality) return render::Quality{};
    render::Quality quality;
    quality.render_scale = AUTO_RENDER_SCALE;
    quality.samples = 1;
    quality.shadow = render::ShadowFilter::Single;
    return quality;
}

// The order of the locals matters, because they are destroyed in reverse: renderer and target
// before the GL context they draw in, and the temporary file before the signal handlers are
// restored, so a signal cannot end the process while the file is being removed.
std::optional<std::string> run_export(const app::VideoExport& video, const std::optional<std::string>& view,
                                      bool auto_quality) {
    // Everything that can refuse the export does so before a picture is drawn.
    auto journal_read = checked_journal(video.journal);
    if (auto* error = common::failure(journal_read)) return std::move(*error);
    const replay::Journal& journal = std::get<replay::Journal>(journal_read);
    double seconds = 0.0;
    // The count of pictures is fixed here from the summed frame times and then sets the length of
    // the loop and the progress total.
    for (const replay::Frame& frame : journal.frames) seconds += static_cast<double>(frame.dt);
    const std::uint64_t pictures = picture_count(seconds, video.fps);
    if (pictures == 0) return fmt::format("{}: no time is played in it, so there is nothing to show", video.journal);

    std::shared_ptr<const ghost::BestRun> best;
    if (video.ghost) {
        auto ghost_read = checked_journal(*video.ghost);
        if (auto* error = common::failure(ghost_read)) return std::move(*error);
        auto run = ghost::best_run_from(std::move(std::get<replay::Journal>(ghost_read)), journal.header.level);
        // Levels count from 0 in the header and from 1 in messages: level 0 is reported as level
        // 1.
        if (!run) return fmt::format("{}: not a won run of level {}, so it has no ghost to race", *video.ghost,
                                     journal.header.level + 1);
        best = std::make_shared<const ghost::BestRun>(std::move(*run));
    }

    // This waits until both journals are accepted, because it can already move aside a file found
    // at the output's place.
    auto found = output_target(video.out);
    if (auto* refused = common::failure(found)) return std::move(*refused);
    const std::filesystem::path out = std::get<std::filesystem::path>(found);
    // From the temporary file's making on, a signal ends the export cleanly.
    StopSignals signals;
    auto temporary = TemporaryFile::create(out);
    if (auto* error = common::failure(temporary)) return fmt::format("{}: {}", video.out, *error);
    TemporaryFile& file = std::get<TemporaryFile>(temporary);
    auto module = Module::load();
    if (auto* error = common::failure(module)) return std::move(*error);

    auto context = render::HeadlessContext::create();
    if (auto* error = common::failure(context)) return std::move(*error);
    auto made = render::Renderer::create();
    if (auto* error = common::failure(made)) return std::move(*error);
    render::Renderer& renderer = std::get<render::Renderer>(made);
    renderer.set_quality(export_quality(auto_quality));
    renderer.draw_what_fits();
    auto target = render::Target::create(video.width, video.height);
    if (auto* error = common::failure(target)) return std::move(*error);

    EncoderSettings settings;
    // The encoder sees only the temporary path, while messages name the output the user asked for.
    settings.path = file.path().string();
    settings.width = video.width;
    settings.height = video.height;
    settings.fps = video.fps;
    settings.sample_rate = SOUND_RATE;
    settings.channels = SOUND_CHANNELS;
    settings.threads = encoder_threads();
    auto encoder = std::get<Module>(module).make_encoder(settings);
    if (auto* error = common::failure(encoder)) return fmt::format("{}: {}", video.out, *error);

    Playthrough run(journal, best);
    Progress progress(pictures);
    std::optional<std::string> failed = encode_run(run, renderer, std::get<render::Target>(target), video, view,
                                                   pictures, *std::get<std::unique_ptr<Encoder>>(encoder), progress);
    progress.end();
    // The encoder goes before the file is renamed or removed, so its handle on the file is closed
    // even when the run stopped early.
    std::get<std::unique_ptr<Encoder>>(encoder).reset();
    if (failed) return fmt::format("{} not written: {}", video.out, *failed);
    if (auto error = file.put_in_place(out)) return fmt::format("{} not written: {}", video.out, *error);
    fmt::print(stderr, "{}\n", summary_line(video.out, pictures, video.width, video.height, video.fps,
                                             progress.seconds()));
    return std::nullopt;
}

}  // namespace video

#include "main/app_playback.h"

#include <algorithm>
#include <compare>
#include <numeric>

#include <fmt/core.h>

#include "main/verify.h"

namespace app {

namespace {
// Longest stretch of journal time one drawn frame catches up on.
constexpr double MAX_OWED_SECONDS = 0.25;
}  // namespace

void Playback::advance(float dt, game::Game& game) {
    if (ended) return;
    if (timedemo) {
        if (cursor.frames > 0) frame_ms.push_back(static_cast<double>(dt) * 1000.0);
        const replay::Frame* frame = replay::step_frame(journal, cursor, game);
        if (frame) view = frame->view;
        ended = frame == nullptr;
        return;
    }
    if (paused) return;
    owed = std::min(owed + static_cast<double>(dt) * static_cast<double>(speed),
                    MAX_OWED_SECONDS * static_cast<double>(speed));
    while (owed > 0.0) {
        const replay::Frame* frame = replay::step_frame(journal, cursor, game);
        if (!frame) {
            ended = true;
            owed = 0.0;
            return;
        }
        view = frame->view;
        owed -= static_cast<double>(frame->dt);
        // Title-screen frames of 0 s still take their turn.
        if (frame->dt <= 0.0f) owed -= 1.0 / 120.0;
    }
}

void Playback::restart(game::Game& game) {
    cursor = replay::Cursor{};
    game = game::Game::for_level(journal.header.level);
    view = replay::View{};
    owed = 0.0;
    ended = false;
}

std::string Playback::label() const {
    std::string text = fmt::format("REPLAY {}X", natural(speed));
    if (ended) return text + " END";
    if (paused) return text + " PAUSED";
    return text;
}

std::string timedemo_line(std::vector<double> frame_ms, double seconds, const std::vector<double>& build_ms) {
    std::size_t frames = build_ms.size();
    double fps = seconds > 0.0 ? static_cast<double>(frames) / seconds : 0.0;
    double median = 0.0;
    double p95 = 0.0;
    if (!frame_ms.empty()) {
        std::sort(frame_ms.begin(), frame_ms.end(), [](double a, double b) { return std::strong_order(a, b) < 0; });
        median = frame_ms[frame_ms.size() / 2];
        p95 = frame_ms[95 * frame_ms.size() / 100];
    }
    double build = frames > 0 ? std::accumulate(build_ms.begin(), build_ms.end(), 0.0) / static_cast<double>(frames) : 0.0;
    return fmt::format("TIMEDEMO frames={} seconds={:.2f} fps={:.1f} median={:.2f}ms p95={:.2f}ms build={:.2f}ms\n",
                       frames, seconds, fps, median, p95, build);
}

}  // namespace app

// ---- the app's side of a playback ----

#include <ctime>

#include "main/app_window.h"
#include "scene/scene.h"

namespace app {

namespace {

double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

}  // namespace

void App::playback_key(SDL_Scancode key) {
    switch (key) {
        case SDL_SCANCODE_ESCAPE:
            // Watching the run just played ends back on its card; --replay quits.
            if (watch_return) {
                stop_watching();
            } else {
                running = false;
            }
            break;
        case SDL_SCANCODE_V:
            if (watch_return) stop_watching();
            break;
        case SDL_SCANCODE_SPACE: playback->paused = !playback->paused; break;
        case SDL_SCANCODE_LEFT: playback->speed = std::max(playback->speed / 2.0f, REPLAY_MIN_SPEED); break;
        case SDL_SCANCODE_RIGHT: playback->speed = std::min(playback->speed * 2.0f, REPLAY_MAX_SPEED); break;
        case SDL_SCANCODE_R: playback->restart(game); break;
        default: break;
    }
}

// V on the victory or defeat card: the attempt just played, watched as
// --replay would show it.
void App::watch_last_run() {
    if (playback || !recording.last_attempt) return;
    if (game.phase != game::Phase::Won && game.phase != game::Phase::Lost) return;
    watch_return = game;
    playback = std::make_unique<Playback>();
    playback->journal = *recording.last_attempt;
    playback->restart(game);
}

void App::stop_watching() {
    if (!watch_return) return;
    game = std::move(*watch_return);
    watch_return.reset();
    playback.reset();
}

// The recorded view, the scene built (and timed), and the replay's label on top.
std::variant<std::size_t, std::string> App::draw_playback(std::uint32_t width, std::uint32_t height,
                                                          float aspect) {
    const replay::View& v = playback->view;
    scene::Camera camera = scene::Camera::first_person(game, v.yaw, v.pitch, aspect);
    camera.fov_y = v.fov;
    float w = static_cast<float>(width);
    float h = static_cast<float>(height);
    double start = thread_cpu_ms();
    scene::Scene& frame = playback->scene;
    if (playback->timedemo) {
        frame.rebuild(game, camera, false, w, h, w / 2.0f, h / 2.0f);
        playback->build_ms.push_back(thread_cpu_ms() - start);
    } else {
        // The replay's label and its own keys in the bottom bar.
        const std::string label = playback->label();
        scene::Overlay overlay;
        overlay.replay_label = label;
        overlay.replay_returns_to_card = watch_return.has_value();
        frame.rebuild(game, camera, false, w, h, w / 2.0f, h / 2.0f, scene::Race{}, &overlay);
    }
    return display->renderer->draw_scene(*display->target, frame, game, camera, width, height);
}

}  // namespace app

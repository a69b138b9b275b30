/*
 * Steps a recorded journal into a game and reports on it. In a replay, advance turns wall time
 * into journal time in `owed` and plays frames until that is spent; in a timedemo it plays one
 * frame per call and ignores speed and pause. Once `ended` is set, advance does nothing until
 * restart.
 */
#include "play/playback.h"

#include <algorithm>
#include <compare>
#include <numeric>

#include <fmt/core.h>

#include "main/verify.h"

namespace play {

namespace {
// Longest stretch of journal time one drawn frame catches up on.
constexpr double MAX_OWED_SECONDS = 0.25;
}  // namespace

void Playback::advance(float dt, game::Game& game) {
    if (ended) return;
    if (timedemo) {
        // Before the first journal frame is played, dt measures no interval between timedemo
        // frames, so it is left out.
        if (cursor.frames > 0) frame_ms.push_back(static_cast<double>(dt) * 1000.0);
        const replay::Frame* frame = replay::step_frame(journal, cursor, game);
        if (frame) view = frame->view;
        ended = frame == nullptr;
        return;
    }
    if (paused) return;
    // After a stall of 1 s at speed 2, min(2.0, 0.25 * 2) leaves 0.5 s to play, not 2.
    owed = std::min(owed + static_cast<double>(dt) * static_cast<double>(speed),
                    MAX_OWED_SECONDS * static_cast<double>(speed));
    // The last frame may take `owed` below zero; the next call pays that back first, so the
    // average speed holds.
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
    // The cursor and the game must go back together, as the frames continue from the state before
    // them. Speed and pause are kept.
    cursor = replay::Cursor{};
    game = game::Game::for_level(journal.header.level);
    view = replay::View{};
    owed = 0.0;
    ended = false;
}

std::string Playback::label() const {
    std::string text = fmt::format("REPLAY {}X", app::natural(speed));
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
        // With 200 intervals this is index 190; the division rounds down, so it stays below the
        // size.
        p95 = frame_ms[95 * frame_ms.size() / 100];
    }
    double build = frames > 0 ? std::accumulate(build_ms.begin(), build_ms.end(), 0.0) / static_cast<double>(frames) : 0.0;
    return fmt::format("TIMEDEMO frames={} seconds={:.2f} fps={:.1f} median={:.2f}ms p95={:.2f}ms build={:.2f}ms\n",
                       frames, seconds, fps, median, p95, build);
}

}  // namespace play

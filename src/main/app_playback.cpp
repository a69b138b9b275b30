// The window shell's side of a journal being watched or timed: drawing it.
#include <algorithm>
#include <cmath>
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

// The recorded view, the scene built (and timed), and the replay's label on top.
std::variant<std::size_t, std::string> App::draw_playback(std::uint32_t width, std::uint32_t height,
                                                          float aspect) {
    play::Playback& playback = *core.playback;
    const game::Game& game = core.game;
    const replay::View& v = playback.view;
    scene::Camera camera = scene::Camera::first_person(game, v.yaw, v.pitch, aspect);
    camera.fov_y = v.fov;
    float w = static_cast<float>(width);
    float h = static_cast<float>(height);
    double start = thread_cpu_ms();
    scene::Scene& frame = playback.scene;
    if (playback.timedemo) {
        frame.rebuild(game, camera, false, w, h, w / 2.0f, h / 2.0f);
        playback.build_ms.push_back(thread_cpu_ms() - start);
    } else {
        // The replay's label and its own keys in the bottom bar.
        const std::string label = playback.label();
        scene::Overlay overlay;
        overlay.replay_label = label;
        overlay.replay_returns_to_card = core.watch_return.has_value();
        overlay.vision = scene::vision_of(core.settings.colour);
        frame.rebuild(game, camera, false, w, h, w / 2.0f, h / 2.0f, scene::RaceView{}, &overlay);
    }
    return display->renderer->draw_scene(*display->target, frame, camera, width, height);
}

}  // namespace app

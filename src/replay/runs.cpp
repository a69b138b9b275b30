/*
 * Plays a fight without a window, by a pilot or an idle player, and records it as a journal, and
 * replays journals to check them. Recording drives the game and the journal writer side by side in
 * one loop, so each update is followed at once by its frame entry. Checking steps a journal into a
 * fresh game and reports the first stored hash that did not match, or the state reached.
 */
#include "replay/runs.h"

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "common/result.h"
#include "game/math.h"
#include "pilots/pilot.h"
#include "scene/camera.h"

namespace replay {

namespace {
constexpr std::uint32_t MAX_STEPS = 36000;  // 300 s of game time
constexpr float TOUR_PITCH_LIMIT = 1.35f;
}  // namespace

// Yaw follows the journal's convention: an aim straight along -Z gives atan2(0, -1), which is pi.
void follow_aim(const game::Game& game, const game::Input& input, float& yaw, float& pitch) {
    glm::vec3 d = game::unit_or_zero(input.aim - (game.player.pos + glm::vec3(0.0f, game::EYE_HEIGHT, 0.0f)));
    yaw = std::atan2(d.x, d.z);
    pitch = std::clamp(std::asin(d.y), -TOUR_PITCH_LIMIT, TOUR_PITCH_LIMIT);
}

Journal record_pilot(std::size_t level, std::optional<std::uint32_t> route, game::Game& game) {
    Header header;
    header.start = route ? Start::Pilot : Start::Idle;
    // The same cap of 3 is applied to the pilot below, so the header names the route really
    // played. An idle run stores 0 too; only `start` tells it from route 0.
    header.route = static_cast<std::uint8_t>(route ? std::min<std::uint32_t>(*route, 3) : 0);
    Writer writer(header);

    game = game::Game::for_level(level);
    game.begin();
    writer.level_start(game.run.level, true);
    app::Pilot pilot;
    if (route) pilot.route = std::min<std::uint32_t>(*route, 3);
    View view;
    view.width = PILOT_VIEW_WIDTH;
    view.height = PILOT_VIEW_HEIGHT;
    const float aspect = static_cast<float>(view.width) / static_cast<float>(view.height);
    for (std::uint32_t i = 0; i < MAX_STEPS && game.run.phase == game::Phase::Fight; ++i) {
        game::Input input{};
        if (route) {
            // Pilot and view both work from the state before the update, the one the aim was
            // chosen in.
            input = pilot.input(game, game::DT);
            follow_aim(game, input, view.yaw, view.pitch);
        }
        game.update(input, game::DT);
        view.fov = scene::Camera::first_person(game, view.yaw, view.pitch, aspect).fov_y;
        writer.frame(game::DT, input, view, game);
    }
    // None means the fight was still undecided after MAX_STEPS.
    return writer.finish(game, game.run.phase == game::Phase::Won    ? Result::Won
                               : game.run.phase == game::Phase::Lost ? Result::Lost
                                                                 : Result::None);
}

CheckResult check(const Journal& journal) {
    CheckResult result;
    Cursor cursor;
    // A mismatch does not end the loop; it runs on through the trailing events, so the closing
    // hash is compared too.
    while (step_frame(journal, cursor, result.game)) {
    }
    result.frames = cursor.frames;
    result.diverged = cursor.diverged;
    return result;
}

std::string check_summary(const CheckResult& r) {
    if (r.diverged) return fmt::format("diverged at frame {} (t={:.2f})", r.diverged->frame, r.diverged->clock);
    return fmt::format("ok level={} frames={} phase={} t={:.2f}", r.game.run.level + 1, r.frames,
                       game::phase_name(r.game.run.phase), r.game.run.clock);
}

// A lost or undecided fight still counts as success; only a failed write returns a message.
std::optional<std::string> run_record_pilot(const std::string& file, std::size_t level,
                                            std::optional<std::uint32_t> route) {
    game::Game game;
    Journal journal = record_pilot(level, route, game);
    if (auto error = write_file(file, encode(journal))) return fmt::format("could not write the journal: {}", *error);
    fmt::print(stderr, "RECORD {} level={} frames={} phase={} t={:.2f}\n", file, game.run.level + 1,
               journal.frames.size(), game::phase_name(game.run.phase), game.run.clock);
    return std::nullopt;
}

}  // namespace replay

// The verification run: every route of every level played by the scripted
// pilot at the fixed step, then an idle run per level that must be lost.
// The simulation is deterministic, so the report is the same on every
// machine; the first failed check ends the run with its message.
#include "main/verify.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "pilots/pilot.h"

namespace app {

using game::Game;
using game::Phase;

namespace {

constexpr std::uint32_t MAX_STEPS = 36000;  // 300 s of game time

std::string_view flag(bool b) { return b ? "true" : "false"; }

// Plays one route to its end, or for 300 s of game time.
void play_route(Game& game, Pilot& pilot) {
    for (std::uint32_t i = 0; i < MAX_STEPS; ++i) {
        game::Input input = pilot.input(game, game::DT);
        game.update(input, game::DT);
        if (game.run.phase != Phase::Fight) break;
    }
}

// Did the port route use the mechanic it is built around?
bool used_mechanic(const Game& game, std::uint32_t route) {
    switch (route) {
        case 0: return game.port.crane;
        case 1: return game.giant.hp[0] <= 0.0f && game.score.throws > 0;
        case 2: return game.port.bridges[0].has_value() && game.port.bridges[1].has_value();
        default:
            return game.giant.hp[game::GRAVITY_NODE] <= 0.0f && game.port.rides > 0 && game.port.charged_hits > 0 &&
                   game.port.anchored > 1.0f;
    }
}

}  // namespace

std::string natural(float value) {
    char buf[64];
    auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return std::string(buf, result.ptr);
}

std::string with_fraction(float value) {
    std::string s = natural(value);
    if (s.find('.') == std::string::npos && std::isfinite(value)) s += ".0";
    return s;
}

std::string position(glm::vec3 p) {
    return fmt::format("Vec3({}, {}, {})", with_fraction(p.x), with_fraction(p.y), with_fraction(p.z));
}

std::string triple(const float values[3]) {
    return fmt::format("[{}, {}, {}]", with_fraction(values[0]), with_fraction(values[1]), with_fraction(values[2]));
}

std::string optional_index(std::optional<std::size_t> index) {
    return index ? fmt::format("Some({})", *index) : std::string("None");
}

std::string route_line(const Game& game, std::uint32_t route) {
    return fmt::format("VERIFY level={} route={} phase={} t={:.2f} hp={} score={} rank={} nodes={} throws={} hits={}\n",
                       game.run.level + 1, route, game::phase_name(game.run.phase), game.run.clock,
                       natural(game.player.health), game.score.points, game::rank(game), triple(game.giant.hp.data()),
                       game.score.throws, game.score.hits);
}

std::string idle_line(const Game& game) {
    return fmt::format("VERIFY level={} idle death {:.2f}s\n", game.run.level + 1, game.run.clock);
}

namespace {

// One run of the verification: route `route` of level k, or its idle run
// (route == nullopt). Its lines go to `report`; the message is that of its
// failed check.
std::optional<std::string> verify_run(std::size_t k, std::optional<std::uint32_t> route, LevelReport& report) {
    if (!route) {
        // A player who does nothing must be defeated.
        Game idle = Game::for_level(k);
        idle.begin();
        for (std::uint32_t i = 0; i < MAX_STEPS && idle.run.phase == Phase::Fight; ++i)
            idle.update(game::Input{}, game::DT);
        report.game_seconds += static_cast<double>(idle.run.clock);
        if (idle.run.phase != Phase::Lost) return std::string("idle player must lose");
        report.lines += idle_line(idle);
        return std::nullopt;
    }
    const std::uint32_t r = *route;
    const game::LevelInfo& level = game::level_info(k);
    Game game = Game::for_level(k);
    game.begin();
    Pilot pilot;
    pilot.route = r;
    play_route(game, pilot);
    report.game_seconds += static_cast<double>(game.run.clock);
    report.lines += route_line(game, r);

    if (level.port) {
        if (!game.port.boarded || !game.port.heart_at) return "Port route must board and steal the heart";
        if (!used_mechanic(game, r)) return "Port route skipped its intended mechanic";
        report.lines += fmt::format("PORT stage={} boarded={} crane={} bridges=[{}, {}] recoveries={} player={}\n",
                                    game::stage_number(pilot.port.stage), flag(game.port.boarded),
                                    flag(game.port.crane), optional_index(game.port.bridges[0]),
                                    optional_index(game.port.bridges[1]), game.port.recoveries,
                                    position(game.player.pos));
        report.lines += fmt::format("GRAVITY hp={} rides={} anchored={:.1f} charged_hits={}\n",
                                    natural(game.giant.hp[game::GRAVITY_NODE]), game.port.rides, game.port.anchored,
                                    game.port.charged_hits);
    }
    if (game.run.phase != Phase::Won) {
        return fmt::format("level {} route {} did not extract: player={} core={} spawned={} held={}", k + 1, r,
                           position(game.player.pos), flag(game.player.carrying_heart), flag(game.giant.heart_free),
                           optional_index(game.player.held));
    }
    return std::nullopt;
}

// Every run of the verification in report order: each level's routes, then
// its idle run.
std::vector<std::pair<std::size_t, std::optional<std::uint32_t>>> verification_runs(std::size_t first,
                                                                                    std::size_t last) {
    std::vector<std::pair<std::size_t, std::optional<std::uint32_t>>> runs;
    for (std::size_t k = first; k <= last; ++k) {
        const std::uint32_t routes = route_count(game::level_info(k));
        for (std::uint32_t r = 0; r < routes; ++r) runs.emplace_back(k, r);
        runs.emplace_back(k, std::nullopt);
    }
    return runs;
}

}  // namespace

std::optional<std::string> verify_level(std::size_t k, LevelReport& report) {
    for (const auto& [level, route] : verification_runs(k, k)) {
        if (std::optional<std::string> error = verify_run(level, route, report)) return error;
    }
    return std::nullopt;
}

std::optional<std::string> verify_level(std::size_t k) {
    LevelReport report;
    std::optional<std::string> error = verify_level(k, report);
    fmt::print(stderr, "{}", report.lines);
    return error;
}

// The runs share nothing, so each plays on a thread of its own; the report
// is printed afterwards in its fixed order, up to the first failed check,
// the same bytes as playing them one after another.
std::optional<std::string> run_verification() {
    const auto runs = verification_runs(0, game::LEVEL_COUNT - 1);
    std::vector<LevelReport> reports(runs.size());
    std::vector<std::optional<std::string>> errors(runs.size());
    {
        std::vector<std::jthread> threads;
        threads.reserve(runs.size());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const auto play = [&, i] { errors[i] = verify_run(runs[i].first, runs[i].second, reports[i]); };
            // Where no thread can be started, this one plays the run.
            try {
                threads.emplace_back(play);
            } catch (const std::system_error&) {
                play();
            }
        }
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        fmt::print(stderr, "{}", reports[i].lines);
        if (errors[i]) return errors[i];
    }
    return std::nullopt;
}

}  // namespace app

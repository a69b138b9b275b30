#include "main/prepare.h"

#include "game/math.h"

namespace app {

bool starts_fight(const Options& options) {
    return options.tour || options.time > 0.0f || options.capture;
}

std::uint32_t advance_steps(float time) {
    float steps = time * 120.0f;
    return game::to_count(steps);
}

Prepared prepare(const Options& options) {
    Prepared run{game::Game::for_level(options.level), Pilot{}, {}, {}};
    if (starts_fight(options)) run.game.begin();
    run.pilot.route = options.route;

    // The advance runs its full length even when the run ends early; a won
    // or lost game simply stays on its end screen.
    std::uint32_t steps = advance_steps(options.time);
    if (steps > 0) run.coach.observe(run.game, game::Input{});
    for (std::uint32_t i = 0; i < steps; ++i) {
        game::Input input{};
        if (!options.idle) input = run.pilot.input(run.game, game::DT);
        run.game.update(input, game::DT);
        game::stamp_milestones(run.game, run.passed_at);
        run.coach.observe(run.game, input);
    }

    if (options.title) run = Prepared{game::Game::for_level(options.level), run.pilot, {}, {}};
    return run;
}

}  // namespace app

#include "main/app.h"

#include "records/records.h"

namespace app {

std::optional<std::string> run_interactive(game::Game game, Pilot, const Options& options) {
    records::Records best{};
    if (!options.tour && !options.frames) best = records::load(records::path());
    game.best = best[game.level].score;
    return std::string("no window support in this build yet");
}

}  // namespace app

// The window's help for the player: the coach watches the frames played and
// the HUD draws what it and the records say, never in captures or playback.
#include "guide/progress.h"
#include "main/app_window.h"
#include "main/command_line.h"

namespace app {

namespace {
// The title card's note for a player who has not won a level yet.
constexpr std::string_view NEW_HERE = "NEW HERE? PRESS 1 FOR THE FIRST FIGHT";
// The level whose fight teaches: the first.
constexpr std::size_t TEACHING_LEVEL = 0;
}  // namespace

void App::coach_frame(const game::Input& input) {
    coach.teaching = game.level == TEACHING_LEVEL && (teach_always || !guide::won(records[TEACHING_LEVEL]));
    coach.observe(game, input);
}

scene::Guidance App::guidance() const {
    scene::Guidance g;
    // Only on the level a bare launch opens on, the command line's default.
    if (new_player_note && game.level == Options{}.level && !guide::won_any(records)) {
        g.card_note = NEW_HERE;
    }
    if (!tour) coach.fill(g, game);
    return g;
}

}  // namespace app

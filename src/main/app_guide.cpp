// The window's help for the player, gathered for the HUD each frame.
#include "guide/progress.h"
#include "main/app_window.h"
#include "main/command_line.h"

namespace app {

namespace {
// The title card's note for a player who has not won a level yet.
constexpr std::string_view NEW_HERE = "NEW HERE? PRESS 1 FOR THE FIRST FIGHT";
}  // namespace

scene::Guidance App::guidance() const {
    scene::Guidance g;
    // Only on the level a bare launch opens on, the command line's default.
    if (new_player_note && game.level == Options{}.level && !guide::won_any(records)) {
        g.card_note = NEW_HERE;
    }
    return g;
}

}  // namespace app

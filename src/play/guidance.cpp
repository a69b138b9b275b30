// The help for the player: the coach watches the frames played and the HUD
// draws what it and the records say, never in captures or playback.
#include "guide/progress.h"
#include "main/command_line.h"
#include "play/core.h"

namespace play {

namespace {
// The title card's note for a player who has not won a level yet.
constexpr std::string_view NEW_HERE = "NEW HERE? PRESS 1 FOR THE FIRST FIGHT";
// The level whose fight teaches: the first.
constexpr std::size_t TEACHING_LEVEL = 0;
}  // namespace

void Core::coach_frame(const game::Input& input) {
    coach.teaching = game.level == TEACHING_LEVEL && (settings.lessons_after_win || !guide::won(records[TEACHING_LEVEL]));
    coach.observe(game, input);
    // The record as the fight began, for what a win makes new.
    if (game.phase == game::Phase::Fight && game.level < records.size()) record_before_win = records[game.level];
}

scene::Guidance Core::guidance() const {
    scene::Guidance g;
    // Only on the level a bare launch opens on, the command line's default.
    const bool new_player = new_player_note && !guide::won_any(records);
    if (new_player && game.level == app::Options{}.level && game.phase == game::Phase::Title) {
        g.card_note = NEW_HERE;
    } else if (game.phase == game::Phase::Title && game.level < records.size()) {
        g.card_note = guide::bests_line(records[game.level]);
    } else if (game.phase == game::Phase::Won && win_recorded && !tour && !frames_limit && game.level < records.size()) {
        g.card_note = guide::news_line(record_before_win, records[game.level]);
    }
    if (!tour) coach.fill(g, game);
    return g;
}

}  // namespace play

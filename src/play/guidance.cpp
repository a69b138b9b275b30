// The help for the player: the coach watches the frames played and the HUD
// draws what it and the records say, never in captures or playback. The
// assists the settings choose are taken here too, as every fight starts.
#include <fmt/core.h>

#include "game/milestones.h"
#include "guide/progress.h"
#include "main/command_line.h"
#include "play/core.h"
#include "scene/race.h"

namespace play {

namespace {
// The title card's note for a player who has not won a level yet.
constexpr std::string_view NEW_HERE = "NEW HERE? PRESS 1 FOR THE FIRST FIGHT";
// ... and its offer of the sound cues (captions and markers for the fight's
// sounds), which C turns on and off there.
constexpr std::string_view CUES_ON = " - C: SOUND CUES ON";
constexpr std::string_view CUES_OFF = " - C: SOUND CUES OFF";
// The defeat card's offer, once, after the third defeat on a level.
constexpr std::string_view OFFER = "HARD GOING? O OPTIONS - ASSISTS CAN SLOW THE GAME OR SOFTEN ITS HITS";
constexpr std::uint32_t OFFER_AFTER_DEFEATS = 3;
// The title card of a level not yet won says what its line of multipliers means.
constexpr std::string_view MULTIPLIERS = "JUMP DAMAGE X1.25: THROWN IN THE AIR / PERFECT X1.8: CAUGHT LATE";
// The level whose fight teaches: the first.
constexpr std::size_t TEACHING_LEVEL = 0;

// The defeat recap's line of the run's best split, against the best segments
// kept: "BEST SPLIT: MODULE 1 IN 6.24S (+0.42)", "... (YOUR BEST)".
std::optional<std::string> best_split_line(const ghost::RunSplits& run, const ghost::SplitsBook& book) {
    const std::optional<ghost::BestSplit> split = ghost::best_split(run, book);
    if (!split) return std::nullopt;
    const game::Milestone m = game::level_milestones(run.level)[split->position].milestone;
    const std::string line = fmt::format("BEST SPLIT: {} IN {}S", game::milestone_name(m, run.level),
                                         scene::split_time_text(split->ms));
    if (!split->behind) return line;
    if (*split->behind <= 0) return line + " (YOUR BEST)";
    return fmt::format("{} ({})", line, scene::split_delta_text(*split->behind));
}
}  // namespace

game::Assists Core::chosen_assists() const {
    if (tour) return {};
    game::Assists a;
    a.speed = static_cast<std::uint8_t>(std::min<std::uint32_t>(settings.game_speed, 100));
    a.damage = static_cast<std::uint8_t>(std::min<std::uint32_t>(settings.damage_taken, 100));
    a.catch_window = static_cast<std::uint8_t>(std::min<std::uint32_t>(settings.catch_window, 3));
    a.shells_need_tap = settings.shells_need_tap;
    a.slower_salvoes = settings.slower_salvoes;
    return game::clamped(a);
}

void Core::find_best_ranks(const std::filesystem::path& replays_dir) {
    replayer->submit([dir = replays_dir, found = best_ranks, stop = replayer->stop_flag()] {
        guide::BestRanks ranks = guide::best_score_ranks(dir, stop);
        std::lock_guard lock(found->mutex);
        for (std::size_t i = 0; i < ranks.size(); ++i) {
            if (found->ranks[i].empty()) found->ranks[i] = ranks[i];
        }
    });
}

void Core::coach_frame(const game::Input& input) {
    coach.teaching = game.run.level == TEACHING_LEVEL && (settings.lessons_after_win || !guide::won(records[TEACHING_LEVEL]));
    coach.observe(game, input);
    const records::Records& kept = kept_records();
    if (game.run.phase == game::Phase::Fight) {
        // The record as the fight began, for what a win makes new.
        if (game.run.level < kept.size()) record_before_win = kept[game.run.level];
        defeat_counted = false;
        offer_assists = false;
    }
    if (game.run.phase == game::Phase::Lost && !defeat_counted && game.run.level < defeats.size()) {
        defeat_counted = true;
        const std::size_t l = game.run.level;
        defeats[l] += 1;
        offer_assists = defeats[l] >= OFFER_AFTER_DEFEATS && !assists_offered[l] && !game.run.assists.any();
        if (offer_assists) assists_offered[l] = true;
    }
    // A new best score of the game itself: its rank is the title card's now.
    const bool new_best = game.run.phase == game::Phase::Won && game.score.points > record_before_win.score;
    if (new_best && !game.run.assists.any() && !tour && !frames_limit && game.run.level < game::LEVEL_COUNT) {
        std::lock_guard lock(best_ranks->mutex);
        best_ranks->ranks[game.run.level] = game::rank(game);
    }
}

bool Core::offers_sound_cues() const {
    // Only on the level a bare launch opens on, the command line's default.
    const bool new_player = new_player_note && !guide::won_any(records);
    return new_player && game.run.level == app::Options{}.level && game.run.phase == game::Phase::Title;
}

scene::Guidance Core::guidance() const {
    scene::Guidance g;
    g.assisted = game.run.assists.any();
    const records::Records& kept = kept_records();
    const bool known_level = game.run.level < kept.size();
    if (offers_sound_cues()) {
        g.card_note = std::string(NEW_HERE) + std::string(settings.sound_cues ? CUES_ON : CUES_OFF);
    } else if (game.run.phase == game::Phase::Title && known_level) {
        // The bests of the kind of fight the next start will be.
        const bool assisted = chosen_assists().any();
        std::string rank;
        if (!assisted) {
            std::lock_guard lock(best_ranks->mutex);
            rank = best_ranks->ranks[game.run.level];
        }
        const std::string bests = guide::bests_line((assisted ? assisted_records : records)[game.run.level], rank);
        g.card_note = assisted && !bests.empty() ? "ASSISTED " + bests : bests;
        if (g.card_note.empty()) g.card_note = MULTIPLIERS;
    } else if (game.run.phase == game::Phase::Won && win_recorded && !tour && !frames_limit && known_level) {
        const std::string news = guide::news_line(record_before_win, kept[game.run.level]);
        g.card_note = g.assisted ? "ASSISTED: " + news : news;
    } else if (game.run.phase == game::Phase::Lost && offer_assists) {
        g.card_note = OFFER;
    }
    if (!tour) coach.fill(g, game);
    // The recap's best split goes before its tip, the last line.
    if (game.run.phase == game::Phase::Lost && racing.active && !g.recap.empty()) {
        if (auto line = best_split_line(racing.race.live, racing.kept().book)) g.recap.insert(g.recap.end() - 1, *line);
    }
    return g;
}

}  // namespace play

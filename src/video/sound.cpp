/*
 * Turns a journal into samples by stepping the game frame by frame: the state after each step
 * gives the levels and events, and the clock says how many samples that step gets.
 */
#include "video/sound.h"

#include "game/game.h"
#include "replay/journal.h"
#include "video/timeline.h"

namespace video {

OfflineSound::OfflineSound()
    : control_(std::make_shared<audio::Control>()),
      synth_(control_, SOUND_CHANNELS, static_cast<float>(SOUND_RATE)) {}

void OfflineSound::frame_played(const game::Game& game, std::uint64_t samples, std::vector<float>& out) {
    // A recorded frame was played, never paused: the window journals no
    // frame while it is paused.
    control_->publish(audio::levels_for(game, false));
    // Posted before the synthesiser runs, so they can start within this frame's own samples.
    for (const audio::SoundEvent& e : watch_.listen(game, false)) control_->post(e);
    out.resize(static_cast<std::size_t>(samples) * SOUND_CHANNELS);
    // A very short frame may owe no samples; its events then stay in the block for a later call.
    if (!out.empty()) synth_(std::span<float>(out));
}

std::vector<float> render_journal_sound(const replay::Journal& journal) {
    OfflineSound sound;
    SoundClock clock;
    replay::Cursor cursor;
    game::Game game;
    std::vector<float> all;
    std::vector<float> share;
    while (const replay::Frame* frame = replay::step_frame(journal, cursor, game)) {
        sound.frame_played(game, clock.frame_played(frame->dt), share);
        all.insert(all.end(), share.begin(), share.end());
    }
    return all;
}

}  // namespace video

// The run's sound, rendered offline from the very states the pictures are
// drawn from: the window's control block and synthesiser, fed once per
// journal frame instead of once per drawn frame, at 48 kHz stereo, with the
// event sounds heard by comparing each state with the one before. Nothing
// here waits for a device or a clock, so the same journal always gives the
// same samples.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/control.h"
#include "audio/control_events.h"
#include "audio/synth.h"

namespace game {
struct Game;
}
namespace replay {
struct Journal;
}

namespace video {

class OfflineSound {
public:
    OfflineSound();

    // A journal frame has played into `game`: its levels and events go to
    // the synthesiser, which renders `samples` stereo frames, interleaved,
    // into `out` (resized to hold exactly them).
    void frame_played(const game::Game& game, std::uint64_t samples, std::vector<float>& out);

private:
    std::shared_ptr<audio::Control> control_;
    audio::Synth synth_;
    audio::SoundWatch watch_;
};

// The whole journal's sound in one buffer, interleaved stereo at 48 kHz:
// what an export of it carries.
std::vector<float> render_journal_sound(const replay::Journal& journal);

}  // namespace video

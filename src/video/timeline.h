// The video's clock: which journal frame each picture shows and how many
// sound samples each journal frame pays for.
//
// Video time is the sum of the journal's frame times, never the game clock
// (which stops on the cards) and never a wall clock. Journal frame k ends at
// E_k = dt_0 + ... + dt_k, summed in double precision in journal order.
// Picture i stands at i / fps and shows the state after the last journal
// frame ending at or before it (the state before the first frame while none
// has ended), so a run of T seconds is ceil(T * fps) pictures. The sound is
// cut the same way on the sample grid: after frame k, floor(E_k * rate)
// samples are due, so each frame's share carries its fraction into the next
// and the last sample lands on T * rate however long the run is.
#pragma once

#include <cstdint>

namespace video {

constexpr std::uint32_t SOUND_RATE = 48000;  // samples per second and channel
constexpr std::uint32_t SOUND_CHANNELS = 2;

// Pictures of a run `seconds` long at `fps`: ceil(seconds * fps).
std::uint64_t picture_count(double seconds, std::uint32_t fps);

// Whether a journal frame ending at `end` seconds is shown by picture `index`.
bool shown_by(double end, std::uint64_t index, std::uint32_t fps);

// Samples due once `seconds` of the run have been played: floor(seconds * rate).
std::uint64_t samples_due(double seconds, std::uint32_t rate = SOUND_RATE);

// Walks a journal's frame times in order and says, frame by frame, how many
// samples that frame's share of the sound is.
class SoundClock {
public:
    // The frame that just played lasted `dt` seconds: its share in samples.
    std::uint64_t frame_played(float dt);
    double seconds() const { return seconds_; }   // E_k of the last frame played
    std::uint64_t samples() const { return samples_; }  // due so far

private:
    double seconds_ = 0.0;
    std::uint64_t samples_ = 0;
};

}  // namespace video

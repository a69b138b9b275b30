// The audio output: the default SDL output device playing the synthesiser.
//
// The device is opened asking for 32-bit float and taking whatever rate,
// channel count and sample format it hands back; 32-bit float, signed 16-bit
// and unsigned 16-bit (native byte order) are written, anything else is
// refused. The synthesiser runs on SDL's callback thread and shares only the
// `Control` block with the game. Dropping the `Audio` stops and closes the
// device. Main thread only (except the callback, which is internal).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <variant>

#include "audio/control.h"
#include "audio/control_events.h"

namespace game {
struct Game;
}

namespace audio {

class Synth;
struct Stream;

// SDL sample formats (SDL_AudioFormat values) the output writes: 32-bit
// float, signed 16-bit and unsigned 16-bit, in native byte order.
bool supported_format(std::uint16_t sdl_format);
// "F32LSB", "S16LSB", "S32MSB", "U8" ..., or "0x...." for an unknown value.
std::string format_name(std::uint16_t sdl_format);
// The stream callback's work: fills the raw buffer `bytes` with the synth's
// samples in `sdl_format`; an unsupported format (never opened) gets silence.
void fill_buffer(Synth& synth, std::uint16_t sdl_format, std::span<std::uint8_t> bytes);

// The buffer the stream asks for, in sample frames: about 10 ms, so a sound
// is heard with its picture — 512 frames at 48 kHz, scaled to `rate` and
// taken to the nearest power of two (64..8192).
std::uint16_t buffer_frames(int rate);

// Silences the ALSA library's own error printer (its many "ALSA lib ..."
// lines when there is no sound card), through the handler the library
// offers for it; our one "audio unavailable" line says what matters. Looks
// for an ALSA already in the process or installed, and does nothing without
// one. Safe to call more than once, from any thread.
void quiet_alsa();

class Audio {
public:
    // Opens the default output device and starts the stream; on success prints
    // "Colossard procedural stereo audio ready". Fails with "No audio device",
    // "Unsupported audio format <name>" or SDL's error text; the caller prints
    // "audio unavailable: <text>" and runs silent. Asks for a `buffer_frames`
    // buffer at the device's rate. Holds a reference on SDL's
    // audio subsystem for as long as it lives (none after a failure).
    static std::variant<Audio, std::string> create();

    Audio(Audio&&) noexcept;
    Audio& operator=(Audio&&) noexcept;
    ~Audio();

    // Publishes the game values the synthesiser follows (see `levels_for`)
    // and the sound events since the last call (see `SoundWatch`).
    // Called after every redraw's game update with the app's paused flag, and
    // with paused = true when the window loses focus. Never touches `muted`.
    // Returns the sound events it heard and started (for their captions).
    FrameEvents update(const game::Game& game, bool paused);

    // Key M: flips the mute flag; pressing twice restores the sound. The flag
    // lives in the block, so it survives level restarts.
    void toggle_mute();

    // The shared block (for the window handler and diagnostics).
    Control& control() { return *control_; }
    const Control& control() const { return *control_; }

    // Frame rate, channel count and SDL format name of the running stream.
    int rate() const;
    int channels() const;
    std::string format_name() const;
    // Sample frames per callback, as the device granted them.
    int buffer() const;

private:
    Audio(std::shared_ptr<Control> control, std::unique_ptr<Stream> stream);
    std::shared_ptr<Control> control_;
    std::unique_ptr<Stream> stream_;
    SoundWatch watch_;
};

}  // namespace audio

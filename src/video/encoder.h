// The border of the video encoder module: the only code that reaches the
// libav libraries (libavformat, libavcodec, libavutil, libswscale) is built
// as a module of its own that the export loads with dlopen, so no other run
// of the game maps them. Both sides are built together from this header; the
// module's one exported function hands out an `Encoder`.
//
// An encoder writes one WebM file: VP9 pictures in yuv420p (BT.709, limited
// range, converted from the renderer's sRGB RGBA) at a constant frame rate,
// and Opus sound at 48 kHz stereo. Opus takes fixed frames of 20 ms; the
// encoder buffers the samples it is handed and cuts them into such frames,
// the last one shorter, so the file holds exactly the samples given.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace video {

struct EncoderSettings {
    std::string path;  // the file to write (created or truncated)
    std::uint32_t width = 0;   // even, pixels
    std::uint32_t height = 0;  // even, pixels
    std::uint32_t fps = 60;    // pictures per second
    std::uint32_t sample_rate = 48000;
    std::uint32_t channels = 2;
    std::uint32_t threads = 1;  // the VP9 encoder's threads, 1..16
};

class Encoder {
public:
    virtual ~Encoder() = default;
    // The next picture: width x height RGBA bytes, top row first.
    virtual std::optional<std::string> add_picture(std::span<const std::uint8_t> rgba) = 0;
    // The next samples, interleaved float channels in -1..1.
    virtual std::optional<std::string> add_sound(std::span<const float> samples) = 0;
    // Drains both codecs and writes the file's end; an encoder dropped
    // without it closes the file as it stands (the caller removes it).
    virtual std::optional<std::string> finish() = 0;
};

// Bumped whenever this header changes shape.
constexpr int ENCODER_ABI = 1;
// The module's file name and its one exported function:
//   video::Encoder* ossuvane_make_video_encoder(int abi, const EncoderSettings&, std::string& error)
// (null with `error` set on failure; the caller deletes the encoder).
constexpr char ENCODER_MODULE[] = "libossuvane_video_encoder.so";
constexpr char MAKE_ENCODER_SYMBOL[] = "ossuvane_make_video_encoder";
using MakeEncoder = Encoder* (*)(int abi, const EncoderSettings& settings, std::string& error);

}  // namespace video

#include "audio/output.h"

#ifndef _WIN32
#include <dlfcn.h>
#endif

#include <cstring>
#include <mutex>
#include <utility>

#include <SDL.h>
#include <fmt/core.h>

#include "audio/synth.h"

namespace audio {

// The open device and the synthesiser its callback runs. Heap-allocated so
// the callback's pointer to it stays valid while the `Audio` moves. It holds
// one reference to SDL's audio subsystem for as long as it lives.
struct Stream {
    SDL_AudioDeviceID device = 0;
    SDL_AudioSpec spec{};
    Synth synth;
    bool lost_reported = false;

    explicit Stream(std::shared_ptr<const Control> control) : synth(std::move(control), 2, 48000.0f) {}
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    ~Stream() {
        // Closing waits for a callback in progress, so the synth outlives it.
        if (device != 0) SDL_CloseAudioDevice(device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
};

namespace {

template <class Sample>
void fill_as(Synth& synth, std::span<std::uint8_t> bytes) {
    // SDL hands out buffers aligned for any sample type.
    auto* samples = reinterpret_cast<Sample*>(bytes.data());
    synth(std::span<Sample>(samples, bytes.size() / sizeof(Sample)));
}

void SDLCALL stream_callback(void* userdata, Uint8* bytes, int len) {
    auto* stream = static_cast<Stream*>(userdata);
    fill_buffer(stream->synth, stream->spec.format,
                std::span<std::uint8_t>(bytes, len > 0 ? static_cast<std::size_t>(len) : 0));
}

// ALSA's error handler: (file, line, function, err, printf format, ...).
[[maybe_unused]] void ignore_alsa_error(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

std::uint16_t buffer_frames(int rate) {
    if (rate <= 0) return 512;
    const double wanted = 512.0 * static_cast<double>(rate) / 48000.0;
    std::uint32_t frames = 64;
    // The next power of two is nearer once wanted passes 1.5 times this one.
    while (frames < 8192 && wanted >= 1.5 * static_cast<double>(frames)) frames *= 2;
    return static_cast<std::uint16_t>(frames);
}

void quiet_alsa() {
#ifndef _WIN32
    static std::once_flag once;
    std::call_once(once, [] {
        // The same library SDL opens for its ALSA driver; kept loaded for good
        // so the handler stays set whenever SDL opens it.
        void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (alsa == nullptr) return;
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
        if (set != nullptr) set(ignore_alsa_error);
    });
#endif
}

bool supported_format(std::uint16_t sdl_format) {
    return sdl_format == AUDIO_F32SYS || sdl_format == AUDIO_S16SYS || sdl_format == AUDIO_U16SYS;
}

std::string format_name(std::uint16_t sdl_format) {
    switch (sdl_format) {
        case AUDIO_U8: return "U8";
        case AUDIO_S8: return "S8";
        case AUDIO_U16LSB: return "U16LSB";
        case AUDIO_S16LSB: return "S16LSB";
        case AUDIO_U16MSB: return "U16MSB";
        case AUDIO_S16MSB: return "S16MSB";
        case AUDIO_S32LSB: return "S32LSB";
        case AUDIO_S32MSB: return "S32MSB";
        case AUDIO_F32LSB: return "F32LSB";
        case AUDIO_F32MSB: return "F32MSB";
        default: return fmt::format("0x{:04x}", sdl_format);
    }
}

void fill_buffer(Synth& synth, std::uint16_t sdl_format, std::span<std::uint8_t> bytes) {
    switch (sdl_format) {
        case AUDIO_F32SYS: fill_as<float>(synth, bytes); break;
        case AUDIO_S16SYS: fill_as<std::int16_t>(synth, bytes); break;
        case AUDIO_U16SYS: fill_as<std::uint16_t>(synth, bytes); break;
        default: std::memset(bytes.data(), 0, bytes.size()); break;
    }
}

std::variant<Audio, std::string> Audio::create() {
    quiet_alsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return std::string(SDL_GetError());
    auto control = std::make_shared<Control>();
    auto stream = std::make_unique<Stream>(control);  // releases the subsystem on every failure below

    // Ask for float at the default device's own rate and channel count where
    // SDL can tell them, and take whatever the device then hands back.
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.channels = 2;
    SDL_AudioSpec preferred{};
    char* default_name = nullptr;
    if (SDL_GetDefaultAudioInfo(&default_name, &preferred, 0) == 0) {
        if (preferred.freq > 0) want.freq = preferred.freq;
        if (preferred.channels > 0) want.channels = preferred.channels;
        SDL_free(default_name);
    }
    want.format = AUDIO_F32SYS;
    // SDL's default is 4096 frames, 85 ms at 48 kHz: sounds would trail the picture.
    want.samples = buffer_frames(want.freq);
    want.callback = stream_callback;
    want.userdata = stream.get();

    // The device opens paused: the callback does not run before it is started.
    SDL_AudioSpec obtained{};
    stream->device = SDL_OpenAudioDevice(nullptr, 0, &want, &obtained, SDL_AUDIO_ALLOW_ANY_CHANGE);
    if (stream->device == 0) {
        std::string error = SDL_GetError();
        if (error.empty() || SDL_GetNumAudioDevices(0) == 0) error = "No audio device";
        return error;
    }
    if (!supported_format(obtained.format)) {
        return fmt::format("Unsupported audio format {}", audio::format_name(obtained.format));
    }
    if (obtained.channels == 0 || obtained.freq <= 0) return std::string("No audio device");
    stream->spec = obtained;
    stream->synth = Synth(control, obtained.channels, static_cast<float>(obtained.freq));
    SDL_PauseAudioDevice(stream->device, 0);

    fmt::print(stderr, "Colossard procedural stereo audio ready\n");
    return Audio(std::move(control), std::move(stream));
}

Audio::Audio(std::shared_ptr<Control> control, std::unique_ptr<Stream> stream)
    : control_(std::move(control)), stream_(std::move(stream)) {}
Audio::Audio(Audio&&) noexcept = default;
Audio& Audio::operator=(Audio&&) noexcept = default;
Audio::~Audio() = default;

FrameEvents Audio::update(const game::Game& game, bool paused) {
    control_->publish(levels_for(game, paused));
    const FrameEvents events = watch_.listen(game, paused);
    for (const SoundEvent& e : events) control_->post(e);
    // SDL has no error callback: a device that went away shows as stopped.
    if (stream_ && !stream_->lost_reported && SDL_GetAudioDeviceStatus(stream_->device) == SDL_AUDIO_STOPPED) {
        stream_->lost_reported = true;
        fmt::print(stderr, "Colossard audio error: {}\n", "the audio device was lost");
    }
    return events;
}

void Audio::toggle_mute() { control_->toggle_mute(); }

int Audio::rate() const { return stream_->spec.freq; }
int Audio::channels() const { return stream_->spec.channels; }
int Audio::buffer() const { return stream_->spec.samples; }
std::string Audio::format_name() const { return audio::format_name(stream_->spec.format); }

}  // namespace audio

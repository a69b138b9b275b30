/*
 * Steps a level in this process to make journals, starts the game as a child with the arguments a
 * test gives, and decodes a video into time stamps, RGB pictures and samples that psnr() and rms()
 * boil down to one number. A Game owns the child's pid and the read end of a pipe fed by its
 * standard error. wait_for() and finish() add to the same read_ text, and finish() comes last
 * because it closes the pipe and reaps the child. Folders from fresh_folder() sit under one folder
 * named after the process id, so test processes running side by side stay apart.
 */
#include "video_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <gtest/gtest.h>
#include <png.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "game/game.h"
#include "pilots/pilot.h"
#include "replay/runs.h"
#include "scene/camera.h"

#ifndef OSSUVANE_GAME
#error "the build passes the game's path as OSSUVANE_GAME"
#endif

namespace video_fixture {

namespace {
std::filesystem::path process_folder() {
    return std::filesystem::temp_directory_path() / ("ossuvane-video-" + std::to_string(::getpid()));
}
// Runs as an exit handler, where an escaping exception would end the process, hence the overload
// that reports through an error code.
void remove_process_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(process_folder(), ignored);
}
}  // namespace

std::filesystem::path fresh_folder(const std::string& name) {
    // Everything the tests make goes with the test process.
    static const bool cleaned_at_exit = std::atexit(remove_process_folder) == 0;
    (void)cleaned_at_exit;
    // The result is null outside a running test, and "test" then stands in for the name. In a test
    // named Foo, "home" gives the folder Foo-home; asking for the same name again in that test
    // empties it.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::filesystem::path dir = process_folder() / (std::string(test ? test->name() : "test") + "-" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

replay::Journal pilot_journal(std::uint32_t advance, std::uint32_t frames) {
    replay::Header header;
    header.start = replay::Start::Pilot;
    replay::Writer writer(header);
    game::Game game = game::Game::for_level(0);
    game.begin();
    writer.level_start(0, true);
    app::Pilot pilot;
    // The skipped steps go into the journal as one entry, but are also played here so that the
    // first journaled frame starts from the state they lead to.
    if (advance > 0) {
        writer.advance(advance, 0u);
        for (std::uint32_t i = 0; i < advance; ++i) game.update(pilot.input(game, game::DT), game::DT);
    }
    replay::View view;
    // Dividing as floats matters: 1280 / 720 in integers would give 1.
    const float aspect = static_cast<float>(view.width) / static_cast<float>(view.height);
    // Stops early once the fight phase ends, so the journal may hold fewer than `frames` frames.
    for (std::uint32_t i = 0; i < frames && game.run.phase == game::Phase::Fight; ++i) {
        const game::Input input = pilot.input(game, game::DT);
        replay::follow_aim(game, input, view.yaw, view.pitch);
        game.update(input, game::DT);
        // The field of view is taken after the update, from the same game state that the writer is
        // handed on the next line.
        view.fov = scene::Camera::first_person(game, view.yaw, view.pitch, aspect).fov_y;
        writer.frame(game::DT, input, view, game);
    }
    return writer.finish(game, replay::Result::None);
}

replay::Journal idle_journal(std::uint32_t frames) {
    replay::Writer writer;
    game::Game game = game::Game::for_level(0);
    game.begin();
    writer.level_start(0, true);
    // There is no phase check here, unlike in pilot_journal(), so the writer gets exactly `frames`
    // frames.
    for (std::uint32_t i = 0; i < frames; ++i) {
        game.update(game::Input{}, game::DT);
        writer.frame(game::DT, game::Input{}, replay::View{}, game);
    }
    return writer.finish(game, replay::Result::None);
}

void write_journal(const std::filesystem::path& path, const replay::Journal& journal) {
    if (auto error = replay::write_file(path.string(), replay::encode(journal))) throw std::runtime_error(*error);
}

double journal_seconds(const replay::Journal& journal) {
    // Summed in double, so float rounding does not build up over a long journal.
    double seconds = 0.0;
    for (const replay::Frame& f : journal.frames) seconds += static_cast<double>(f.dt);
    return seconds;
}

void no_leak_check_in_games() {
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The sanitizer lets a later option override an earlier one, so this goes last:
    // "halt_on_error=0" becomes "halt_on_error=0:detect_leaks=0". With the variable unset or
    // empty, no leading colon is written.
    const std::string options = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0";
    ::setenv("ASAN_OPTIONS", options.c_str(), 1);
}

Game::Game(const std::vector<std::string>& args, std::optional<std::uint64_t> file_limit,
           const std::vector<std::string>& extra_env) {
    // Both ends close on exec, but the copy dup2 makes as standard error does not. The child's
    // stderr is then the write end that remains after the parent closes its own, so reads here
    // reach end of file when the game and anything that inherited its stderr are gone.
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const std::filesystem::path home = fresh_folder("home");
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(pipe_ends[1], STDERR_FILENO);
        ::setenv("HOME", home.c_str(), 1);
        for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
            ::setenv(v, (home / v).c_str(), 1);
        }
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        no_leak_check_in_games();
        // Applied after the settings above, so a test can override them. putenv keeps the pointer
        // instead of a copy, which works because the strings live in the child's memory until
        // execv.
        for (const std::string& assignment : extra_env) ::putenv(const_cast<char*>(assignment.c_str()));
        if (file_limit) {
            // Writing past the limit fails with EFBIG instead of killing the game.
            ::signal(SIGXFSZ, SIG_IGN);
            // Soft and hard limits are equal, so an unprivileged game cannot raise its limit
            // again. The limit and the ignored signal both carry over execv.
            const rlimit limit{*file_limit, *file_limit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(OSSUVANE_GAME));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        // execv needs the closing null. It returns only on failure, and the child then leaves with
        // 127, which finish() reports as the status.
        argv.push_back(nullptr);
        ::execv(OSSUVANE_GAME, argv.data());
        ::_exit(127);
    }
    ::close(pipe_ends[1]);
    errors_ = pipe_ends[0];
}

Game::~Game() {
    // finish() sets pid_ to -1, so a game already reaped is not killed or waited for a second
    // time.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        finish();
    }
}

bool Game::wait_for(const std::string& text) {
    char buffer[4096];
    // Searches the whole text gathered so far, so a match split across two reads is found and text
    // that arrived earlier returns at once. Nothing is consumed: waiting twice for the same text
    // matches the first occurrence again.
    while (read_.find(text) == std::string::npos) {
        const ssize_t n = ::read(errors_, buffer, sizeof buffer);
        if (n <= 0) return false;
        read_.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

// Call this before finish(): afterwards pid_ is -1, which kill takes to mean every process the
// caller may signal.
void Game::signal(int sig) { ::kill(pid_, sig); }

Finished Game::finish() {
    Finished done;
    char buffer[4096];
    // Reads to end of file before waiting; the other way round, a game that fills the pipe would
    // block on its write while waitpid waits for it.
    for (ssize_t n; (n = ::read(errors_, buffer, sizeof buffer)) > 0;) read_.append(buffer, static_cast<std::size_t>(n));
    ::close(errors_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    // A game ended by SIGKILL (9) gives 137.
    done.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    done.errors = read_;
    return done;
}

Finished run_game(const std::vector<std::string>& args, std::optional<std::uint64_t> file_limit,
                  const std::vector<std::string>& extra_env) {
    return Game(args, file_limit, extra_env).finish();
}

namespace {

// Owners of the libav objects the decoder uses.
struct Input {
    // Both free functions accept a null pointer, so these destructors also work when decode()
    // throws before the object exists.
    AVFormatContext* format = nullptr;
    ~Input() { avformat_close_input(&format); }
};
struct Codec {
    AVCodecContext* context = nullptr;
    ~Codec() { avcodec_free_context(&context); }
};

void open_decoder(AVStream* stream, Codec& codec) {
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder) throw std::runtime_error("no decoder");
    // Stored in the owner right away, so the context is freed if opening fails below.
    codec.context = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec.context, stream->codecpar);
    // Tells the decoder the unit of the packets' stamps, which it needs when it adjusts them, as
    // when trimming samples at the start of a sound.
    codec.context->pkt_timebase = stream->time_base;
    if (avcodec_open2(codec.context, decoder, nullptr) < 0) throw std::runtime_error("cannot open decoder");
}

std::vector<std::uint8_t> to_rgb(const AVFrame* frame) {
    // Source and target sizes match, so this converts pixels without resizing.
    SwsContext* convert = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                         frame->width, frame->height, AV_PIX_FMT_RGB24,
                                         SWS_BICUBIC | SWS_FULL_CHR_H_INT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    // Full-range video uses 0 to 255 for luma; anything else is taken as limited range, 16 to 235,
    // and stretched to full-range RGB. Using the wrong range or matrix would shift the colours and
    // lower psnr() against a PNG.
    const int range_in = frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    const int* table = sws_getCoefficients(frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT);
    // The last three values are neutral: brightness 0, then contrast and saturation of 1.0 in
    // 16.16 fixed point.
    sws_setColorspaceDetails(convert, table, range_in, table, 1, 0, 1 << 16, 1 << 16);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(frame->width) * static_cast<std::size_t>(frame->height) * 3);
    std::uint8_t* rows[1] = {rgb.data()};
    // Rows are packed without padding, the same layout read_png_rgb() returns, so the two buffers
    // can be compared byte by byte.
    const int strides[1] = {frame->width * 3};
    sws_scale(convert, frame->data, frame->linesize, 0, frame->height, rows, strides);
    sws_freeContext(convert);
    return rgb;
}

}  // namespace

Decoded decode(const std::filesystem::path& file, const std::vector<std::size_t>& keep_pictures) {
    Decoded out;
    Input input;
    if (avformat_open_input(&input.format, file.c_str(), nullptr, nullptr) < 0) throw std::runtime_error("cannot open");
    if (avformat_find_stream_info(input.format, nullptr) < 0) throw std::runtime_error("no stream info");
    const int video = av_find_best_stream(input.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audio = av_find_best_stream(input.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (video < 0 || audio < 0) throw std::runtime_error("missing a stream");
    AVStream* vs = input.format->streams[video];
    AVStream* as = input.format->streams[audio];
    out.video_codec = avcodec_get_name(vs->codecpar->codec_id);
    out.audio_codec = avcodec_get_name(as->codecpar->codec_id);
    out.width = vs->codecpar->width;
    out.height = vs->codecpar->height;
    out.sample_rate = as->codecpar->sample_rate;
    out.channels = as->codecpar->ch_layout.nb_channels;
    out.fps = av_q2d(vs->avg_frame_rate);
    Codec vc;
    Codec ac;
    open_decoder(vs, vc);
    open_decoder(as, ac);
    // One tick is one picture at the rounded rate. At 60 fps, a stamp of 1024 in units of 1/15360
    // s becomes 1024 * 60 / 15360 = 4.
    const AVRational picture_base{1, static_cast<int>(std::lround(out.fps))};

    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drain = [&](Codec& codec, bool is_video) {
        // One packet may yield no frame or several, so this takes frames until the decoder has
        // none ready. Emptying it after each packet also leaves it room for the next.
        while (avcodec_receive_frame(codec.context, frame) == 0) {
            if (is_video) {
                // Taken before the push, this is the picture's zero-based number in the order the
                // decoder hands them out, which is what keep_pictures refers to. An index past the
                // last picture adds nothing.
                const std::size_t index = out.pts.size();
                out.pts.push_back(av_rescale_q(frame->best_effort_timestamp, vs->time_base, picture_base));
                for (std::size_t keep : keep_pictures) {
                    if (keep == index) out.rgb.push_back(to_rgb(frame));
                }
            } else {
                const int channels = frame->ch_layout.nb_channels;
                for (int i = 0; i < frame->nb_samples; ++i) {
                    for (int c = 0; c < channels; ++c) {
                        // Samples must be 32-bit floats. Planar sound has one array per channel,
                        // while packed sound has a single array where sample 3 of channel 1 in
                        // stereo is at 3 * 2 + 1 = 7. Either way the output is interleaved: L0 R0
                        // L1 R1.
                        const float* plane = reinterpret_cast<const float*>(
                            frame->format == AV_SAMPLE_FMT_FLTP ? frame->extended_data[c] : frame->extended_data[0]);
                        out.sound.push_back(frame->format == AV_SAMPLE_FMT_FLTP ? plane[i] : plane[i * channels + c]);
                    }
                }
            }
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(input.format, packet) >= 0) {
        if (packet->stream_index == video || packet->stream_index == audio) {
            Codec& codec = packet->stream_index == video ? vc : ac;
            avcodec_send_packet(codec.context, packet);
            drain(codec, packet->stream_index == video);
        }
        av_packet_unref(packet);
    }
    // A null packet starts the flush. Decoders hold frames back, for example to reorder pictures,
    // and without this the last ones would be missing.
    avcodec_send_packet(vc.context, nullptr);
    drain(vc, true);
    avcodec_send_packet(ac.context, nullptr);
    drain(ac, false);
    av_frame_free(&frame);
    av_packet_free(&packet);
    return out;
}

std::vector<std::uint8_t> read_png_rgb(const std::filesystem::path& file, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) throw std::runtime_error("cannot read " + file.string());
    // Set after the header read, which fills in the file's own format, and before PNG_IMAGE_SIZE,
    // which depends on it: 4 x 2 pixels need 24 bytes.
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    // With no background colour given, libpng blends transparent pixels onto what the buffer
    // holds, here zeros, so they come out over black.
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) throw std::runtime_error("bad PNG");
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return rgb;
}

double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    // Pictures of different sizes score 0, the same as a very bad match, so a comparison against a
    // minimum fails instead of reading out of bounds.
    if (a.size() != b.size() || a.empty()) return 0.0;
    double squared = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
        squared += d * d;
    }
    const double mse = squared / static_cast<double>(a.size());
    // Identical pictures would divide by zero, so they score 99. If every byte is off by 1, the
    // mean square is 1 and the result about 48.1 dB.
    return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

double rms(const std::vector<float>& samples) {
    double sum = 0.0;
    for (float s : samples) sum += static_cast<double>(s) * static_cast<double>(s);
    // No samples count as silence, avoiding 0 / 0. Samples of 0.5 and -0.5 give 0.5, as squaring
    // drops the sign.
    return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

}  // namespace video_fixture

// The video encoder module: WebM with VP9 pictures and Opus sound through
// Debian's libav libraries. Loaded only by the export (see video/encoder.h).
//
// VP9 runs libvpx's real-time mode at its fastest setting with a constant
// quality (no bit-rate target): a game frame changes everywhere at once, and
// the slower modes cost many times the drawing itself for little a viewer
// sees. Every two seconds is a key frame, so a player can seek in the video.
#include <algorithm>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "video/encoder.h"

namespace {

constexpr int PICTURE_QUALITY = 32;      // libvpx constant quality, 0 (best) .. 63
constexpr int PICTURE_SPEED = 8;         // libvpx cpu-used in real-time mode, the fastest
constexpr int KEY_FRAME_SECONDS = 2;
constexpr std::int64_t SOUND_BITS_PER_SECOND = 128000;

// av_strerror puts a generic text in the buffer even for a code it does not know, so every error
// gives a printable reason.
std::string av_text(int err) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, text, sizeof text);
    return text;
}

// Pictures and sound each have their own codec, stream and reusable frame; both go through the one
// packet_ into the one format_. The calls run open, then add_picture and add_sound in whatever mix
// the caller needs, then finish once, after which the drained codecs take no more frames.
class LibavEncoder final : public video::Encoder {
public:
    // This also cleans up after an open that stopped halfway: the pointers start null and libav's
    // free functions accept that. The two streams belong to format_ and go with it, but its output
    // file does not, so pb is closed first; after a completed finish it is already null.
    ~LibavEncoder() override {
        sws_freeContext(convert_);
        av_frame_free(&picture_);
        av_frame_free(&sound_);
        av_packet_free(&packet_);
        avcodec_free_context(&picture_codec_);
        avcodec_free_context(&sound_codec_);
        if (format_) {
            if (format_->pb) avio_closep(&format_->pb);
            avformat_free_context(format_);
        }
    }

    // The muxer context comes first because both codecs read its flags and add their streams to
    // it. The header comes last because it describes both streams.
    std::optional<std::string> open(const video::EncoderSettings& s) {
        settings_ = s;
        // The format is named outright, since the path carries a temporary name whose ending does
        // not tell libav that it is WebM.
        int err = avformat_alloc_output_context2(&format_, nullptr, "webm", s.path.c_str());
        if (err < 0 || !format_) return "the WebM muxer: " + av_text(err);
        if (auto failed = open_picture_codec()) return failed;
        if (auto failed = open_sound_codec()) return failed;
        packet_ = av_packet_alloc();
        if (!packet_) return std::string("out of memory");
        err = avio_open(&format_->pb, s.path.c_str(), AVIO_FLAG_WRITE);
        if (err < 0) return av_text(err);
        // Writing the header may replace each stream's time_base with the muxer's own, which is
        // why send rescales every packet.
        err = avformat_write_header(format_, nullptr);
        if (err < 0) return av_text(err);
        return std::nullopt;
    }

    std::optional<std::string> add_picture(std::span<const std::uint8_t> rgba) override {
        // The product is taken in size_t; 1920 by 1080 gives 8294400 bytes. sws_scale reads by
        // stride and height without knowing where the span ends, so a shorter one must be refused
        // here.
        const std::size_t expected = std::size_t{settings_.width} * settings_.height * 4;
        if (rgba.size() != expected) return std::string("a picture of the wrong size");
        // The codec may still hold a reference to the last picture's buffer; in that case the
        // frame gets a new one, so the pixels being encoded are not overwritten.
        int err = av_frame_make_writable(picture_);
        if (err < 0) return av_text(err);
        const std::uint8_t* rows[1] = {rgba.data()};
        const int strides[1] = {static_cast<int>(settings_.width * 4)};
        sws_scale(convert_, rows, strides, 0, static_cast<int>(settings_.height), picture_->data,
                  picture_->linesize);
        // The time base is one picture, so the count is the timestamp: at 30 pictures a second,
        // pts 90 is shown at 3 s.
        picture_->pts = pictures_++;
        return send(picture_codec_, picture_, picture_stream_);
    }

    // The encoder takes frames of exactly frame_size samples per channel, while callers bring any
    // amount, so the remainder waits in pending_. With a frame_size of 960 and 2 channels, whole
    // is 1920: 5000 waiting values make two frames and leave 1160.
    std::optional<std::string> add_sound(std::span<const float> samples) override {
        pending_.insert(pending_.end(), samples.begin(), samples.end());
        const std::size_t whole = static_cast<std::size_t>(sound_codec_->frame_size) * settings_.channels;
        std::size_t used = 0;
        while (pending_.size() - used >= whole) {
            if (auto failed = send_sound(pending_.data() + used, sound_codec_->frame_size)) return failed;
            used += whole;
        }
        // One erase after the loop moves the remainder to the front once, instead of once for
        // every frame sent.
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
        return std::nullopt;
    }

    std::optional<std::string> finish() override {
        // The last, shorter sound frame; the muxer marks its padding as
        // discarded, so the file ends on the last sample given.
        const int rest = static_cast<int>(pending_.size() / settings_.channels);
        // 1160 waiting values in 2 channels give a rest of 580. A frame shorter than frame_size is
        // accepted only as the last one, so it must go out just before the codec is drained.
        if (rest > 0) {
            if (auto failed = send_sound(pending_.data(), rest)) return failed;
            pending_.clear();
        }
        // The null frame tells a codec that its input is over, and send then collects what it
        // still held. Both codecs must be drained before the trailer, as no packet can follow it.
        if (auto failed = send(picture_codec_, nullptr, picture_stream_)) return failed;
        if (auto failed = send(sound_codec_, nullptr, sound_stream_)) return failed;
        int err = av_write_trailer(format_);
        if (err < 0) return av_text(err);
        // Closing writes out the bytes still buffered, so a full disk may show only now; the
        // destructor could not report it. It also sets pb to null, which keeps the destructor from
        // closing it again.
        err = avio_closep(&format_->pb);
        if (err < 0) return av_text(err);
        return std::nullopt;
    }

private:
    // The settings must be complete before avcodec_open2, and the stream copies them only
    // afterwards, because opening can add header data that the file needs.
    std::optional<std::string> open_picture_codec() {
        const AVCodec* codec = avcodec_find_encoder_by_name("libvpx-vp9");
        if (!codec) return std::string("this libavcodec has no VP9 encoder (libvpx-vp9)");
        picture_codec_ = avcodec_alloc_context3(codec);
        if (!picture_codec_) return std::string("out of memory");
        AVCodecContext& c = *picture_codec_;
        const int fps = static_cast<int>(settings_.fps);
        c.width = static_cast<int>(settings_.width);
        c.height = static_cast<int>(settings_.height);
        c.time_base = AVRational{1, fps};
        c.framerate = AVRational{fps, 1};
        c.pix_fmt = AV_PIX_FMT_YUV420P;
        // At 60 pictures a second a key frame comes after at most 120 pictures.
        c.gop_size = fps * KEY_FRAME_SECONDS;
        // libvpx treats crf as a constant quality only while the bit rate is zero; otherwise the
        // rate would act as a ceiling.
        c.bit_rate = 0;
        c.thread_count = static_cast<int>(settings_.threads);
        // These four fields only label the stream. The conversion set up below has to produce the
        // same matrix and range, or players show shifted colours.
        c.color_range = AVCOL_RANGE_MPEG;
        c.colorspace = AVCOL_SPC_BT709;
        c.color_primaries = AVCOL_PRI_BT709;
        c.color_trc = AVCOL_TRC_IEC61966_2_1;
        // WebM keeps codec headers in the container instead of in the packets, and the codec must
        // know that before it is opened.
        if (format_->oformat->flags & AVFMT_GLOBALHEADER) c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "deadline", "realtime", 0);
        av_dict_set_int(&options, "cpu-used", PICTURE_SPEED, 0);
        av_dict_set_int(&options, "crf", PICTURE_QUALITY, 0);
        av_dict_set_int(&options, "row-mt", 1, 0);
        av_dict_set_int(&options, "lag-in-frames", 0, 0);
        const int err = avcodec_open2(&c, codec, &options);
        // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed before
        // the error check, on both paths.
        av_dict_free(&options);
        if (err < 0) return "the VP9 encoder: " + av_text(err);

        picture_stream_ = avformat_new_stream(format_, nullptr);
        if (!picture_stream_) return std::string("out of memory");
        avcodec_parameters_from_context(picture_stream_->codecpar, &c);
        picture_stream_->time_base = c.time_base;
        picture_stream_->avg_frame_rate = c.framerate;

        picture_ = av_frame_alloc();
        if (!picture_) return std::string("out of memory");
        picture_->format = c.pix_fmt;
        picture_->width = c.width;
        picture_->height = c.height;
        if (av_frame_get_buffer(picture_, 0) < 0) return std::string("out of memory");

        convert_ = sws_getContext(c.width, c.height, AV_PIX_FMT_RGBA, c.width, c.height, AV_PIX_FMT_YUV420P,
                                  SWS_POINT, nullptr, nullptr, nullptr);
        if (!convert_) return std::string("no RGBA to yuv420p conversion");
        // Full-range sRGB in, BT.709 limited range out, as the stream says.
        sws_setColorspaceDetails(convert_, sws_getCoefficients(SWS_CS_ITU709), 1,
                                 sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
        return std::nullopt;
    }

    std::optional<std::string> open_sound_codec() {
        const AVCodec* codec = avcodec_find_encoder_by_name("libopus");
        if (!codec) return std::string("this libavcodec has no Opus encoder (libopus)");
        sound_codec_ = avcodec_alloc_context3(codec);
        if (!sound_codec_) return std::string("out of memory");
        AVCodecContext& c = *sound_codec_;
        c.sample_rate = static_cast<int>(settings_.sample_rate);
        av_channel_layout_default(&c.ch_layout, static_cast<int>(settings_.channels));
        c.sample_fmt = AV_SAMPLE_FMT_FLT;
        c.bit_rate = SOUND_BITS_PER_SECOND;
        c.time_base = AVRational{1, c.sample_rate};
        if (format_->oformat->flags & AVFMT_GLOBALHEADER) c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        const int err = avcodec_open2(&c, codec, nullptr);
        if (err < 0) return "the Opus encoder: " + av_text(err);
        // avcodec_open2 fills in frame_size. With zero, the loop in add_sound would take nothing
        // from pending_ each time round and never end.
        if (c.frame_size <= 0) return std::string("the Opus encoder names no frame size");

        sound_stream_ = avformat_new_stream(format_, nullptr);
        if (!sound_stream_) return std::string("out of memory");
        avcodec_parameters_from_context(sound_stream_->codecpar, &c);
        sound_stream_->time_base = c.time_base;

        sound_ = av_frame_alloc();
        if (!sound_) return std::string("out of memory");
        sound_->format = c.sample_fmt;
        sound_->sample_rate = c.sample_rate;
        sound_->nb_samples = c.frame_size;
        av_channel_layout_copy(&sound_->ch_layout, &c.ch_layout);
        if (av_frame_get_buffer(sound_, 0) < 0) return std::string("out of memory");
        return std::nullopt;
    }

    std::optional<std::string> send_sound(const float* samples, int frames) {
        int err = av_frame_make_writable(sound_);
        if (err < 0) return av_text(err);
        // This is set after av_frame_make_writable, which sizes a new buffer by the current
        // nb_samples. The count must not exceed frame_size, the room allocated in
        // open_sound_codec.
        sound_->nb_samples = frames;
        std::copy_n(samples, static_cast<std::size_t>(frames) * settings_.channels,
                    reinterpret_cast<float*>(sound_->data[0]));
        // The time base is one sample, so a frame's timestamp is the number of samples per channel
        // sent before it: the third frame of 960 starts at 1920.
        sound_->pts = sound_samples_;
        sound_samples_ += frames;
        return send(sound_codec_, sound_, sound_stream_);
    }

    // One frame (or the end, with null) into the codec, and every packet it
    // has ready into the file.
    std::optional<std::string> send(AVCodecContext* codec, const AVFrame* frame, AVStream* stream) {
        int err = avcodec_send_frame(codec, frame);
        if (err < 0) return av_text(err);
        for (;;) {
            err = avcodec_receive_packet(codec, packet_);
            // Both codes are normal ends: the codec wants more input, or it is fully drained.
            // Reading until then also leaves it ready to accept the next frame.
            if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return std::nullopt;
            if (err < 0) return av_text(err);
            // Packets come out in the codec's time base. Picture 1 at 60 a second is 1/60 s, which
            // becomes 17 in a stream that counts milliseconds.
            av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
            packet_->stream_index = stream->index;
            // The muxer takes over the packet's data and leaves packet_ blank, ready for reuse. It
            // also holds packets back to order the two streams by time, so sound may arrive ahead
            // of its pictures.
            err = av_interleaved_write_frame(format_, packet_);
            if (err < 0) return av_text(err);
        }
    }

    video::EncoderSettings settings_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* picture_codec_ = nullptr;
    AVCodecContext* sound_codec_ = nullptr;
    AVStream* picture_stream_ = nullptr;
    AVStream* sound_stream_ = nullptr;
    SwsContext* convert_ = nullptr;
    AVFrame* picture_ = nullptr;
    AVFrame* sound_ = nullptr;
    AVPacket* packet_ = nullptr;
    std::vector<float> pending_;  // samples waiting for a whole Opus frame
    std::int64_t pictures_ = 0;
    std::int64_t sound_samples_ = 0;
};

}  // namespace

// C linkage keeps the name unmangled, so that dlsym can find it. On success the caller owns the
// encoder; on failure it gets null and the reason in error.
extern "C" __attribute__((visibility("default"))) video::Encoder* ossuvane_make_video_encoder(
    int abi, const video::EncoderSettings& settings, std::string& error) {
    // This comes before the settings are read, since another build may lay them out differently.
    if (abi != video::ENCODER_ABI) {
        error = "the video encoder module belongs to another build of the game";
        return nullptr;
    }
    // Our own messages say what failed; libav's log would add lines of its own.
    av_log_set_level(AV_LOG_QUIET);
    auto encoder = std::make_unique<LibavEncoder>();
    if (auto failed = encoder->open(settings)) {
        error = std::move(*failed);
        return nullptr;
    }
    return encoder.release();
}

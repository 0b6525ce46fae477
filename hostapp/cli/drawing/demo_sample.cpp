// The sample movie in the order of FFmpeg's muxing example: streams and encoders, header,
// interleaved packets, flush, trailer.
#include "hostapp/cli/drawing/demo_sample.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <fmt/format.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "hostapp/cli/drawing/bitmap_font.h"

namespace halvorn::cli {
namespace {

// The file is closed before the context that holds its handle is freed. pb is still null when a
// step before avio_open failed, and then there is nothing to close.
struct OutputCloser {
    void operator()(AVFormatContext* context) const
    {
        if (context->pb != nullptr) avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
// libav's free functions take the address of a pointer and null it. Here that is the parameter, a
// copy, which is enough because unique_ptr drops its own pointer.
struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScalerFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

std::string avText(int status)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(status, text, sizeof text);
    return text;
}

// A failed step: its name and libav's words.
struct Failure {
    std::string message;
};
// libav reports failure as a negative number. Zero and positive results pass, which matters for
// avformat_write_header, whose success values include a positive one.
void check(int status, const char* step)
{
    if (status < 0) throw Failure{fmt::format("{}: {}", step, avText(status))};
}
// The counterpart of check for calls that report failure by a null pointer. It hands the pointer
// back, so a new object can go straight into its owner in one expression.
template <typename T>
T* require(T* p, const char* step)
{
    if (p == nullptr) throw Failure{fmt::format("{}: out of memory or not available", step)};
    return p;
}

// The picture of frame n: a hue that drifts with n, the index in digits, a bar that grows.
void drawFrame(std::vector<std::uint8_t>& bgra, const SampleOptions& o, int n)
{
    const PixelTarget target{bgra.data(), static_cast<std::ptrdiff_t>(o.width) * 4, o.width, o.height};
    // One full turn over the whole movie. The division relies on frames being above zero, which
    // holds because the loop in writeMovie calls this only for n < frames.
    const double phase = 2 * std::numbers::pi * n / o.frames;
    // The sine keeps each channel between 30 and 150, so the cast to a byte cannot overflow and
    // white text stays readable.
    const auto channel = [&](double offset) { return static_cast<std::uint8_t>(90 + 60 * std::sin(phase + offset)); };
    fillRect(target, 0, 0, o.width, o.height, Colour{channel(0), channel(2.1), channel(4.2)});
    const std::string digits = fmt::format("{}", n);
    // Leaves room for four characters across and two lines down. At 320x240 that is min(320 / 24,
    // 240 / 16) = min(13, 15) = 13; very small pictures fall back to 1.
    const int scale = std::max(1, std::min(o.width / (kCellWidth * 4), o.height / (kCellHeight * 2)));
    const int x = (o.width - textWidth(digits, scale)) / 2;
    const int y = (o.height - kGlyphHeight * scale) / 2;
    // textWidth already counts a blank column after the last digit, so adding one scale unit on
    // the left gives an equal border on both sides.
    fillRect(target, x - scale, y - scale, textWidth(digits, scale) + scale, (kGlyphHeight + 2) * scale, Colour{20, 20, 20});
    drawText(target, x, y, digits, scale, Colour{255, 255, 255});
    drawText(target, 4, 4, "HALVORN DEMO", 1, Colour{255, 255, 255});
    const int barHeight = std::max(2, o.height / 24);
    // Multiplying before dividing keeps the integer steps fine: with 320 pixels and 75 frames the
    // bar is 4 pixels wide at frame 0 and the full 320 at frame 74.
    fillRect(target, 0, o.height - barHeight, o.width * (n + 1) / o.frames, barHeight, Colour{0, 200, 255});
}

// Sends one frame and writes out whatever packets are ready, which may be none. A null frame tells
// the encoder that no more input comes, so the loop then drains it until AVERROR_EOF; in normal
// running it ends at EAGAIN, when the encoder wants another frame.
void encode(AVCodecContext* codec, const AVFrame* frame, AVStream* stream, AVFormatContext* output, AVPacket* packet)
{
    check(avcodec_send_frame(codec, frame), "avcodec_send_frame");
    for (;;) {
        const int status = avcodec_receive_packet(codec, packet);
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return;
        check(status, "avcodec_receive_packet");
        // The encoder counts in its own time base, but the muxer may have chosen another for the
        // stream when the header was written.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // The call takes over the packet's data and leaves the packet blank, so the same packet
        // can be used for the next round.
        check(av_interleaved_write_frame(output, packet), "av_interleaved_write_frame");
    }
}

CodecPtr openVideoEncoder(const SampleOptions& o)
{
    const AVCodec* encoder = require(avcodec_find_encoder(AV_CODEC_ID_MJPEG), "the MJPEG encoder");
    CodecPtr codec(require(avcodec_alloc_context3(encoder), "avcodec_alloc_context3"));
    codec->width = o.width;
    codec->height = o.height;
    codec->time_base = AVRational{1, o.fps};
    codec->framerate = AVRational{o.fps, 1};
    codec->pix_fmt = AV_PIX_FMT_YUVJ420P;
    // Asks for a constant quantiser instead of a bit rate; FF_QP2LAMBDA turns the quantiser 3 into
    // the units global_quality is given in.
    codec->flags |= AV_CODEC_FLAG_QSCALE;
    codec->global_quality = FF_QP2LAMBDA * 3;
    check(avcodec_open2(codec.get(), encoder, nullptr), "opening the MJPEG encoder");
    return codec;
}

CodecPtr openAudioEncoder(const SampleOptions& o)
{
    const AVCodec* encoder = require(avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE), "the PCM encoder");
    CodecPtr codec(require(avcodec_alloc_context3(encoder), "avcodec_alloc_context3"));
    codec->sample_fmt = AV_SAMPLE_FMT_S16;
    codec->sample_rate = o.sampleRate;
    av_channel_layout_default(&codec->ch_layout, 2);
    // One tick is one sample, so the running sample count serves as the timestamp.
    codec->time_base = AVRational{1, o.sampleRate};
    check(avcodec_open2(codec.get(), encoder, nullptr), "opening the PCM encoder");
    return codec;
}

void writeMovie(const std::string& path, const SampleOptions& o)
{
    // The scaler's note that the encoder's full-range YUV format is deprecated is no news to a person.
    av_log_set_level(AV_LOG_ERROR);
    AVFormatContext* raw = nullptr;
    check(avformat_alloc_output_context2(&raw, nullptr, "avi", path.c_str()), "avformat_alloc_output_context2");
    std::unique_ptr<AVFormatContext, OutputCloser> output(raw);

    CodecPtr video = openVideoEncoder(o);
    CodecPtr audio = openAudioEncoder(o);
    AVStream* videoStream = require(avformat_new_stream(output.get(), nullptr), "avformat_new_stream");
    AVStream* audioStream = require(avformat_new_stream(output.get(), nullptr), "avformat_new_stream");
    // Copied only after the encoders are open, because opening may fill in parameters that the
    // header needs.
    check(avcodec_parameters_from_context(videoStream->codecpar, video.get()), "avcodec_parameters_from_context");
    check(avcodec_parameters_from_context(audioStream->codecpar, audio.get()), "avcodec_parameters_from_context");
    // Only a wish: avformat_write_header may replace it, so encode reads the stream's value anew
    // for each packet.
    videoStream->time_base = video->time_base;
    audioStream->time_base = audio->time_base;
    // The formatted text is a temporary that lives until check returns, so passing its c_str() is
    // valid.
    check(avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE), fmt::format("creating {}", path).c_str());
    check(avformat_write_header(output.get(), nullptr), "avformat_write_header");

    FramePtr picture(require(av_frame_alloc(), "av_frame_alloc"));
    picture->format = video->pix_fmt;
    picture->width = o.width;
    picture->height = o.height;
    // The buffer's size follows from format, width and height, so those must be set first.
    check(av_frame_get_buffer(picture.get(), 0), "av_frame_get_buffer");
    std::unique_ptr<SwsContext, ScalerFree> scaler(require(
        sws_getContext(o.width, o.height, AV_PIX_FMT_BGRA, o.width, o.height, video->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr),
        "sws_getContext"));

    constexpr int kAudioChunk = 1024;
    FramePtr sound(require(av_frame_alloc(), "av_frame_alloc"));
    sound->format = audio->sample_fmt;
    sound->sample_rate = o.sampleRate;
    sound->nb_samples = kAudioChunk;
    check(av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout), "av_channel_layout_copy");
    // Allocates room for kAudioChunk samples per channel. The loop below may lower nb_samples but
    // does not raise it above that.
    check(av_frame_get_buffer(sound.get(), 0), "av_frame_get_buffer");

    std::unique_ptr<AVPacket, PacketFree> packet(require(av_packet_alloc(), "av_packet_alloc"));
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(o.width) * o.height * 4);
    // With the defaults 75 * 48000 / 25 = 144000 samples, exactly the three seconds the video
    // lasts.
    const std::int64_t totalSamples = static_cast<std::int64_t>(o.frames) * o.sampleRate / o.fps;
    std::int64_t samples = 0;
    for (int n = 0; n < o.frames; ++n) {
        drawFrame(bgra, o, n);
        // The encoder may still hold a reference to the last picture; this gives the frame a
        // buffer of its own before it is overwritten.
        check(av_frame_make_writable(picture.get()), "av_frame_make_writable");
        const std::uint8_t* source[] = {bgra.data()};
        const int stride[] = {o.width * 4};
        sws_scale(scaler.get(), source, stride, 0, o.height, picture->data, picture->linesize);
        picture->pts = n;
        encode(video.get(), picture.get(), videoStream, output.get(), packet.get());
        // The audio up to the end of this frame, so the muxer interleaves them closely.
        const std::int64_t until = static_cast<std::int64_t>(n + 1) * o.sampleRate / o.fps;
        // Chunks are cut by what is left of the movie, not by until, so the sound may run slightly
        // ahead: frame 0 needs 1920 samples and gets two chunks, 2048. For the last frame until
        // equals totalSamples, so the final chunk is the remaining 640 and the sound ends exactly
        // there.
        while (samples < until) {
            check(av_frame_make_writable(sound.get()), "av_frame_make_writable");
            const int count = static_cast<int>(std::min<std::int64_t>(kAudioChunk, totalSamples - samples));
            sound->nb_samples = count;
            auto* out = reinterpret_cast<std::int16_t*>(sound->data[0]);
            for (int i = 0; i < count; ++i) {
                const double t = static_cast<double>(samples + i) / o.sampleRate;
                // Each tone fades and strikes again (left every second, right every half second),
                // so the waveform on the contact sheet has a shape to see.
                const double left = 1.0 - 0.8 * (t - std::floor(t));
                // Both envelopes fall from 1.0 towards 0.2. At t = 0.75 left is 1 - 0.8 * 0.75 =
                // 0.4, while right, already in its second strike, is 1 - 0.8 * 0.5 = 0.6.
                const double right = 1.0 - 0.8 * (2 * t - std::floor(2 * t));
                // Left and right samples alternate in one buffer. The peaks of 20000 and 16000
                // stay inside the 16-bit range.
                out[2 * i] = static_cast<std::int16_t>(std::lround(20000 * left * std::sin(2 * std::numbers::pi * 440 * t)));
                out[2 * i + 1] = static_cast<std::int16_t>(std::lround(16000 * right * std::sin(2 * std::numbers::pi * 660 * t)));
            }
            sound->pts = samples;
            encode(audio.get(), sound.get(), audioStream, output.get(), packet.get());
            samples += count;
        }
    }
    // Both encoders are drained before the trailer, since no packet may follow it.
    encode(video.get(), nullptr, videoStream, output.get(), packet.get());
    encode(audio.get(), nullptr, audioStream, output.get(), packet.get());
    // Needs the file still open; OutputCloser closes it when this function returns.
    check(av_write_trailer(output.get()), "av_write_trailer");
}

}  // namespace

// Turns the Failure thrown by any step into the returned text. By then the owners in writeMovie
// have released the encoders, frames and output.
std::string writeSampleMovie(const std::string& path, const SampleOptions& options)
{
    try {
        writeMovie(path, options);
        return "";
    } catch (const Failure& failure) {
        return failure.message;
    }
}

}  // namespace halvorn::cli

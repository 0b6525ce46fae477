/*
 * Decodes a media file with FFmpeg and hands out its pictures as BGR24 by frame slot and its sound
 * as interleaved floats. A demuxer and decoder pair yields one frame at a time; the picture reader
 * and the audio reader each own such a pair and convert its current frame before asking for the
 * next. Both keep what they decoded too early: one pending picture, or the samples beyond the
 * requested count. Failures are kept as text, so the error has to be checked after construction,
 * before the decoder is looked at.
 */
#include "hostapp/cli/ffmpeg_decode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

namespace halvorn::cli {

// The FFmpeg free functions take the address of a pointer and set it to null; here that is the
// local parameter, since unique_ptr has already given the pointer up.
void DecodedStream::Closer::operator()(AVFormatContext* p) const { avformat_close_input(&p); }
void DecodedStream::Closer::operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
void DecodedStream::Closer::operator()(AVFrame* p) const { av_frame_free(&p); }
void DecodedStream::Closer::operator()(AVPacket* p) const { av_packet_free(&p); }

DecodedStream::DecodedStream(const std::string& path, Kind kind) : frame_(av_frame_alloc()), packet_(av_packet_alloc())
{
    AVFormatContext* format = nullptr;
    // On failure avformat_open_input frees the context itself, so format_ takes ownership only
    // after it has succeeded.
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        error_ = "cannot open the file";
        return;
    }
    format_.reset(format);
    if (avformat_find_stream_info(format, nullptr) < 0) {
        error_ = "no streams found";
        return;
    }
    const AVMediaType type = kind == Kind::video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
    const AVCodec* decoder = nullptr;
    // The two -1 arguments leave the choice of stream to FFmpeg, with no wanted index and no
    // related stream. The call also returns the decoder for the stream it picks.
    stream_ = av_find_best_stream(format, type, -1, -1, &decoder, 0);
    if (stream_ < 0 || decoder == nullptr) {
        error_ = kind == Kind::video ? "no video it can decode" : "no audio it can decode";
        return;
    }
    codec_.reset(avcodec_alloc_context3(decoder));
    // The frame and packet were allocated in the initializer list; their null checks wait until
    // here, where an error can be recorded.
    if (!codec_ || !frame_ || !packet_ || avcodec_parameters_to_context(codec_.get(), format->streams[stream_]->codecpar) < 0) {
        error_ = "out of memory";
        return;
    }
    // Thread count and packet time base are decoder settings that have to be in place before
    // avcodec_open2.
    codec_->thread_count = 1;
    codec_->pkt_timebase = format->streams[stream_]->time_base;
    if (avcodec_open2(codec_.get(), decoder, nullptr) < 0) error_ = "cannot open the decoder";
}

DecodedStream::~DecodedStream() = default;

bool DecodedStream::next()
{
    // After a failed open codec_ may be null, so nothing below may run.
    if (!error_.empty()) return false;
    for (;;) {
        // One packet can yield several frames or none, so the decoder is asked for output before
        // it is fed. EAGAIN means it needs another packet; at the end of a drained stream it
        // answers with another code and the loop stops.
        const int received = avcodec_receive_frame(codec_.get(), frame_.get());
        if (received == 0) return true;
        if (received != AVERROR(EAGAIN) || drained_) return false;
        for (;;) {
            const int read = av_read_frame(format_.get(), packet_.get());
            if (read < 0) {
                // A null packet starts draining: the decoder then gives out the frames it still
                // holds back for reordering. Without it the last pictures of a stream with
                // B-frames would be lost.
                avcodec_send_packet(codec_.get(), nullptr);
                drained_ = true;
                break;
            }
            const bool ours = packet_->stream_index == stream_;
            // A packet the decoder refuses is skipped, as the ffmpeg command skips it.
            const bool sent = ours && avcodec_send_packet(codec_.get(), packet_.get()) == 0;
            // Releases the packet's data whether it was sent, refused or belonged to another
            // stream; the decoder keeps its own reference to what it accepted.
            av_packet_unref(packet_.get());
            if (sent) break;
        }
    }
}

namespace {

// Picks the libswscale coefficients for the matrix a frame is tagged with. Untagged and unlisted
// spaces get the library's default, which is ITU-R BT.601.
int swsMatrix(AVColorSpace space)
{
    switch (space) {
    case AVCOL_SPC_BT709: return SWS_CS_ITU709;
    case AVCOL_SPC_FCC: return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
    default: return SWS_CS_DEFAULT;
    }
}

// The YUVJ formats mean full range by themselves, whatever color_range says; other formats rely on
// the tag, and an unspecified range counts as limited.
bool fullRange(const AVFrame& frame)
{
    switch (frame.format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P: return true;
    default: return frame.color_range == AVCOL_RANGE_JPEG;
    }
}

}  // namespace

ReferencePictures::ReferencePictures(std::string path) : path_(std::move(path)) { restart(); }

ReferencePictures::~ReferencePictures() { sws_freeContext(scaler_); }

// Reopens the file and forgets the decoding position. Size, pitch and scaler stay, so pictures
// after a restart must still match the size of the very first one. The pending picture is only
// marked invalid; its buffer is used again.
void ReferencePictures::restart()
{
    stream_ = std::make_unique<DecodedStream>(path_, DecodedStream::Kind::video);
    error_ = stream_->error();
    current_ = Picture{};
    pendingValid_ = false;
    decoded_ = 0;
    lastSlot_ = -1;
}

bool ReferencePictures::decodeNext(Picture* into)
{
    if (!stream_->next()) return false;
    const AVFrame& frame = stream_->frame();
    // The first picture decoded fixes the output size. For a width of 100 the row is rounded up to
    // 112 pixels, or 336 bytes, and then to a multiple of 64, which gives a pitch of 384.
    if (width_ == 0) {
        width_ = frame.width;
        height_ = frame.height;
        // Room for whole blocks of 16 pixels: libswscale drops a row's last block otherwise.
        pitch_ = (3 * ((width_ + 15) & ~15) + 63) & ~63;
    }
    if (frame.width != width_ || frame.height != height_) {
        error_ = "the pictures change size";
        return false;
    }
    // Returns the same scaler while size and pixel format stay the same, and otherwise frees it
    // and makes a new one, so the old pointer must not be used afterwards.
    scaler_ = sws_getCachedContext(scaler_, frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), width_, height_,
                                   AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (scaler_ == nullptr) {
        error_ = "no conversion to BGR24";
        return false;
    }
    // Matrix and range can change from frame to frame, so they are set for each one. Only the
    // source side is replaced; the destination table, its range and the brightness, contrast and
    // saturation go back as they were read.
    int* table = nullptr;
    int* inverse = nullptr;
    int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(scaler_, &inverse, &srcRange, &table, &dstRange, &brightness, &contrast, &saturation) >= 0)
        sws_setColorspaceDetails(scaler_, sws_getCoefficients(swsMatrix(frame.colorspace)), fullRange(frame) ? 1 : 0, table, dstRange,
                                 brightness, contrast, saturation);
    into->pixels.resize(static_cast<std::size_t>(pitch_) * static_cast<std::size_t>(height_) + 64);
    std::uint8_t* planes[4] = {into->pixels.data(), nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(pitch_), 0, 0, 0};
    sws_scale(scaler_, frame.data, frame.linesize, 0, frame.height, planes, strides);

    const std::int64_t stamp = frame.best_effort_timestamp;
    const std::int64_t delay = stream_->codec().has_b_frames;
    // Slots strictly increase from 0: with a delay of 1, stamps 1, 2, 3 become slots 0, 1, 2. A
    // stamp that repeats or runs backwards moves to the next free slot, so with no delay a second
    // stamp 5 becomes slot 6.
    into->slot = stamp == AV_NOPTS_VALUE ? lastSlot_ + 1 : std::max(stamp - delay, lastSlot_ + 1);
    lastSlot_ = into->slot;
    into->number = decoded_++;
    return true;
}

// The returned pointer holds until the next call, which may swap the buffers and decode over this
// one.
const std::uint8_t* ReferencePictures::pictureAt(std::int64_t n)
{
    if (!error_.empty()) return nullptr;
    // The decoder only runs forward, so an earlier slot costs a decode from the start of the file.
    if (current_.slot > n) restart();
    if (!error_.empty()) return nullptr;
    // With pictures at slots 0, 2 and 5, a request for 3 takes 0, then 2, and leaves 5 pending, so
    // it returns the picture of slot 2. Slot 4 gives the same picture without decoding, and slot 5
    // swaps the pending one in. When the stream ends, the last picture stays current.
    for (;;) {
        if (!pendingValid_) {
            pendingValid_ = decodeNext(&pending_);
            if (!pendingValid_) break;
        }
        // A later picture waits for its slot; slots before the first picture show the first.
        if (pending_.slot > n && current_.slot >= 0) break;
        std::swap(current_, pending_);
        pendingValid_ = false;
    }
    return current_.slot >= 0 ? current_.pixels.data() : nullptr;
}

namespace {
// An unspecified layout carries only a channel count; the default layout for that count takes its
// place, such as stereo for 2, so that the resampler knows which channel is which.
void copyLayout(AVChannelLayout& to, const AVChannelLayout& from)
{
    if (from.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&to, from.nb_channels);
    else
        av_channel_layout_copy(&to, &from);
}
}  // namespace

ReferenceAudio::ReferenceAudio(const std::string& path)
    : stream_(std::make_unique<DecodedStream>(path, DecodedStream::Kind::audio)), error_(stream_->error())
{
    if (!error_.empty()) return;
    const AVCodecContext& codec = stream_->codec();
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec.codec_id);
    // The test goes by the prefix of the codec name, so pcm_s16le counts, and so does pcm_alaw.
    pcm_ = descriptor != nullptr && std::strncmp(descriptor->name, "pcm_", 4) == 0;
    channels_ = codec.ch_layout.nb_channels;
    if (codec.ch_layout.order == AV_CHANNEL_ORDER_NATIVE) outMask_ = codec.ch_layout.u.mask;
    outRate_ = codec.sample_rate;
}

// Makes sure resampler_ fits this frame, and has to run before each conversion. The output side
// comes from the values saved at opening, so the caller gets the same channel count and rate
// throughout.
bool ReferenceAudio::resamplerFor(const AVFrame& frame)
{
    if (resampler_ != nullptr && frame.ch_layout.nb_channels == inChannels_ && frame.sample_rate == inRate_ &&
        frame.format == inFormat_)
        return true;
    // As the ffmpeg command: the output keeps the stream's layout and rate, and a frame that has
    // another (a false header in a fragment) is mixed and resampled into it by a new resampler.
    swr_free(&resampler_);
    AVChannelLayout in{}, out{};
    copyLayout(in, frame.ch_layout);
    if (outMask_ == 0 || av_channel_layout_from_mask(&out, outMask_) < 0) av_channel_layout_default(&out, channels_);
    const bool made = swr_alloc_set_opts2(&resampler_, &out, pcm_ ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16, outRate_, &in,
                                          static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr) >= 0 &&
                      swr_init(resampler_) >= 0;
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    inChannels_ = frame.ch_layout.nb_channels;
    inRate_ = frame.sample_rate;
    inFormat_ = frame.format;
    // A half-made resampler is freed and left null, so it can't be taken for a usable one on the
    // next call.
    if (!made) swr_free(&resampler_);
    return made;
}

ReferenceAudio::~ReferenceAudio() { swr_free(&resampler_); }

// The decoder is only looked at when the stream opened, because codec() dereferences a pointer
// that may be null after a failure.
std::string ReferenceAudio::codecName() const { return stream_->error().empty() ? avcodec_get_name(stream_->codec().codec_id) : ""; }

std::vector<float> ReferenceAudio::read(std::int64_t count)
{
    // The count is in sample frames, the buffer in single values: 1000 stereo frames want 2000
    // values. If a decoded frame brings 2304, the other 304 stay in pending_ for the next call.
    const auto wanted = static_cast<std::size_t>(count) * static_cast<std::size_t>(channels_);
    while (error_.empty() && !ended_ && pending_.size() < wanted) {
        if (!stream_->next()) {
            ended_ = true;
            break;
        }
        const AVFrame& frame = stream_->frame();
        if (!resamplerFor(frame)) {
            error_ = "no conversion of the samples";
            break;
        }
        // An upper bound on the output frames, including samples the resampler still holds. The
        // buffer allows 4 bytes per value, enough for a float and more than the 2 bytes of a
        // 16-bit sample.
        const int room = swr_get_out_samples(resampler_, frame.nb_samples);
        std::vector<std::uint8_t> out(static_cast<std::size_t>(std::max(room, 0)) * static_cast<std::size_t>(channels_) * 4);
        std::uint8_t* planes[1] = {out.data()};
        const int converted = swr_convert(resampler_, planes, room, const_cast<const std::uint8_t**>(frame.extended_data), frame.nb_samples);
        if (converted < 0) {
            error_ = "the samples could not be converted";
            break;
        }
        const auto values = static_cast<std::size_t>(converted) * static_cast<std::size_t>(channels_);
        for (std::size_t i = 0; i < values; ++i) {
            if (pcm_) {
                float v;
                std::memcpy(&v, out.data() + 4 * i, 4);
                pending_.push_back(v);
            } else {
                std::int16_t v;
                std::memcpy(&v, out.data() + 2 * i, 2);
                // Scales by 1/32768, which a float holds exactly: -32768 becomes -1.0 and 16384
                // becomes 0.5.
                pending_.push_back(static_cast<float>(v) * 0x1p-15f);
            }
        }
    }
    const std::size_t taken = std::min(wanted, pending_.size());
    std::vector<float> run(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(taken));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(taken));
    return run;
}

}  // namespace halvorn::cli

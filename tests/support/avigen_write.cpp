// writeClip: encodes the known pictures and audio signal and muxes them into an AVI file.
//
// One Writer per clip: open the muxer, add a video and/or an audio encoder, write the header, then
// feed whichever stream is behind in time (so the muxer interleaves without buffering a whole
// stream), flush the encoders, write the trailer. Dropped frames are never sent to the encoder: the
// dts gap they leave makes the AVI muxer write zero-length chunks; dropped frames after the last
// coded one are written as empty packets.
#include "tests/support/avigen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace avigen {
namespace {

// Generates the clip by driving the FFmpeg encoders and muxer, with errors travelling as
// exceptions until writeClip turns them into a returned string. check and require convert library
// failures into Failure, and the smart pointers release whatever was already set up. Writer's
// constructor builds both streams and the header, and run then alternates between videoStep and
// audioStep, each of which sends one frame and drains the resulting packets. For packed MPEG-4 the
// video packets detour through Mpeg4Packer, which calls back into Writer. Header patches and
// rechunking follow only after the Writer has closed the file.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string avError(int err) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, text, sizeof text);
    return text;
}

// FFmpeg calls report errors as negative values, so zero and positive results both pass.
void check(int ret, const char* step) {
    if (ret < 0) throw Failure(std::string(step) + ": " + avError(ret));
}

// Returns the pointer it tested, so an allocation can be checked inside the expression that hands
// it to its owner.
template <typename T>
T* require(T* p, const char* step) {
    if (p == nullptr) throw Failure(std::string(step) + " failed");
    return p;
}

// The FFmpeg free functions take the address of a pointer and null it; here that is the deleter's
// own copy.
struct CodecDeleter {
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct FrameDeleter {
    void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsDeleter {
    void operator()(SwsContext* p) const { sws_freeContext(p); }
};
// Freeing the format context does not close its file, so that comes first. After a complete run pb
// is already null, and the close only happens when an exception cut the work short.
struct OutputDeleter {
    void operator()(AVFormatContext* p) const {
        if (p->pb != nullptr) avio_closep(&p->pb);
        avformat_free_context(p);
    }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwsPtr = std::unique_ptr<SwsContext, SwsDeleter>;
using OutputPtr = std::unique_ptr<AVFormatContext, OutputDeleter>;

PacketPtr newPacket() { return PacketPtr(require(av_packet_alloc(), "av_packet_alloc")); }

// ---- MPEG-4 video packed bitstreams (DivX style) ----------------------------------------------

constexpr std::uint8_t kVopStart[4] = {0, 0, 1, 0xB6};
// User data that tells decoders the B-frames are packed.
constexpr char kDivxUserData[] = "DivX503b1393p";

// Returns null when there is no start code or when no byte follows it, so a caller may read vop[4]
// from a non-null result.
const std::uint8_t* findVop(const AVPacket& pkt) {
    const std::uint8_t* begin = pkt.data;
    const std::uint8_t* end = begin + pkt.size;
    const std::uint8_t* p = std::search(begin, end, std::begin(kVopStart), std::end(kVopStart));
    return p + 4 < end ? p : nullptr;
}

// vop_coding_type: 0 I, 1 P, 2 B, 3 S.
int vopType(const AVPacket& pkt) {
    const std::uint8_t* vop = findVop(pkt);
    if (vop == nullptr) throw Failure("mpeg4 packet without a VOP");
    // The type sits in the top two bits of the byte after the start code: 0x96 is 10010110 in
    // binary and gives 2, a B-frame.
    return vop[4] >> 6;
}

class BitWriter {
public:
    // Appends the low bits of value, most significant first: put(1, 2) adds 0 and then 1.
    void put(unsigned value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            current_ = static_cast<std::uint8_t>((current_ << 1) | ((value >> i) & 1u));
            if (++used_ == 8) flushByte();
        }
    }
    // MPEG-4 stuffing up to the next byte: a zero bit, then ones.
    std::vector<std::uint8_t> finish() {
        // The zero bit is added even on a byte boundary, so an aligned stream gains a whole 0x7F
        // byte.
        put(0, 1);
        while (used_ != 0) put(1, 1);
        return bytes_;
    }

private:
    void flushByte() {
        bytes_.push_back(current_);
        current_ = 0;
        used_ = 0;
    }
    std::vector<std::uint8_t> bytes_;
    std::uint8_t current_ = 0;
    int used_ = 0;
};

// A not-coded P-VOP, the placeholder a packed stream puts in the slot of a glued reference frame.
std::vector<std::uint8_t> notCodedVop(AVRational timeBase, std::int64_t pts) {
    const int resolution = timeBase.den;
    // The field is just wide enough for the largest increment, resolution - 1. With a time base of
    // 1/25 that is 24, so av_log2 gives 4 and the width is 5 bits.
    const int incrementBits = resolution > 1 ? av_log2(static_cast<unsigned>(resolution - 1)) + 1 : 1;
    const auto increment = static_cast<unsigned>((pts * timeBase.num) % resolution);
    BitWriter w;
    w.put(1, 2);  // vop_coding_type P
    w.put(0, 1);  // modulo_time_base
    w.put(1, 1);  // marker
    w.put(increment, incrementBits);
    w.put(1, 1);  // marker
    w.put(0, 1);  // vop_coded
    std::vector<std::uint8_t> out(kVopStart, kVopStart + 4);
    // At 1/25 and pts 3 the fields are 01, 0, 1, 00011, 1 and 0. Those 11 bits plus stuffing make
    // the bytes 51 CF in hex.
    const std::vector<std::uint8_t> tail = w.finish();
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// Regroups an unpacked stream in decode order (I P B B P B B ...) into I | P+B | B | N-VOP | P+B |
// B | N-VOP ...: one chunk per frame, each reference frame glued to the B-frame after it.
class Mpeg4Packer {
public:
    using Sink = void (*)(void* context, const std::vector<std::uint8_t>& data, bool key);
    // The sink is a plain function pointer, so its state arrives through context, which must
    // outlive the packer.
    Mpeg4Packer(AVRational timeBase, Sink sink, void* context) : timeBase_(timeBase), sink_(sink), context_(context) {}

    void add(const AVPacket& pkt) {
        std::vector<std::uint8_t> data(pkt.data, pkt.data + pkt.size);
        const bool key = (pkt.flags & AV_PKT_FLAG_KEY) != 0;
        if (key) insertUserData(data);
        if (vopType(pkt) == 2) {
            if (held_) {
                held_->data.insert(held_->data.end(), data.begin(), data.end());
                emit(*held_);
                held_.reset();
                inBRun_ = true;
            } else {
                sink_(context_, data, false);
            }
            return;
        }
        // Must run before lastRefPts_ changes, because a placeholder carries the time of the
        // previous reference, not of the one arriving now.
        endGroup();
        held_ = Held{std::move(data), key};
        lastRefPts_ = pkt.pts;
    }
    // Releases the last held reference or placeholder; call it once the encoder is fully drained,
    // or the stream ends a chunk short.
    void finish() { endGroup(); }

private:
    struct Held {
        std::vector<std::uint8_t> data;
        bool key;
    };
    void emit(const Held& h) { sink_(context_, h.data, h.key); }
    // A reference still held here had no B-frame after it and goes out alone. Otherwise, if one
    // was glued to a B-frame, the run is a chunk short and the placeholder makes up the count.
    void endGroup() {
        if (held_) {
            emit(*held_);
            held_.reset();
        } else if (inBRun_) {
            sink_(context_, notCodedVop(timeBase_, lastRefPts_), false);
        }
        inBRun_ = false;
    }
    // Inserts the user data directly before the picture's start code, after any headers at the
    // front of the packet.
    static void insertUserData(std::vector<std::uint8_t>& data) {
        auto vop = std::search(data.begin(), data.end(), kVopStart, kVopStart + 4);
        std::vector<std::uint8_t> user = {0, 0, 1, 0xB2};
        user.insert(user.end(), kDivxUserData, kDivxUserData + std::strlen(kDivxUserData));
        data.insert(vop, user.begin(), user.end());
    }

    AVRational timeBase_;
    Sink sink_;
    void* context_;
    std::optional<Held> held_;
    // True from the moment a reference is glued to a B-frame until the group ends, meaning one
    // placeholder is owed.
    bool inBRun_ = false;
    std::int64_t lastRefPts_ = 0;
};

// ---- the writer -------------------------------------------------------------------------------

struct VideoSetup {
    const char* encoder;
    AVPixelFormat format;
};

// Both MPEG-4 kinds use the same encoder; the packed one differs only in what Writer does with the
// packets.
VideoSetup videoSetup(Video v) {
    switch (v) {
        case Video::RawBgr24: return {"rawvideo", AV_PIX_FMT_BGR24};
        case Video::Mjpeg: return {"mjpeg", AV_PIX_FMT_YUVJ420P};
        case Video::DvNtsc: return {"dvvideo", AV_PIX_FMT_YUV411P};
        case Video::DvPal: return {"dvvideo", AV_PIX_FMT_YUV420P};
        case Video::Ffv1: return {"ffv1", AV_PIX_FMT_YUV420P};
        case Video::Mpeg4:
        case Video::Mpeg4Packed: return {"mpeg4", AV_PIX_FMT_YUV420P};
        case Video::H264: return {"libx264", AV_PIX_FMT_YUV420P};
        case Video::None: break;
    }
    throw Failure("no video codec");
}

// The two MP3 kinds share an encoder as well; addAudio selects constant bit rate or quality mode.
const char* audioEncoder(Audio a) {
    switch (a) {
        case Audio::PcmU8: return "pcm_u8";
        case Audio::PcmS16: return "pcm_s16le";
        case Audio::PcmS24: return "pcm_s24le";
        case Audio::PcmS32: return "pcm_s32le";
        case Audio::PcmF32: return "pcm_f32le";
        case Audio::PcmF64: return "pcm_f64le";
        case Audio::AdpcmMs: return "adpcm_ms";
        case Audio::AdpcmIma: return "adpcm_ima_wav";
        case Audio::Mp3:
        case Audio::Mp3Vbr: return "libmp3lame";
        case Audio::Aac: return "aac";
        case Audio::Ac3: return "ac3";
        case Audio::Mp2: return "mp2";
        case Audio::None: break;
    }
    throw Failure("no audio codec");
}

// Rounds v in [-1, 1] to the sample type and stores it.
void storeSample(std::uint8_t* dst, AVSampleFormat format, bool s24, double v) {
    // Clamping after rounding matters at the top end: for 16 bits, 1.0 scales to 32768 and is
    // stored as 32767, while -1.0 fits exactly as -32768.
    auto quantise = [v](double scale, double lo, double hi) { return std::clamp(std::nearbyint(v * scale), lo, hi); };
    // Planar formats fold into their packed twins because the caller has already worked out the
    // address of the sample.
    switch (av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_U8: *dst = static_cast<std::uint8_t>(quantise(128, -128, 127) + 128); break;
        case AV_SAMPLE_FMT_S16: {
            const auto s = static_cast<std::int16_t>(quantise(32768, -32768, 32767));
            std::memcpy(dst, &s, sizeof s);
            break;
        }
        case AV_SAMPLE_FMT_S32: {
            // 24-bit PCM is fed as 32-bit samples whose low byte the encoder drops: quantise to 24 bits.
            const auto s = s24 ? static_cast<std::int32_t>(quantise(8388608, -8388608, 8388607)) * 256
                               : static_cast<std::int32_t>(quantise(2147483648.0, -2147483648.0, 2147483647.0));
            std::memcpy(dst, &s, sizeof s);
            break;
        }
        case AV_SAMPLE_FMT_FLT: {
            const auto s = static_cast<float>(v);
            std::memcpy(dst, &s, sizeof s);
            break;
        }
        case AV_SAMPLE_FMT_DBL: std::memcpy(dst, &v, sizeof v); break;
        default: throw Failure("unexpected audio sample format");
    }
}

class Writer {
public:
    // Streams have to exist before the header is written, and each encoder is opened before its
    // stream copies the parameters. The options are kept by reference, so they must outlive the
    // Writer.
    Writer(const std::string& path, const ClipOptions& o) : options_(o), geometry_(geometry(o)) {
        AVFormatContext* fc = nullptr;
        check(avformat_alloc_output_context2(&fc, nullptr, "avi", path.c_str()), "avformat_alloc_output_context2");
        out_.reset(fc);
        if (o.video != Video::None) addVideo();
        if (effectiveAudio() != Audio::None) addAudio();
        check(avio_open(&out_->pb, path.c_str(), AVIO_FLAG_WRITE), "avio_open");
        check(avformat_write_header(out_.get(), nullptr), "avformat_write_header");
    }

    void run() {
        bool videoOpen = video_ != nullptr, audioOpen = audio_ != nullptr;
        while (videoOpen || audioOpen) {
            // Ties go to video, and once one stream is finished the other runs on without a
            // comparison.
            const bool videoFirst =
                videoOpen && (!audioOpen || av_compare_ts(nextFrame_, video_->time_base, audioNext_, audio_->time_base) <= 0);
            if (videoFirst)
                videoOpen = videoStep();
            else
                audioOpen = audioStep();
        }
        check(av_write_trailer(out_.get()), "av_write_trailer");
        // Closing here lets a failed close surface as an error, which the deleter could not
        // report.
        check(avio_closep(&out_->pb), "avio_closep");
    }

private:
    // A DV clip without requested audio still gets a 16-bit PCM track; addAudio recognises that
    // case by comparing the result with the requested kind.
    Audio effectiveAudio() const {
        const bool dv = options_.video == Video::DvNtsc || options_.video == Video::DvPal;
        return options_.audio == Audio::None && dv ? Audio::PcmS16 : options_.audio;
    }

    // Only finds the encoder and allocates its context. Callers fill in the settings and then call
    // avcodec_open2 themselves.
    CodecPtr openEncoder(const char* name) {
        const AVCodec* codec = avcodec_find_encoder_by_name(name);
        if (codec == nullptr) throw Failure(std::string("encoder ") + name + " is not available");
        return CodecPtr(require(avcodec_alloc_context3(codec), "avcodec_alloc_context3"));
    }

    // Call it after avcodec_open2, which fills in codec data that the muxer needs. The time base
    // is only a proposal that writing the header may change, so packets are rescaled before they
    // are written.
    AVStream* addStream(AVCodecContext* enc) {
        AVStream* st = require(avformat_new_stream(out_.get(), nullptr), "avformat_new_stream");
        check(avcodec_parameters_from_context(st->codecpar, enc), "avcodec_parameters_from_context");
        st->time_base = enc->time_base;
        return st;
    }

    void addVideo() {
        const ClipOptions& o = options_;
        if (o.frames < 1) throw Failure("a video clip needs at least one frame");
        dropped_.insert(o.droppedFrames.begin(), o.droppedFrames.end());
        // writeTrailingDrops relies on this: its backward search stops at frame 0 without testing
        // it.
        if (dropped_.count(0)) throw Failure("frame 0 cannot be dropped");
        // packedSink numbers its chunks consecutively, so a gap left by a dropped frame would
        // vanish.
        if (o.video == Video::Mpeg4Packed && !dropped_.empty()) throw Failure("packed MPEG-4 clips have no dropped frames");
        if (o.bottomUp && o.video != Video::RawBgr24) throw Failure("bottomUp applies to raw video only");

        const VideoSetup setup = videoSetup(o.video);
        venc_ = openEncoder(setup.encoder);
        AVCodecContext* c = venc_.get();
        c->width = geometry_.width;
        c->height = geometry_.height;
        // The time base is the inverse of the frame rate, 1001/30000 for 30000/1001, so a pts is
        // simply a frame number.
        c->time_base = AVRational{geometry_.rateDen, geometry_.rateNum};
        c->framerate = AVRational{geometry_.rateNum, geometry_.rateDen};
        c->pix_fmt = setup.format;
        c->gop_size = o.gop;
        const bool yuv = setup.format != AV_PIX_FMT_BGR24;
        if (yuv) {
            c->color_range = setup.format == AV_PIX_FMT_YUVJ420P ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
            if (o.bt709) {
                c->colorspace = AVCOL_SPC_BT709;
                c->color_primaries = AVCOL_PRI_BT709;
                c->color_trc = AVCOL_TRC_BT709;
            }
        }
        switch (o.video) {
            case Video::Mjpeg:
            case Video::Mpeg4:
            case Video::Mpeg4Packed:
                // Fixed quantiser mode; videoStep also copies the quality to every frame it sends.
                c->flags |= AV_CODEC_FLAG_QSCALE;
                c->global_quality = FF_QP2LAMBDA * 3;
                c->max_b_frames = o.video == Video::Mjpeg ? 0 : o.bFrames;
                break;
            case Video::H264: {
                c->max_b_frames = o.bFrames;
                // Private options must be set before the encoder is opened to take effect.
                check(av_opt_set(c->priv_data, "preset", "veryfast", 0), "x264 preset");
                check(av_opt_set(c->priv_data, "crf", "18", 0), "x264 crf");
                if (o.openGop) check(av_opt_set(c->priv_data, "x264-params", "open_gop=1", 0), "x264 open_gop");
                break;
            }
            default: break;
        }
        check(avcodec_open2(c, c->codec, nullptr), "avcodec_open2 (video)");
        video_ = addStream(c);
        if (o.video == Video::Mpeg4Packed) {
            // Has to follow addStream, which fills codecpar from the encoder and would overwrite
            // the tag.
            video_->codecpar->codec_tag = MKTAG('D', 'X', '5', '0');
            // The packer keeps a raw pointer to this Writer, so the object must stay at its
            // address.
            packer_ = std::make_unique<Mpeg4Packer>(c->time_base, &Writer::packedSink, this);
        }

        vframe_.reset(require(av_frame_alloc(), "av_frame_alloc"));
        vframe_->format = c->pix_fmt;
        vframe_->width = c->width;
        vframe_->height = c->height;
        check(av_frame_get_buffer(vframe_.get(), 0), "av_frame_get_buffer (video)");
        if (yuv) {
            sws_.reset(require(sws_getContext(c->width, c->height, AV_PIX_FMT_BGR24, c->width, c->height, c->pix_fmt,
                                              SWS_BICUBIC, nullptr, nullptr, nullptr),
                               "sws_getContext"));
            // The BGR source is full range; the target range follows the encoder, full for MJPEG
            // and limited otherwise. The last three arguments are neutral brightness, contrast and
            // saturation.
            const int* coefficients = sws_getCoefficients(o.bt709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT);
            const int fullRange = c->color_range == AVCOL_RANGE_JPEG;
            check(sws_setColorspaceDetails(sws_.get(), coefficients, 1, coefficients, fullRange, 0, 1 << 16, 1 << 16),
                  "sws_setColorspaceDetails");
        }
        vpacket_ = newPacket();
    }

    void addAudio() {
        const ClipOptions& o = options_;
        const Audio kind = effectiveAudio();
        aenc_ = openEncoder(audioEncoder(kind));
        AVCodecContext* c = aenc_.get();
        // Audio added on behalf of a DV clip ignores the options and is stereo at 48000 Hz.
        const bool dvAudio = kind != o.audio;
        const int channels = dvAudio ? 2 : o.channels;
        c->sample_rate = dvAudio ? 48000 : o.sampleRate;
        if (channels < 1 || channels > 8) throw Failure("1 to 8 audio channels");
        av_channel_layout_default(&c->ch_layout, channels);
        c->sample_fmt = c->codec->sample_fmts != nullptr ? c->codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        // One tick per sample, so an audio pts is a sample index.
        c->time_base = AVRational{1, c->sample_rate};
        // The bit rate grows with the channel count: 128000 for stereo.
        if (kind == Audio::Mp3 || kind == Audio::Aac || kind == Audio::Ac3 || kind == Audio::Mp2) c->bit_rate = 64000 * channels;
        if (kind == Audio::Mp3Vbr) {
            c->flags |= AV_CODEC_FLAG_QSCALE;
            c->global_quality = FF_QP2LAMBDA * 4;
        }
        check(avcodec_open2(c, c->codec, nullptr), "avcodec_open2 (audio)");
        audio_ = addStream(c);
        // The encoder takes 32-bit samples for 24-bit PCM, so the sample format alone cannot tell
        // storeSample which rounding to use.
        s24_ = kind == Audio::PcmS24;

        ClipOptions forLength = o;
        forLength.sampleRate = c->sample_rate;
        audioTotal_ = audioFrames(forLength);
        // PCM encoders take any frame size; the others fix theirs at open.
        frameSize_ = c->frame_size > 0 ? c->frame_size : 1024;
        aframe_.reset(require(av_frame_alloc(), "av_frame_alloc"));
        apacket_ = newPacket();
    }

    // Sends one frame (or the flush at the end) and writes what comes out. false once the stream is done.
    bool videoStep() {
        // Dropped frames advance the counter too: five frames with number 2 dropped reach the
        // encoder with pts 0, 1, 3 and 4.
        const int n = nextFrame_++;
        if (n >= options_.frames) {
            // A null frame starts the flush. The order after it matters: delayed packets come out
            // first, then the packer's remainder, and the trailing drops count on from the last
            // dts written.
            check(avcodec_send_frame(venc_.get(), nullptr), "avcodec_send_frame (video flush)");
            drainVideo();
            if (packer_) packer_->finish();
            writeTrailingDrops();
            return false;
        }
        if (dropped_.count(n)) return true;
        drawFrame(n);
        vframe_->pts = n;
        if (venc_->flags & AV_CODEC_FLAG_QSCALE) vframe_->quality = venc_->global_quality;
        check(avcodec_send_frame(venc_.get(), vframe_.get()), "avcodec_send_frame (video)");
        drainVideo();
        return true;
    }

    void drawFrame(int n) {
        // The encoder may still hold a reference to the previous picture's buffer; this call
        // replaces a shared buffer so that picture is not overwritten.
        check(av_frame_make_writable(vframe_.get()), "av_frame_make_writable (video)");
        const int w = venc_->width, h = venc_->height;
        const std::vector<std::uint8_t> picture = framePicture(n, w, h);
        const int rowBytes = w * 3;
        if (!sws_) {
            // Raw video: the muxer stores the frame's rows as given, so a bottom-up file gets them flipped.
            for (int y = 0; y < h; ++y) {
                const int source = options_.bottomUp ? h - 1 - y : y;
                // Copies row by row because linesize may include padding beyond the width * 3
                // bytes of a row.
                std::memcpy(vframe_->data[0] + static_cast<std::ptrdiff_t>(y) * vframe_->linesize[0],
                            picture.data() + static_cast<std::size_t>(source) * rowBytes, rowBytes);
            }
            return;
        }
        const std::uint8_t* src[1] = {picture.data()};
        const int srcStride[1] = {rowBytes};
        check(sws_scale(sws_.get(), src, srcStride, 0, h, vframe_->data, vframe_->linesize), "sws_scale");
    }

    void drainVideo() {
        for (;;) {
            const int ret = avcodec_receive_packet(venc_.get(), vpacket_.get());
            // EAGAIN means the encoder wants more input, EOF that the flush is complete; neither
            // is an error.
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return;
            check(ret, "avcodec_receive_packet (video)");
            if (packer_) {
                packer_->add(*vpacket_);
                // The packer has copied the bytes, so the packet is emptied here. On the other
                // path av_interleaved_write_frame takes over the data and leaves the packet blank
                // for reuse.
                av_packet_unref(vpacket_.get());
                continue;
            }
            writeVideo(vpacket_.get(), venc_->time_base);
        }
    }

    void writeVideo(AVPacket* pkt, AVRational from) {
        pkt->stream_index = video_->index;
        av_packet_rescale_ts(pkt, from, video_->time_base);
        // Saved before the write, which resets the packet, and kept in encoder units for
        // writeTrailingDrops.
        lastVideoDts_ = av_rescale_q(pkt->dts, video_->time_base, venc_->time_base);
        check(av_interleaved_write_frame(out_.get(), pkt), "av_interleaved_write_frame (video)");
    }

    static void packedSink(void* context, const std::vector<std::uint8_t>& data, bool key) {
        auto* self = static_cast<Writer*>(context);
        PacketPtr pkt = newPacket();
        check(av_new_packet(pkt.get(), static_cast<int>(data.size())), "av_new_packet");
        std::memcpy(pkt->data, data.data(), data.size());
        // The encoder's own timestamps no longer fit after regrouping, so each chunk simply takes
        // the next frame slot.
        pkt->pts = pkt->dts = self->packedChunks_++;
        pkt->duration = 1;
        if (key) pkt->flags |= AV_PKT_FLAG_KEY;
        self->writeVideo(pkt.get(), self->venc_->time_base);
    }

    // Dropped frames after the last coded one leave no gap for the muxer to fill: write them as empty packets.
    void writeTrailingDrops() {
        const auto lastCoded = [&] {
            int n = options_.frames - 1;
            while (n > 0 && dropped_.count(n)) --n;
            return n;
        }();
        // With 10 frames and 4, 8 and 9 dropped, lastCoded is 7, so two empty packets follow;
        // frame 4 is left to the dts gap.
        for (int n = lastCoded + 1; n < options_.frames; ++n) {
            PacketPtr pkt = newPacket();
            // Encoders with B-frames start their dts below 0 (the muxer shifts them), so count from the last chunk.
            pkt->pts = pkt->dts = lastVideoDts_ + (n - lastCoded);
            pkt->duration = 1;
            writeVideo(pkt.get(), venc_->time_base);
        }
    }

    bool audioStep() {
        AVCodecContext* c = aenc_.get();
        const std::int64_t remaining = audioTotal_ - audioNext_;
        if (remaining <= 0) {
            check(avcodec_send_frame(c, nullptr), "avcodec_send_frame (audio flush)");
            drainAudio();
            return false;
        }
        // Encoders with neither capability need full frames, so the last one is padded with
        // silence. With 2500 samples and a frame size of 1152, the third frame holds 196 samples
        // of signal and 956 zeros.
        const bool anySize =
            (c->codec->capabilities & (AV_CODEC_CAP_VARIABLE_FRAME_SIZE | AV_CODEC_CAP_SMALL_LAST_FRAME)) != 0;
        const int count = static_cast<int>(std::min<std::int64_t>(remaining, frameSize_));
        // A new buffer is taken for each frame since the encoder may keep the old one.
        // Unreferencing also resets the fields, which is why they are all set again.
        av_frame_unref(aframe_.get());
        aframe_->format = c->sample_fmt;
        aframe_->sample_rate = c->sample_rate;
        aframe_->nb_samples = anySize ? count : frameSize_;
        check(av_channel_layout_copy(&aframe_->ch_layout, &c->ch_layout), "av_channel_layout_copy");
        check(av_frame_get_buffer(aframe_.get(), 0), "av_frame_get_buffer (audio)");

        const AVSampleFormat format = c->sample_fmt;
        const int bytes = av_get_bytes_per_sample(format);
        const bool planar = av_sample_fmt_is_planar(format) != 0;
        const int channels = c->ch_layout.nb_channels;
        for (int i = 0; i < aframe_->nb_samples; ++i)
            for (int ch = 0; ch < channels; ++ch) {
                // Planar audio has one plane per channel, while packed audio interleaves them:
                // sample 3 of channel 1 in 16-bit stereo lies at byte (3 * 2 + 1) * 2 = 14.
                std::uint8_t* dst = planar ? aframe_->extended_data[ch] + static_cast<std::ptrdiff_t>(i) * bytes
                                           : aframe_->data[0] + (static_cast<std::ptrdiff_t>(i) * channels + ch) * bytes;
                const double v = i < count ? audioSignal(ch, audioNext_ + i, c->sample_rate) : 0.0;
                storeSample(dst, format, s24_, v);
            }
        aframe_->pts = audioNext_;
        // Advances by the real samples only, so padding does not count towards the total.
        audioNext_ += count;
        check(avcodec_send_frame(c, aframe_.get()), "avcodec_send_frame (audio)");
        drainAudio();
        return true;
    }

    void drainAudio() {
        for (;;) {
            const int ret = avcodec_receive_packet(aenc_.get(), apacket_.get());
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return;
            check(ret, "avcodec_receive_packet (audio)");
            apacket_->stream_index = audio_->index;
            av_packet_rescale_ts(apacket_.get(), aenc_->time_base, audio_->time_base);
            check(av_interleaved_write_frame(out_.get(), apacket_.get()), "av_interleaved_write_frame (audio)");
        }
    }

    const ClipOptions& options_;
    const ClipGeometry geometry_;
    // Owns the streams that video_ and audio_ point to, so those two are never freed on their own.
    OutputPtr out_;

    CodecPtr venc_;
    AVStream* video_ = nullptr;
    SwsPtr sws_;
    FramePtr vframe_;
    PacketPtr vpacket_;
    std::set<int> dropped_;
    std::unique_ptr<Mpeg4Packer> packer_;
    int nextFrame_ = 0;
    std::int64_t packedChunks_ = 0;
    std::int64_t lastVideoDts_ = -1;

    CodecPtr aenc_;
    AVStream* audio_ = nullptr;
    FramePtr aframe_;
    PacketPtr apacket_;
    bool s24_ = false;
    int frameSize_ = 1024;
    std::int64_t audioTotal_ = 0;
    std::int64_t audioNext_ = 0;
};

}  // namespace

// DV has fixed picture sizes and rates, so the size and rate options are ignored for it.
ClipGeometry geometry(const ClipOptions& o) {
    switch (o.video) {
        case Video::DvNtsc: return {720, 480, 30000, 1001};
        case Video::DvPal: return {720, 576, 25, 1};
        default: return {o.width, o.height, o.rateNum, o.rateDen};
    }
}

// Tells writeClip whether a rechunking pass is needed; the lead and start tests compare with zero,
// so negative values count as well.
bool ClipOptions::rechunked() const {
    return audioChunkSeconds > 0 || audioCutBytes > 0 || audioLeadSeconds != 0 || audioIndexUnflagged || audioStart != 0 ||
           audioTrimBytes > 0;
}

std::int64_t audioFrames(const ClipOptions& o) {
    const ClipGeometry g = geometry(o);
    const bool dvAudio = o.audio == Audio::None && (o.video == Video::DvNtsc || o.video == Video::DvPal);
    const int rate = dvAudio ? 48000 : o.sampleRate;
    double seconds = o.audioSeconds;
    // A negative duration asks for a default: two seconds without video, otherwise the length of
    // the video. 60 frames at 30000/1001 last 2.002 s, or 96096 samples at 48000 Hz.
    if (seconds < 0)
        seconds = o.video == Video::None ? 2.0 : static_cast<double>(o.frames) * g.rateDen / g.rateNum;
    return std::llround(seconds * rate);
}

std::string writeClip(const std::string& path, const ClipOptions& options) {
    try {
        if (options.video == Video::None && options.audio == Audio::None) return "a clip needs video or audio";
        {
            // The inner scope destroys the Writer, so the output is closed before the steps below
            // reopen the file by path.
            Writer writer(path, options);
            writer.run();
        }
        if (options.bottomUp) {
            // drawFrame has already stored the rows bottom-up; this only makes the header's height
            // agree with them.
            if (std::string error = detail::setRawBottomUp(path, geometry(options).height); !error.empty()) return error;
        }
        if (options.plainWaveFormat) {
            if (std::string error = detail::setPlainWaveFormat(path); !error.empty()) return error;
        }
        // Runs last, on the already patched file, and its error string is passed straight on.
        if (options.rechunked()) return detail::rechunkAudio(path, options);
        return "";
    } catch (const std::exception& e) {
        return e.what();
    }
}

}  // namespace avigen

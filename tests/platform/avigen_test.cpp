// The clip generator: every codec writes a file that libavformat reads back as asked, every decoded
// picture tells its own index, the audio is the known signal, and dropped frames are empty chunks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "platform/src/engine/av/ffmpeg_util.h"
#include "tests/support/avigen.h"

namespace {

using avigen::Audio;
using avigen::ClipOptions;
using avigen::Video;

using platform_impl::CodecContextPtr;
using platform_impl::FormatContextPtr;
using platform_impl::FramePtr;
using platform_impl::PacketPtr;

// Makes clips from sets of options and checks them by reading them back with FFmpeg. The usual
// path is a ClipOptions turned into a file path, opened by open() as a demuxer with one decoder,
// then run through decodeAll, which hands frames to a callback. For video, decodePictures reduces
// each frame to the index it shows; for audio, sampleAt reduces each sample to a number that can
// be compared with the known signal. An Opened serves one decoding pass, since decodeAll leaves
// its input at the end and its decoder drained. The last tests cover the picture marking, refused
// options and the sharing of files.
struct SwsDeleter {
    void operator()(SwsContext* p) const { sws_freeContext(p); }
};

// A file opened with libavformat and one stream's decoder.
struct Opened {
    FormatContextPtr input;
    CodecContextPtr decoder;
    // Belongs to input and is valid only while input lives. Null if the file did not open or has
    // no stream of the wanted type.
    AVStream* stream = nullptr;
};

// Failures are recorded with EXPECT because ASSERT cannot be used in a function that returns a
// value. The result may therefore be half filled: callers check stream, or decoder, before using
// it.
Opened open(const std::string& path, AVMediaType type) {
    Opened o;
    AVFormatContext* fc = nullptr;
    EXPECT_EQ(avformat_open_input(&fc, path.c_str(), nullptr, nullptr), 0) << path;
    // Ownership is taken before the first early return, so the input is closed on every path. A
    // failed open leaves fc null.
    o.input.reset(fc);
    if (fc == nullptr) return o;
    EXPECT_GE(avformat_find_stream_info(fc, nullptr), 0);
    // The two -1 arguments ask for no particular stream number and no related stream. A negative
    // result means that the file has no stream of this type.
    const int index = av_find_best_stream(fc, type, -1, -1, nullptr, 0);
    if (index < 0) return o;
    o.stream = fc->streams[index];
    const AVCodec* codec = avcodec_find_decoder(o.stream->codecpar->codec_id);
    EXPECT_NE(codec, nullptr);
    if (codec == nullptr) return o;
    o.decoder.reset(avcodec_alloc_context3(codec));
    EXPECT_GE(avcodec_parameters_to_context(o.decoder.get(), o.stream->codecpar), 0);
    // Has to be set before avcodec_open2. With a single thread, no frames are held back by frame
    // threading.
    o.decoder->thread_count = 1;
    EXPECT_EQ(avcodec_open2(o.decoder.get(), codec, nullptr), 0);
    return o;
}

// Decodes the stream to the end, handing out every frame in output order.
void decodeAll(Opened& o, const std::function<void(const AVFrame&)>& onFrame) {
    PacketPtr pkt(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    // Empties the decoder until it asks for more input or reports its end. The ASSERT inside
    // leaves only this lambda, not decodeAll.
    auto receive = [&] {
        for (;;) {
            const int ret = avcodec_receive_frame(o.decoder.get(), frame.get());
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return;
            ASSERT_EQ(ret, 0);
            // The frame is lent for the length of the call and reused afterwards, so the callback
            // must copy what it wants to keep.
            onFrame(*frame);
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(o.input.get(), pkt.get()) >= 0) {
        // Packets of other streams are passed over, such as the PCM stream of a DV clip.
        if (pkt->stream_index == o.stream->index) {
            // The decoder was emptied after the previous packet, so it has room for this one and a
            // plain 0 is expected rather than EAGAIN.
            EXPECT_EQ(avcodec_send_packet(o.decoder.get(), pkt.get()), 0);
            receive();
        }
        // Runs for skipped packets too, because each successful read hands over a reference that
        // must be released.
        av_packet_unref(pkt.get());
    }
    // A null packet tells the decoder that the input is over. Pictures held back for reordering
    // come out only now, so without this step the last indices of a clip with B-frames could be
    // missing.
    EXPECT_EQ(avcodec_send_packet(o.decoder.get(), nullptr), 0);
    receive();
}

// The index each decoded picture shows, in output order; sign of the decoder's first linesize too.
struct Pictures {
    // A picture whose marking cannot be read adds -1, so it shows up in a comparison instead of
    // shortening the list.
    std::vector<int> indices;
    // Overwritten for each frame, so it tells about the last one decoded.
    bool bottomUpRows = false;
};

// Returns an empty list when there is no decoder, which then fails the caller's comparison with
// the expected indices.
Pictures decodePictures(const std::string& path) {
    Pictures result;
    Opened o = open(path, AVMEDIA_TYPE_VIDEO);
    if (!o.decoder) return result;
    std::unique_ptr<SwsContext, SwsDeleter> sws;
    std::vector<std::uint8_t> bgr;
    decodeAll(o, [&](const AVFrame& f) {
        result.bottomUpRows = f.linesize[0] < 0;
        const int stride = f.width * 3 + 5;  // padded on purpose: readFrameIndex must honour the stride
        // The converter and the buffer are made from the first frame and reused, which relies on
        // size and pixel format staying the same through the clip. A 160x120 picture gets a stride
        // of 485 and a buffer of 58200 bytes.
        if (!sws) {
            sws.reset(sws_getContext(f.width, f.height, static_cast<AVPixelFormat>(f.format), f.width, f.height,
                                     AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr));
            bgr.assign(static_cast<std::size_t>(stride) * f.height, 0);
        }
        std::uint8_t* dst[1] = {bgr.data()};
        const int dstStride[1] = {stride};
        // Pointer and linesize are passed as the decoder gave them. With a negative linesize the
        // rows are walked backwards in memory, so the BGR copy has its top row first either way.
        sws_scale(sws.get(), f.data, f.linesize, 0, f.height, dst, dstStride);
        result.indices.push_back(avigen::readFrameIndex(bgr.data(), f.width, f.height, stride, 3));
    });
    return result;
}

// gtest names allow letters, digits and underscores only.
std::string testName(std::string name) {
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

// The indices of a clip without dropped frames: 3 gives 0, 1, 2.
std::vector<int> iota(int n) {
    std::vector<int> v(n);
    for (int i = 0; i < n; ++i) v[i] = i;
    return v;
}

// ---- video ------------------------------------------------------------------------------------

struct VideoCase {
    Video video;
    AVCodecID codec;
    // The expected size, not a requested one: the test leaves the size in ClipOptions alone, so
    // these must agree with the generator's default or with the fixed DV picture. The rate is
    // requested as well as expected, except for DV.
    int width, height, rateNum, rateDen;
    int frames;
};

class VideoCodecs : public testing::TestWithParam<VideoCase> {};

TEST_P(VideoCodecs, FileReadsBackAndEveryPictureShowsItsIndex) {
    const VideoCase c = GetParam();
    ClipOptions o;
    o.video = c.video;
    o.frames = c.frames;
    o.rateNum = 30000;  // DV ignores the rate it is given
    o.rateDen = 1001;
    // DV cases keep the 30000/1001 set above. For PAL this differs from the 25/1 expected below,
    // so that case shows the request being ignored.
    if (c.video != Video::DvNtsc && c.video != Video::DvPal) {
        o.rateNum = c.rateNum;
        o.rateDen = c.rateDen;
    }
    const std::string path = avigen::clipPath(o);

    Opened file = open(path, AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(file.stream, nullptr);
    const bool dv = c.video == Video::DvNtsc || c.video == Video::DvPal;
    EXPECT_EQ(file.input->nb_streams, dv ? 2u : 1u) << "DV clips are type 2, with a PCM stream";
    const AVCodecParameters* par = file.stream->codecpar;
    EXPECT_EQ(par->codec_id, c.codec);
    EXPECT_EQ(par->width, c.width);
    EXPECT_EQ(par->height, c.height);
    EXPECT_EQ(file.stream->nb_frames, c.frames);
    // The time base is the frame rate turned over: 24000/1001 frames per second must read back as
    // 1001/24000.
    EXPECT_EQ(file.stream->time_base.num, c.rateDen);
    EXPECT_EQ(file.stream->time_base.den, c.rateNum);

    const Pictures pictures = decodePictures(path);
    // Comparing whole lists catches a missing, repeated or reordered picture, not just a wrong
    // count.
    EXPECT_EQ(pictures.indices, iota(c.frames));
}

// Rates differ between cases so that the stream's time base is checked against non-trivial values.
INSTANTIATE_TEST_SUITE_P(
    Avigen, VideoCodecs,
    testing::Values(VideoCase{Video::RawBgr24, AV_CODEC_ID_RAWVIDEO, 160, 120, 25, 1, 6},
                    VideoCase{Video::Mjpeg, AV_CODEC_ID_MJPEG, 160, 120, 24000, 1001, 6},
                    VideoCase{Video::DvNtsc, AV_CODEC_ID_DVVIDEO, 720, 480, 30000, 1001, 4},
                    VideoCase{Video::DvPal, AV_CODEC_ID_DVVIDEO, 720, 576, 25, 1, 4},
                    VideoCase{Video::Ffv1, AV_CODEC_ID_FFV1, 160, 120, 60, 1, 26},
                    VideoCase{Video::Mpeg4, AV_CODEC_ID_MPEG4, 160, 120, 25, 1, 26},
                    VideoCase{Video::Mpeg4Packed, AV_CODEC_ID_MPEG4, 160, 120, 30000, 1001, 26},
                    VideoCase{Video::H264, AV_CODEC_ID_H264, 160, 120, 50, 1, 26}),
    [](const testing::TestParamInfo<VideoCase>& info) { return testName(avigen::videoName(info.param.video)); });

// A packed stream is one chunk per frame: I | P+B | B | N-VOP ..., where the placeholders are tiny.
TEST(Avigen, PackedMpeg4HasNotCodedPlaceholdersAndNoEmptyChunks) {
    ClipOptions o;
    o.video = Video::Mpeg4Packed;
    o.frames = 26;
    const auto chunks = avigen::moviChunks(avigen::clipPath(o));
    ASSERT_EQ(chunks.size(), 26u);
    // One to eight bytes counts as a placeholder. Empty chunks are left out here and ruled out
    // separately below, since an empty chunk is how a dropped frame is stored.
    const auto placeholders = std::count_if(chunks.begin(), chunks.end(), [](const avigen::Chunk& c) { return c.size > 0 && c.size <= 8; });
    EXPECT_GE(placeholders, 5);
    EXPECT_TRUE(std::none_of(chunks.begin(), chunks.end(), [](const avigen::Chunk& c) { return c.size == 0; }));
}

TEST(Avigen, RawVideoOrientationFollowsBottomUp) {
    for (const bool bottomUp : {false, true}) {
        SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
        ClipOptions o;
        // A row has 162 x 3 = 486 bytes and takes 488 in the file, so a reader that ignored the
        // padding would drift by 2 bytes a row.
        o.width = 162;  // rows padded to 4 bytes in the file
        o.frames = 3;
        o.bottomUp = bottomUp;
        const Pictures pictures = decodePictures(avigen::clipPath(o));
        EXPECT_EQ(pictures.indices, iota(3));
        // The decoder hands out a bottom-up file's rows through a negative linesize.
        EXPECT_EQ(pictures.bottomUpRows, bottomUp);
    }
}

// Dropped frames: zero-length chunks, counted in the header; the pictures around them keep their indices.
TEST(Avigen, DroppedFramesAreEmptyChunks) {
    for (const Video video : {Video::Mjpeg, Video::Mpeg4, Video::H264}) {
        SCOPED_TRACE(avigen::videoName(video));
        ClipOptions o;
        o.video = video;
        o.frames = 20;
        // Covers two drops in a row, a single one, and the very last frame.
        o.droppedFrames = {5, 6, 13, 19};
        const std::string path = avigen::clipPath(o);

        const auto chunks = avigen::moviChunks(path);
        // Stream 0 chunks of compressed (dc) or uncompressed (db) video.
        const auto video0 = [](const avigen::Chunk& c) { return c.id == "00dc" || c.id == "00db"; };
        // Dropped frames still have a chunk: 20 in all, of which 4 are empty, leaving 16 pictures
        // to decode.
        EXPECT_EQ(std::count_if(chunks.begin(), chunks.end(), video0), 20);
        EXPECT_EQ(std::count_if(chunks.begin(), chunks.end(), [&](const avigen::Chunk& c) { return video0(c) && c.size == 0; }), 4);

        Opened file = open(path, AVMEDIA_TYPE_VIDEO);
        ASSERT_NE(file.stream, nullptr);
        EXPECT_EQ(file.stream->nb_frames, 20);
        std::vector<int> expected;
        for (int i = 0; i < 20; ++i)
            if (std::find(o.droppedFrames.begin(), o.droppedFrames.end(), i) == o.droppedFrames.end()) expected.push_back(i);
        EXPECT_EQ(decodePictures(path).indices, expected);
    }
}

// ---- audio ------------------------------------------------------------------------------------

struct AudioCase {
    Audio audio;
    AVCodecID codec;
    int channels, sampleRate;
    // The test allows an error of half this value, so about 0.000015 for 16-bit samples. Zero also
    // switches off the sample comparison and the exact length check.
    double step;  // one quantisation step of the sample type; 0 for lossy codecs
};

// Gives one sample on a scale where full range is -1 to 1, whatever the decoder's sample format.
double sampleAt(const AVFrame& f, int channel, int i) {
    const auto format = static_cast<AVSampleFormat>(f.format);
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    const int bytes = av_get_bytes_per_sample(format);
    const int channels = f.ch_layout.nb_channels;
    // Planar formats keep one plane per channel, packed ones interleave. In packed 16-bit stereo,
    // sample 10 of channel 1 starts at byte (10 x 2 + 1) x 2 = 42.
    const std::uint8_t* p = planar ? f.extended_data[channel] + static_cast<std::ptrdiff_t>(i) * bytes
                                   : f.data[0] + (static_cast<std::ptrdiff_t>(i) * channels + channel) * bytes;
    // Mapping to the packed variant lets one case serve both layouts, as the position is already
    // worked out. 24-bit PCM arrives here as S32 with the sample in the upper bits, so it needs no
    // case of its own.
    switch (av_get_packed_sample_fmt(format)) {
        // Unsigned 8-bit is centred on 128: byte 128 gives 0 and byte 0 gives -1.
        case AV_SAMPLE_FMT_U8: return (p[0] - 128) / 128.0;
        case AV_SAMPLE_FMT_S16: {
            std::int16_t s;
            // Copied rather than cast, so that neither alignment nor aliasing rules matter.
            std::memcpy(&s, p, 2);
            return s / 32768.0;
        }
        case AV_SAMPLE_FMT_S32: {
            std::int32_t s;
            std::memcpy(&s, p, 4);
            return s / 2147483648.0;
        }
        case AV_SAMPLE_FMT_FLT: {
            float s;
            std::memcpy(&s, p, 4);
            return s;
        }
        case AV_SAMPLE_FMT_DBL: {
            double s;
            std::memcpy(&s, p, 8);
            return s;
        }
        default: ADD_FAILURE() << "sample format " << format; return 0;
    }
}

class AudioCodecs : public testing::TestWithParam<AudioCase> {};

TEST_P(AudioCodecs, AudioOnlyFileHoldsTheKnownSignal) {
    const AudioCase c = GetParam();
    ClipOptions o;
    o.video = Video::None;
    o.audio = c.audio;
    o.channels = c.channels;
    o.sampleRate = c.sampleRate;
    o.audioSeconds = 0.5;
    const std::string path = avigen::clipPath(o);
    const std::int64_t fed = avigen::audioFrames(o);
    // Half a second, so 22050 sample frames at 44100 Hz.
    ASSERT_EQ(fed, c.sampleRate / 2);

    Opened file = open(path, AVMEDIA_TYPE_AUDIO);
    ASSERT_NE(file.stream, nullptr);
    EXPECT_EQ(file.input->nb_streams, 1u);
    const AVCodecParameters* par = file.stream->codecpar;
    EXPECT_EQ(par->codec_id, c.codec);
    EXPECT_EQ(par->ch_layout.nb_channels, c.channels);
    EXPECT_EQ(par->sample_rate, c.sampleRate);
    if (c.step > 0) {
        EXPECT_EQ(file.stream->nb_frames, fed) << "PCM counts sample frames";
    }

    // Sample frames in the AVFrames already handled. Added to i it gives the position in the whole
    // signal, so it may only grow after a frame's samples have been compared.
    std::int64_t decoded = 0;
    double worst = 0;
    decodeAll(file, [&](const AVFrame& f) {
        for (int i = 0; i < f.nb_samples; ++i)
            for (int ch = 0; ch < c.channels; ++ch)
                if (c.step > 0 && decoded + i < fed)
                    worst = std::max(worst, std::abs(sampleAt(f, ch, i) - avigen::audioSignal(ch, decoded + i, c.sampleRate)));
        decoded += f.nb_samples;
    });
    if (c.step > 0) {
        EXPECT_EQ(decoded, fed);
        // Rounding to the nearest value is off by half a step at most. The tiny factor leaves room
        // for floating-point error in the comparison itself.
        EXPECT_LE(worst, c.step / 2 * (1 + 1e-9)) << "samples are the signal rounded to the type";
    } else {
        // Block codecs pad the last block; MP3 adds its encoder delay. Neither loses audio.
        EXPECT_GE(decoded, fed);
        // Bounds the padding: 24000 frames fed may come back as 24000 to 28095.
        EXPECT_LT(decoded, fed + 4096);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Avigen, AudioCodecs,
    testing::Values(AudioCase{Audio::PcmU8, AV_CODEC_ID_PCM_U8, 1, 44100, 1 / 128.0},
                    AudioCase{Audio::PcmS16, AV_CODEC_ID_PCM_S16LE, 2, 48000, 1 / 32768.0},
                    AudioCase{Audio::PcmS16, AV_CODEC_ID_PCM_S16LE, 6, 48000, 1 / 32768.0},
                    AudioCase{Audio::PcmS24, AV_CODEC_ID_PCM_S24LE, 2, 48000, 1 / 8388608.0},
                    AudioCase{Audio::PcmS32, AV_CODEC_ID_PCM_S32LE, 8, 32000, 1 / 2147483648.0},
                    AudioCase{Audio::PcmF32, AV_CODEC_ID_PCM_F32LE, 2, 44100, 1e-7},
                    AudioCase{Audio::PcmF64, AV_CODEC_ID_PCM_F64LE, 3, 48000, 1e-15},
                    AudioCase{Audio::AdpcmMs, AV_CODEC_ID_ADPCM_MS, 2, 44100, 0},
                    AudioCase{Audio::AdpcmIma, AV_CODEC_ID_ADPCM_IMA_WAV, 1, 22050, 0},
                    AudioCase{Audio::Mp3, AV_CODEC_ID_MP3, 2, 48000, 0}),
    [](const testing::TestParamInfo<AudioCase>& info) {
        // The channel count keeps names unique, as PcmS16 appears with 2 and with 6 channels.
        return std::string(avigen::audioName(info.param.audio)) + "_" + std::to_string(info.param.channels) + "ch";
    });

// Sets no audio length, so the expected sample count has to follow from the video's frames.
TEST(Avigen, VideoWithAudioLastsAsLongAsTheVideo) {
    ClipOptions o;
    o.video = Video::Mjpeg;
    o.frames = 10;
    o.audio = Audio::PcmS16;
    o.sampleRate = 44100;
    Opened file = open(avigen::clipPath(o), AVMEDIA_TYPE_AUDIO);
    ASSERT_NE(file.stream, nullptr);
    EXPECT_EQ(file.input->nb_streams, 2u);
    EXPECT_EQ(file.stream->nb_frames, 17640);  // 10 frames at 25 fps = 0.4 s
}

// ---- pictures, errors, cache ------------------------------------------------------------------

TEST(Avigen, FramePictureRoundTrips) {
    struct Case {
        int width, height, bytesPerPixel, padding;
        bool flipped;
    };
    // Width 44 is the narrowest that can be read; UnreadablePicturesGiveMinusOne shows 43 being
    // refused. The other cases add odd sizes, a fourth byte per pixel, row padding and reversed
    // rows.
    for (const Case c : {Case{44, 16, 3, 0, false}, Case{160, 120, 3, 0, false}, Case{161, 97, 4, 12, false},
                         Case{320, 240, 3, 3, true}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " bpp " << c.bytesPerPixel << (c.flipped ? " flipped" : ""));
        // Small values, values around powers of two, and 1048575, which has all of its 20 bits
        // set.
        for (const int n : {0, 1, 2, 511, 1023, 1024, 54321, (1 << 20) - 1}) {
            const std::vector<std::uint8_t> bgr = avigen::framePicture(n, c.width, c.height);
            ASSERT_EQ(bgr.size(), static_cast<std::size_t>(c.width) * c.height * 3);
            const int stride = c.width * c.bytesPerPixel + c.padding;
            // The filler stays in the row padding and in the fourth byte of each pixel, so reading
            // those as picture data would not go unnoticed as zeros.
            std::vector<std::uint8_t> buffer(static_cast<std::size_t>(stride) * c.height, 0x55);
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x) {
                    const int row = c.flipped ? c.height - 1 - y : y;
                    std::memcpy(&buffer[static_cast<std::size_t>(row) * stride + static_cast<std::size_t>(x) * c.bytesPerPixel],
                                &bgr[(static_cast<std::size_t>(y) * c.width + x) * 3], 3);
                }
            // A flipped picture is described by its top row, stored last, and a negative stride.
            // For 320x240 with 3 bytes of padding the stride is 963 and the top row starts at byte
            // 239 x 963 = 230157.
            const std::uint8_t* top = c.flipped ? buffer.data() + static_cast<std::size_t>(c.height - 1) * stride : buffer.data();
            EXPECT_EQ(avigen::readFrameIndex(top, c.width, c.height, c.flipped ? -stride : stride, c.bytesPerPixel), n);
        }
    }
}

TEST(Avigen, UnreadablePicturesGiveMinusOne) {
    const int w = 160, h = 120;
    std::vector<std::uint8_t> picture = avigen::framePicture(300, w, h);
    // Shows that the picture is readable as it stands, so the refusals below come from the changed
    // argument or pixels.
    EXPECT_EQ(avigen::readFrameIndex(picture.data(), w, h, w * 3, 3), 300);
    EXPECT_EQ(avigen::readFrameIndex(picture.data(), 43, h, w * 3, 3), -1) << "too narrow for the bands";
    EXPECT_EQ(avigen::readFrameIndex(picture.data(), w, h, w * 3, 2), -1);

    std::vector<std::uint8_t> black(picture.size(), 0), white(picture.size(), 255), gray(picture.size(), 128);
    for (const auto* p : {&black, &white, &gray}) EXPECT_EQ(avigen::readFrameIndex(p->data(), w, h, w * 3, 3), -1);

    // One band flipped from black to white breaks the row's parity instead of giving another index.
    std::vector<std::uint8_t> flipped = picture;
    const int bandX = 7, bandY = 52;  // the middle of band 0 of the first row (bit 0 of 300 is 0)
    // Paints x 3 to 10 and y 42 to 61 white, a block around the middle of the band.
    for (int y = bandY - 10; y < bandY + 10; ++y)
        for (int x = bandX - 4; x < bandX + 4; ++x) std::memset(&flipped[(static_cast<std::size_t>(y) * w + x) * 3], 255, 3);
    EXPECT_EQ(avigen::readFrameIndex(flipped.data(), w, h, w * 3, 3), -1);
}

TEST(Avigen, ImpossibleClipsReportAnError) {
    const std::string path = (std::filesystem::temp_directory_path() / "avigen_test_refused.avi").string();
    struct Case {
        const char* what;
        ClipOptions options;
    };
    ClipOptions nothing;
    nothing.video = Video::None;
    ClipOptions firstDropped;
    firstDropped.droppedFrames = {0};
    ClipOptions mp3Surround;
    mp3Surround.video = Video::None;
    mp3Surround.audio = Audio::Mp3;
    mp3Surround.channels = 6;
    ClipOptions flippedMjpeg;
    flippedMjpeg.video = Video::Mjpeg;
    flippedMjpeg.bottomUp = true;
    for (const Case& c : {Case{"no stream", nothing}, Case{"frame 0 dropped", firstDropped},
                          Case{"6-channel MP3", mp3Surround}, Case{"bottom-up MJPEG", flippedMjpeg}}) {
        // writeClip returns an empty string on success and a message otherwise, so anything but
        // empty is a refusal.
        EXPECT_NE(avigen::writeClip(path, c.options), "") << c.what;
    }
    EXPECT_NE(avigen::writeClip("/nonexistent-folder/x.avi", ClipOptions{}), "");
    // Does nothing if no file was left behind.
    std::filesystem::remove(path);
}

TEST(Avigen, CacheSharesOneFilePerOptions) {
    ClipOptions a;
    a.frames = 2;
    ClipOptions b = a;
    // The two option sets differ only in the dropped frames, so the key has to include them;
    // otherwise b would be given a's file.
    b.droppedFrames = {1};
    EXPECT_NE(a.key(), b.key());
    const std::string path = avigen::clipPath(a);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(avigen::clipPath(a), path);
    EXPECT_NE(avigen::clipPath(b), path);
}

}  // namespace

// Pixels: raw BGR24 rows arrive byte for byte in either orientation, YUV pictures within 2 of the
// ffmpeg command's own BGR24 conversion; dropped frames keep their indices; a long file seeks
// exactly far beyond frame 10 000; palettized pictures keep the file's colour table after seeks.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numeric>
#include <random>

#include "tests/platform/clip_decode.h"
#include "tests/platform/ffmpeg_command.h"
#include "tests/support/corrupt_corpus.h"
#include "tests/support/long_clip.h"
#include "tests/support/test_seed.h"

namespace platform_testing {
namespace {

class VideoPixelsTest : public PlatformTest {};

std::vector<std::uint8_t> surfaceRows(VideoGraph& v)
{
    std::vector<std::uint8_t> pixels;
    EXPECT_EQ(v.update(pixels), S_OK);
    return pixels;
}

TEST_F(VideoPixelsTest, RawRowsAreTheFileRowsInEitherOrientation)
{
    for (bool bottomUp : {false, true}) {
        SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
        avigen::ClipOptions options;
        options.video = avigen::Video::RawBgr24;
        options.width = 162;  // rows padded to 4 bytes in the file and in the surface
        options.height = 33;
        options.frames = 4;
        options.bottomUp = bottomUp;
        VideoGraph v;
        ASSERT_EQ(v.open(avigen::clipPath(options)), S_OK);
        for (int n = 0; n < options.frames; ++n)
            EXPECT_TRUE(surfaceRows(v) == avigen::framePicture(n, options.width, options.height)) << "frame " << n;
    }
}

TEST_F(VideoPixelsTest, YuvPicturesMatchTheFfmpegCommand)
{
    struct Case {
        const char* name;
        avigen::Video video;
        bool bt709;
    } cases[] = {
        {"mjpeg", avigen::Video::Mjpeg, false},   {"dv_ntsc", avigen::Video::DvNtsc, false},
        {"dv_pal", avigen::Video::DvPal, false},  {"h264", avigen::Video::H264, false},
        {"h264_bt709", avigen::Video::H264, true}, {"mpeg4", avigen::Video::Mpeg4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        avigen::ClipOptions options;
        options.video = c.video;
        options.frames = 3;
        options.bt709 = c.bt709;
        const std::string path = avigen::clipPath(options);
        std::vector<std::uint8_t> reference;
        ASSERT_TRUE(runFfmpeg(path, {"-f", "rawvideo", "-pix_fmt", "bgr24"}, reference));
        VideoGraph v;
        ASSERT_EQ(v.open(path), S_OK);
        const std::size_t frameBytes = static_cast<std::size_t>(v.width) * v.height * 3;
        ASSERT_EQ(reference.size(), frameBytes * options.frames);
        for (int n = 0; n < options.frames; ++n) {
            const std::vector<std::uint8_t> got = surfaceRows(v);
            int worst = 0;
            for (std::size_t i = 0; i < frameBytes; ++i)
                worst = std::max(worst, std::abs(got[i] - reference[n * frameBytes + i]));
            EXPECT_LE(worst, 2) << "frame " << n;
        }
    }
}

TEST_F(VideoPixelsTest, DroppedFramesRepeatThePictureBeforeThem)
{
    for (avigen::Video video : {avigen::Video::Mjpeg, avigen::Video::Mpeg4, avigen::Video::H264}) {
        SCOPED_TRACE(avigen::videoName(video));
        avigen::ClipOptions options;
        options.video = video;
        options.frames = 30;
        options.droppedFrames = {10, 11, 12, 20, 26};
        VideoGraph v;
        ASSERT_EQ(v.open(avigen::clipPath(options)), S_OK);
        std::vector<int> expected(30);
        for (int i = 0; i < 30; ++i) {
            const bool dropped = std::count(options.droppedFrames.begin(), options.droppedFrames.end(), i) > 0;
            expected[i] = dropped ? expected[i - 1] : i;
        }
        const std::vector<DecodedFrame> sequential = decodeToEnd(v);
        ASSERT_EQ(sequential.size(), 30u);
        for (int i = 0; i < 30; ++i) EXPECT_EQ(sequential[i].shown, expected[i]) << "frame " << i;
        for (int target : {11, 29, 13, 12, 20, 21, 0, 26, 27, 10}) {
            ASSERT_EQ(v.seekFrame(target, v.avgTimePerFrame()), S_OK);
            EXPECT_EQ(v.nextIndex(), expected[target]) << "seek to " << target;
        }
    }
}

TEST_F(VideoPixelsTest, LongFileSeeksExactlyFarBeyondFrameTenThousand)
{
    avigen::ClipOptions options;
    options.video = avigen::Video::Mjpeg;
    options.width = 64;
    options.height = 48;
    options.frames = 12000;
    VideoGraph v;
    ASSERT_EQ(v.open(avigen::clipPath(options)), S_OK);
    const unsigned seed = halvorn_test::testSeed();
    std::mt19937 random(seed);
    std::vector<int> targets = {11999, 10000, 10001, 11998, 0, 11999};
    for (int k = 0; k < 30; ++k) targets.push_back(10000 + static_cast<int>(random() % 2000));
    for (int k = 0; k < 10; ++k) targets.push_back(static_cast<int>(random() % 12000));
    for (int target : targets) {
        ASSERT_EQ(v.seekFrame(target, v.avgTimePerFrame()), S_OK);
        EXPECT_EQ(v.nextIndex(), target);
        if (target + 1 < 12000) {
            EXPECT_EQ(v.nextIndex(), target + 1);
        }
    }
}

// Every frame of path after a seek of its own, in sequence, in reverse and in random order, each
// order in a graph of its own (so that no picture decoded in order serves it), byte for byte the
// ffmpeg command's BGR24 picture.
void expectEverySeekMatchesTheFfmpegCommand(const std::string& path, int frames)
{
    std::vector<std::uint8_t> reference;
    ASSERT_TRUE(runFfmpeg(path, {"-f", "rawvideo", "-pix_fmt", "bgr24"}, reference));
    ASSERT_EQ(reference.size() % frames, 0u);
    const std::size_t frameBytes = reference.size() / frames;
    std::vector<int> forward(static_cast<std::size_t>(frames));
    std::iota(forward.begin(), forward.end(), 0);
    std::vector<int> backward(forward.rbegin(), forward.rend());
    std::vector<int> shuffled = forward;
    const unsigned seed = halvorn_test::testSeed();
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(seed));
    const struct {
        const char* name;
        const std::vector<int>& targets;
    } orders[] = {{"in sequence", forward}, {"in reverse", backward}, {"in random order", shuffled}};
    for (const auto& order : orders) {
        SCOPED_TRACE(order.name);
        VideoGraph v;
        ASSERT_EQ(v.open(path), S_OK);
        ASSERT_EQ(static_cast<std::size_t>(v.width) * v.height * 3, frameBytes);
        for (int target : order.targets) {
            ASSERT_EQ(v.seekFrame(target, v.avgTimePerFrame()), S_OK);
            const std::vector<std::uint8_t> got = surfaceRows(v);
            ASSERT_EQ(got.size(), frameBytes);
            int worst = 0;
            for (std::size_t i = 0; i < frameBytes; ++i)
                worst = std::max(worst, std::abs(got[i] - reference[target * frameBytes + i]));
            EXPECT_EQ(worst, 0) << "frame " << target;
        }
    }
}

// The demuxer hands the colour table to the decoder with the first packet it reads only, and a
// change with the packet after its chunk; every seek (the first request's included) must still
// decode with the table in force at its frame, not a default one (with which 1-bit pictures come
// out inverted) or the format block's.
TEST_F(VideoPixelsTest, PalettizedPicturesMatchTheFfmpegCommandInEveryOrder)
{
    longclip::LongClipOptions tiny;
    tiny.frames = 24;
    const struct {
        const char* name;
        std::string path;
    } clips[] = {
        {"8 bits", ffmpegClip("pal8_64x48_24", "-c:v rawvideo -pix_fmt pal8")},
        {"1 bit", ffmpegClip("monob_64x48_24", "-c:v rawvideo -pix_fmt monob")},
        {"1 bit, black and white table", longclip::longClipPath(tiny)},
        {"8 bits, a new table before every frame", wholePaletteChangesClip()},
        {"8 bits, partial changes", partialPaletteChangesClip()},
    };
    for (const auto& clip : clips) {
        SCOPED_TRACE(clip.name);
        expectEverySeekMatchesTheFfmpegCommand(clip.path, 24);
    }
}

// MPEG-4 whose configuration (the VOL header) is in its first chunk only, none in the format block:
// a decode that starts at a later keyframe still has it.
TEST_F(VideoPixelsTest, ConfigurationInTheFirstChunkOnlyServesEverySeek)
{
    expectEverySeekMatchesTheFfmpegCommand(ffmpegClip("mpeg4_vol_first_64x48_24", "-c:v mpeg4 -strict very -g 8 -bf 2"), 24);
}

// Audio with dwStart 2 laid ahead of the video, and an empty video chunk between: a seek past that
// chunk starts reading at the audio's place before it, and the demuxer counts the empty chunk
// once more, numbering the landing one too high. Each frame after a seek of its own, in random and
// in reverse order, each order in a graph of its own, is the picture a play from the start gives.
TEST_F(VideoPixelsTest, SeeksPastAnEmptyChunkKeepTheFrameNumbers)
{
    avigen::ClipOptions options;
    options.video = avigen::Video::Mjpeg;
    options.frames = 25;
    options.audio = avigen::Audio::Mp3;
    options.sampleRate = 44100;
    options.audioStart = 2;
    const std::string path = avigen::clipPath(options);
    std::vector<DecodedFrame> played;
    {
        VideoGraph v;
        ASSERT_EQ(v.open(path), S_OK);
        played = decodeToEnd(v);
    }
    ASSERT_EQ(played.size(), 26u);  // an empty chunk among them
    std::vector<int> backward(played.size());
    std::iota(backward.rbegin(), backward.rend(), 0);
    std::vector<int> shuffled(backward.rbegin(), backward.rend());
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(22));
    for (const auto& [name, targets] : {std::pair{"in reverse", backward}, std::pair{"in random order", shuffled}}) {
        SCOPED_TRACE(name);
        VideoGraph v;
        ASSERT_EQ(v.open(path), S_OK);
        for (int target : targets) {
            ASSERT_EQ(v.seekFrame(target, v.avgTimePerFrame()), S_OK);
            const DecodedFrame got = nextFrame(v);
            EXPECT_EQ(got.shown, played[target].shown) << "frame " << target;
            EXPECT_EQ(got.hash, played[target].hash) << "frame " << target;
        }
    }
}

// The clip with its video chunk `shortened` halved (its size and its index entry): the file ends
// that chunk where the picture has not.
std::string withShortChunk(const std::string& source, const std::string& key, int shortened)
{
    return avigen::cachedFile(key, [&](const std::string& to) -> std::string {
        std::ifstream in(source, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto size = [&](std::uint64_t at) { return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24); };
        const auto halve = [&](std::uint64_t at) {
            const std::uint32_t half = size(at) / 2;
            for (int b = 0; b < 4; ++b) bytes[at + b] = static_cast<std::uint8_t>(half >> (8 * b));
        };
        int video = 0;
        for (const corrupt::ChunkAt& chunk : corrupt::riffChunks(bytes)) {
            if (chunk.id.rfind("00d", 0) == 0 && video++ == shortened) halve(chunk.offset + 4);
            if (chunk.id != "idx1") continue;
            for (std::uint64_t e = chunk.offset + 8, seen = 0; e + 16 <= chunk.offset + 8 + chunk.size; e += 16)
                if (bytes[e] == '0' && bytes[e + 1] == '0' && seen++ == static_cast<std::uint64_t>(shortened)) halve(e + 12);
        }
        if (video <= shortened) return "no chunk to shorten";
        std::ofstream(to, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return "";
    });
}

// A palettised chunk shorter than its picture (its size and its index entry halved): the raw
// decoder would fill the rest of the picture from whatever its buffer held. The frame is refused;
// the frames around it are as the file has them.
TEST_F(VideoPixelsTest, AShortPalettizedChunkIsRefused)
{
    constexpr int kShort = 5;
    const std::string source = ffmpegClip("pal8_64x48_24", "-c:v rawvideo -pix_fmt pal8");
    const std::string path = withShortChunk(source, "pal8_64x48_24_short_chunk_5", kShort);
    std::vector<std::uint8_t> reference;
    ASSERT_TRUE(runFfmpeg(source, {"-f", "rawvideo", "-pix_fmt", "bgr24"}, reference));
    VideoGraph v;
    ASSERT_EQ(v.open(path), S_OK);
    const std::size_t frameBytes = static_cast<std::size_t>(v.width) * v.height * 3;
    for (const int target : {kShort - 1, kShort, kShort + 1, kShort, 0}) {
        SCOPED_TRACE(target);
        ASSERT_EQ(v.seekFrame(target, v.avgTimePerFrame()), S_OK);
        std::vector<std::uint8_t> got;
        const HRESULT hr = v.update(got);
        if (target == kShort) {
            EXPECT_TRUE(FAILED(hr));
            continue;
        }
        ASSERT_EQ(hr, S_OK);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), reference.begin() + target * frameBytes));
    }
    // Played through, the frame is refused as well and the play goes on after it.
    ASSERT_EQ(v.seekFrame(kShort - 2, v.avgTimePerFrame()), S_OK);
    for (int n = kShort - 2; n <= kShort + 2; ++n) {
        std::vector<std::uint8_t> got;
        const HRESULT hr = v.update(got);
        EXPECT_EQ(FAILED(hr), n == kShort) << n;
    }
}

// A chunk cut short (to a size no encoder writes: HuffYUV's are whole 32-bit words) is decoded as
// it stands or refused, and either way the same whether the frame is asked for first, played to,
// or reached after other frames: nothing a decoder kept from an earlier frame shows in it.
TEST_F(VideoPixelsTest, AShortChunkGivesOnePictureWhateverWasDecodedBefore)
{
    constexpr int kShort = 5;
    for (const char* codec : {"huffyuv", "ffvhuff", "ffv1", "mjpeg"}) {
        SCOPED_TRACE(codec);
        const std::string name = std::string(codec) + "_320x240_24";
        const std::string source = avigen::cachedFile(name, [&](const std::string& to) -> std::string {
            const std::string command = "ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 24 -c:v " +
                                        std::string(codec) + " -f avi '" + to + "' 2>/dev/null";
            return std::system(command.c_str()) == 0 ? "" : "ffmpeg failed: " + command;
        });
        const std::string path = withShortChunk(source, name + "_short_chunk_5", kShort);
        const auto pictureAfter = [&](const std::vector<int>& before, int target) {
            VideoGraph v;
            EXPECT_EQ(v.open(path), S_OK);
            std::vector<std::uint8_t> got;
            for (const int n : before) {
                EXPECT_EQ(v.seekFrame(n, v.avgTimePerFrame()), S_OK);
                EXPECT_EQ(v.update(got), S_OK) << n;
            }
            EXPECT_EQ(v.seekFrame(target, v.avgTimePerFrame()), S_OK);
            const HRESULT hr = v.update(got);
            return FAILED(hr) ? std::vector<std::uint8_t>{} : got;
        };
        // The frames after it as well: FFV1 carries its coder's state from frame to frame.
        for (const int target : {kShort, kShort + 3}) {
            const std::vector<std::uint8_t> first = pictureAfter({}, target);
            for (const std::vector<int>& before : {std::vector<int>{0, 1, 2, 3, 4}, {20, 10, 6}, {4, 6, 4},
                                                   {20, 1, 14, 12, 17, 16, 3, 7, 13, 21, 10, 11, 4, 2, 19}})
                EXPECT_TRUE(pictureAfter(before, target) == first) << "frame " << target << " after " << before.front() << "...";
        }
    }
}

}  // namespace
}  // namespace platform_testing

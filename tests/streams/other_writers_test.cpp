// AVI files from other writers, and layouts our generator writes the way other tools do, through
// xImportEntry against the ffmpeg command's decode of the same file: the file opens, reports the
// header's frame count, every frame equals ffmpeg's picture (within 2 per channel) in sequence,
// in random and in backward order, and the audio imports to its reported length without a
// refusal: PCM equal to the file's samples, compressed audio equal to a fresh 16-bit decode on
// every import, silence where the audio ends early. One row per file, named by writer and layout.
#include <gtest/gtest.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/ffmpeg_pipe.h"
#include "tests/streams/writer_fixtures.h"
#include "tests/support/avigen.h"
#include "tests/support/plugin_session.h"

namespace {

namespace fs = std::filesystem;
using halvorn_test::FfmpegPipe;
using halvorn_test::PluginSession;
using halvorn_test::WriterFixture;

struct Row {
    WriterFixture fixture;                    // another program's file, or:
    std::optional<avigen::ClipOptions> clip;  // a layout of our generator
};

std::vector<Row> rows()
{
    std::vector<Row> all;
    for (WriterFixture& f : halvorn_test::writerFixtures()) all.push_back({std::move(f), std::nullopt});
    // Audio laid out as other writers lay it, under a second of MJPEG.
    using avigen::Audio;
    const auto layout = [&all](std::string name, const char* codec, Audio audio, int rate, auto tweak) {
        avigen::ClipOptions clip;
        clip.video = avigen::Video::Mjpeg;
        clip.frames = 25;
        clip.audio = audio;
        clip.sampleRate = rate;
        tweak(clip);
        all.push_back({{"halvorn-avigen", std::move(name), codec, "", "", ""}, clip});
    };
    const auto plain = [](avigen::ClipOptions&) {};
    const auto unflagged = [](avigen::ClipOptions& o) { o.audioIndexUnflagged = true; };
    const auto perSecond = [](avigen::ClipOptions& o) { o.audioChunkSeconds = 1; };
    layout("idx1 audio flags 0", "MJPEG + PCM s16", Audio::PcmS16, 44100, unflagged);
    layout("idx1 audio flags 0", "MJPEG + MP3", Audio::Mp3, 44100, unflagged);
    layout("idx1 audio flags 0", "MJPEG + AAC", Audio::Aac, 48000, unflagged);
    layout("dwStart 2", "MJPEG + MP3", Audio::Mp3, 44100, [](avigen::ClipOptions& o) { o.audioStart = 2; });
    layout("audio 0.5 s shorter", "MJPEG + AAC", Audio::Aac, 48000, [](avigen::ClipOptions& o) { o.audioSeconds = 0.5; });
    layout("audio 0.4 s shorter", "MJPEG + MP3", Audio::Mp3, 44100, [](avigen::ClipOptions& o) { o.audioSeconds = 0.6; });
    layout("audio 0.7 s shorter", "MJPEG + PCM u8", Audio::PcmU8, 48000, [](avigen::ClipOptions& o) { o.audioSeconds = 0.3; });
    layout("audio 3 s longer", "MJPEG + AC-3", Audio::Ac3, 48000, [](avigen::ClipOptions& o) { o.audioSeconds = 4; });
    layout("preload cut mid-frame", "MJPEG + AC-3", Audio::Ac3, 48000, [](avigen::ClipOptions& o) { o.audioCutBytes = 200; });
    layout("plain", "MJPEG + AAC", Audio::Aac, 48000, plain);
    layout("plain", "MJPEG + AC-3", Audio::Ac3, 48000, plain);
    layout("one chunk a second", "MJPEG + AC-3", Audio::Ac3, 48000, perSecond);
    layout("one chunk a second, larger than the window", "MJPEG + PCM s16", Audio::PcmS16, 48000, perSecond);
    layout("all audio before the video", "MJPEG + MP3", Audio::Mp3, 44100, [](avigen::ClipOptions& o) { o.audioLeadSeconds = 100; });
    layout("audio half a second ahead", "MJPEG + PCM s16", Audio::PcmS16, 48000, [](avigen::ClipOptions& o) { o.audioLeadSeconds = 0.5; });
    layout("8000 Hz", "MJPEG + PCM s16", Audio::PcmS16, 8000, plain);
    layout("11024 Hz", "MJPEG + PCM s16", Audio::PcmS16, 11024, plain);
    layout("11025 Hz", "MJPEG + AAC", Audio::Aac, 11025, plain);
    layout("22050 Hz", "MJPEG + MP3", Audio::Mp3, 22050, plain);
    layout("VBR, dwSampleSize 0", "MJPEG + MP3", Audio::Mp3Vbr, 44100, plain);
    const auto cutPerSecond = [](avigen::ClipOptions& o) {
        o.audioCutBytes = 300;
        o.audioChunkSeconds = 1;
    };
    layout("cut mid-frame, one chunk a second", "MJPEG + MP3", Audio::Mp3, 44100, cutPerSecond);
    layout("VBR cut mid-frame, one chunk a second", "MJPEG + MP3", Audio::Mp3Vbr, 44100, cutPerSecond);
    layout("cut mid-frame, one chunk a second", "MJPEG + AC-3", Audio::Ac3, 48000, cutPerSecond);
    // Same-size 4:2:0 pictures whose width is not a multiple of 16, at even and odd heights.
    for (int width : {318, 319, 320, 321, 322, 323, 324, 325, 326, 327, 328, 329, 330, 641})
        for (int height : {40, 41}) {
            avigen::ClipOptions clip;
            clip.video = avigen::Video::Mjpeg;
            clip.width = width;
            clip.height = height;
            clip.frames = 3;
            all.push_back({{"halvorn-avigen", "width " + std::to_string(width) + " height " + std::to_string(height), "MJPEG", "", "", ""},
                           clip});
        }
    return all;
}

std::string rowName(const Row& row);

// Failures name the row, not its bytes.
void PrintTo(const Row& row, std::ostream* out) { *out << rowName(row); }

std::string rowName(const Row& row)
{
    std::string name = row.fixture.writer + "_" + row.fixture.layout + "_" + row.fixture.codec;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// One line of ffprobe's answer about the first stream of a kind ("v" or "a").
std::string probe(const std::string& path, const char* stream, const char* entry)
{
    const std::string command = std::string("ffprobe -v error -select_streams ") + stream + ":0 -show_entries stream=" + entry +
                                " -of csv=p=0 '" + path + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char line[256] = {};
    if (!pipe || std::fgets(line, sizeof line, pipe.get()) == nullptr) return "";
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == ',')) text.pop_back();
    return text;
}

// The frame slot of each of ffmpeg's pictures, in output order: its timestamp less the decoder's
// delay (ffmpeg's own timestamps start at 1 or 2 with B-frames); the previous slot + 1 without one.
std::vector<std::int64_t> pictureSlots(const std::string& path)
{
    const std::string delayText = probe(path, "v", "has_b_frames");
    const std::int64_t delay = delayText.empty() ? 0 : std::stoll(delayText);
    const std::string command =
        "ffprobe -v error -select_streams v:0 -show_entries frame=best_effort_timestamp -of csv=p=0 '" + path + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::vector<std::int64_t> slots;
    char line[64];
    while (pipe && std::fgets(line, sizeof line, pipe.get()) != nullptr) {
        const std::int64_t next = slots.empty() ? 0 : slots.back() + 1;
        slots.push_back(std::isdigit(static_cast<unsigned char>(line[0])) ? std::max<std::int64_t>(std::stoll(line) - delay, next) : next);
    }
    return slots;
}

// avih's total frames: the header's count where the stream header gives none (type-1 DV).
std::int64_t mainHeaderFrames(const std::string& path)
{
    std::vector<char> head(4096);
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return -1;
    head.resize(std::fread(head.data(), 1, head.size(), file.get()));
    const auto at = std::search(head.begin(), head.end(), std::begin("avih"), std::end("avih") - 1);
    if (head.end() - at < 8 + 20) return -1;
    std::uint32_t frames;
    std::memcpy(&frames, &*(at + 8 + 16), 4);
    return frames;
}

std::size_t hashOf(const std::vector<std::uint8_t>& bytes)
{
    return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// ffmpeg's BGR24 picture widened to BGRA (alpha 255) by libswscale's exact packed conversion, so
// that an equal picture is found by memcmp (the pictures of the OpenDML row are 33 MB each).
class Widen {
public:
    Widen(int width, int height)
        : width_(width), height_(height),
          context_(sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr))
    {
    }
    ~Widen() { sws_freeContext(context_); }
    Widen(const Widen&) = delete;
    Widen& operator=(const Widen&) = delete;

    const std::vector<std::uint8_t>& operator()(const std::vector<std::uint8_t>& bgr)
    {
        // libswscale's vector loads and stores pass the last pixel of a row: both pictures get slack
        // (the output's stays allocated when it is cut back to size).
        const std::size_t size = std::size_t(width_) * height_ * 4;
        out_.resize(size + kSlack);
        padded_.assign(bgr.begin(), bgr.end());
        padded_.resize(bgr.size() + kSlack);
        const std::uint8_t* source[4] = {padded_.data(), nullptr, nullptr, nullptr};
        const int sourceStride[4] = {3 * width_, 0, 0, 0};
        std::uint8_t* target[4] = {out_.data(), nullptr, nullptr, nullptr};
        const int targetStride[4] = {4 * width_, 0, 0, 0};
        sws_scale(context_, source, sourceStride, 0, height_, target, targetStride);
        out_.resize(size);
        return out_;
    }

private:
    static constexpr std::size_t kSlack = 64;
    int width_, height_;
    SwsContext* context_;
    std::vector<std::uint8_t> padded_, out_;
};

// The largest difference of two BGRA pictures of the same size, alpha left out.
int worstDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    if (a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0) return 0;
    int worst = a.size() == b.size() ? 0 : 255;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (i % 4 != 3) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

class OtherWriters : public testing::TestWithParam<Row> {
protected:
    static void SetUpTestSuite() { PluginSession::startup(); }
    static void TearDownTestSuite() { PluginSession::shutdown(); }

    void TearDown() override
    {
        std::error_code ignored;
        if (!folder_.empty()) fs::remove_all(folder_, ignored);
    }

    // The row's file: made in a folder of its own (removed after the row), or the generator's.
    std::string make(const Row& row)
    {
        if (row.clip) return avigen::clipPath(*row.clip);
        folder_ = fs::temp_directory_path() / ("halvorn_writers_" + std::to_string(getpid()) + "_" + rowName(row));
        fs::create_directories(folder_);
        if (!halvorn_test::runIn(folder_, row.fixture.make)) return "";
        return (folder_ / "out.avi").string();
    }

    fs::path folder_;
};

// Every frame in sequence against ffmpeg's picture for its slot (a slot without a picture of its
// own holds the last picture before it; slots before the first show the first), then in random
// and backward order against what the sequence delivered.
void checkFrames(const PluginSession& file, const halvorn::FileInfoRecord& info, const std::string& path, int orderedFrames)
{
    const int width = info.frameWidth, height = info.frameHeight, scale = info.scale;
    const std::int64_t frames = info.duration / scale;
    const std::size_t bgrBytes = std::size_t(width) * height * 3;
    // Kept whole where that is small, else by hash (the OpenDML file's pictures are 25 MB each).
    const bool keep = bgrBytes * frames <= (std::size_t{64} << 20);
    std::vector<std::vector<std::uint8_t>> delivered;
    std::vector<std::size_t> hashes;
    const std::vector<std::int64_t> slots = pictureSlots(path);
    FfmpegPipe ffmpeg(path, {"-map", "0:v:0", "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "bgr24"});
    ASSERT_TRUE(ffmpeg.running());
    std::vector<std::uint8_t> reference(bgrBytes), ahead(bgrBytes), picture;
    Widen widen(width, height);
    std::int64_t pictures = 0;  // read from ffmpeg so far; ahead holds the last of them when beyond the current
    bool aheadWaiting = false;
    for (std::int64_t n = 0; n < frames; ++n) {
        for (;;) {
            if (!aheadWaiting) {
                if (std::size_t(pictures) >= slots.size() || !ffmpeg.read(ahead)) break;
                ++pictures;
                aheadWaiting = true;
            }
            if (slots[std::size_t(pictures - 1)] > n && pictures > 1) break;
            std::swap(reference, ahead);
            aheadWaiting = false;
        }
        ASSERT_GT(pictures, 0) << "ffmpeg decodes no picture";
        const std::int64_t shown = pictures - 1 - (aheadWaiting ? 1 : 0);
        ASSERT_EQ(file.frame(std::int32_t(n * scale), width, height, &picture), halvorn::resNoError) << "frame " << n << " in sequence";
        const int worst = worstDifference(picture, widen(reference));
        ASSERT_LE(worst, 2) << "frame " << n << " in sequence differs from ffmpeg's picture " << shown << " by up to " << worst;
        hashes.push_back(hashOf(picture));
        if (keep) delivered.push_back(picture);
    }
    ffmpeg.finish();

    std::vector<std::int64_t> order(static_cast<std::size_t>(frames));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(13));
    if (orderedFrames > 0 && order.size() > std::size_t(orderedFrames)) order.resize(std::size_t(orderedFrames));
    std::vector<std::int64_t> backward = order;
    std::sort(backward.rbegin(), backward.rend());
    for (const auto& [name, indices] : {std::pair{"random", order}, std::pair{"backward", backward}})
        for (const std::int64_t n : indices) {
            ASSERT_EQ(file.frame(std::int32_t(n * scale), width, height, &picture), halvorn::resNoError) << "frame " << n << " in " << name << " order";
            const bool same =
                keep ? worstDifference(picture, delivered[std::size_t(n)]) <= 2 : hashOf(picture) == hashes[std::size_t(n)];
            ASSERT_TRUE(same) << "frame " << n << " in " << name << " order differs from the same frame in sequence";
        }
}

// The whole audio, twice (each first request rewinds), against ffmpeg: PCM as the file's samples
// (ffmpeg's lossless float widening), compressed audio as its 16-bit decode; silence between the
// end of ffmpeg's samples and the reported length.
void checkAudio(const PluginSession& file, const halvorn::FileInfoRecord& info, const std::string& path, bool pcm)
{
    FfmpegPipe ffmpeg(path, {"-map", "0:a:0", "-c:a", pcm ? "pcm_f32le" : "pcm_s16le", "-f", pcm ? "f32le" : "s16le"});
    const std::vector<std::uint8_t> bytes = ffmpeg.readAll();
    ASSERT_TRUE(ffmpeg.finish()) << "ffmpeg cannot decode the audio";
    const int channels = info.channelCount;
    const std::int64_t length = info.audioLength;
    ASSERT_GT(channels, 0);
    ASSERT_GT(length, 0);
    const std::size_t sampleBytes = pcm ? 4 : 2;
    const auto available = static_cast<std::int64_t>(bytes.size() / sampleBytes / std::size_t(channels));
    const auto expected = [&](std::int64_t frame, int channel) {
        if (frame >= available) return 0.0f;
        const std::size_t at = (std::size_t(frame) * std::size_t(channels) + std::size_t(channel)) * sampleBytes;
        if (pcm) {
            float v;
            std::memcpy(&v, bytes.data() + at, 4);
            return v;
        }
        std::int16_t v;
        std::memcpy(&v, bytes.data() + at, 2);
        return float(v) * 0x1p-15f;
    };
    constexpr std::uint32_t kChunk = 4096;
    std::vector<std::vector<float>> buffers(static_cast<std::size_t>(channels));
    for (int pass = 0; pass < 2; ++pass)
        for (std::int64_t position = 0; position < length; position += kChunk) {
            const auto count = static_cast<std::uint32_t>(std::min<std::int64_t>(kChunk, length - position));
            ASSERT_EQ(file.audio(position, count, buffers), halvorn::resNoError)
                << "import " << pass + 1 << " at frame " << position << " of " << length;
            for (std::uint32_t k = 0; k < count; ++k)
                for (int c = 0; c < channels; ++c) {
                    const float want = expected(position + k, c);
                    const float got = buffers[std::size_t(c)][k];
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want))
                        << "import " << pass + 1 << ", frame " << position + k << " channel " << c + 1 << ": " << got << " instead of "
                        << want << (position + k >= available ? " (silence after the end of ffmpeg's decode)" : "");
                }
        }
}

TEST_P(OtherWriters, EveryFrameAndTheWholeAudioAsFfmpegDecodesThem)
{
    const Row& row = GetParam();
    if (!row.fixture.needs.empty() && std::system(("( " + row.fixture.needs + " ) >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << row.fixture.writer << " (" << row.fixture.package << ") is not installed";
    SCOPED_TRACE(row.fixture.writer + ", " + row.fixture.layout + ", " + row.fixture.codec);
    const std::string path = make(row);
    ASSERT_FALSE(path.empty()) << row.fixture.writer << " could not write the file";

    PluginSession file(path);
    ASSERT_EQ(file.openResult, halvorn::resNoError);
    halvorn::FileInfoRecord info{};
    ASSERT_EQ(file.info(info), halvorn::resNoError);
    const std::string videoFrames = probe(path, "v", "nb_frames");
    if (!videoFrames.empty()) {
        ASSERT_EQ(+info.hasVideo, 1);
        const std::int64_t header = videoFrames == "N/A" ? mainHeaderFrames(path) : std::stoll(videoFrames);
        ASSERT_GT(+info.scale, 0);
        EXPECT_EQ(info.duration / info.scale, header) << "frames reported against the header's";
        checkFrames(file, info, path, row.fixture.orderedFrames);
    }
    if (const std::string audioCodec = probe(path, "a", "codec_name"); !audioCodec.empty()) {
        ASSERT_EQ(+info.hasAudio, 1);
        checkAudio(file, info, path, audioCodec.starts_with("pcm_"));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, OtherWriters, testing::ValuesIn(rows()),
                         [](const testing::TestParamInfo<Row>& info) { return rowName(info.param); });

}  // namespace

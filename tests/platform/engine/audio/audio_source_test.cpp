// AudioSource against the `ffmpeg` command on generated clips: PCM bytes unchanged, compressed audio
// as 16-bit PCM bit for bit, whole frames per read, the end, rewinds and seeks, broken files.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/amstream.h"
#include "platform/src/engine/audio/audio_source.h"
#include "tests/platform/graph_fixture.h"
#include "tests/support/avigen.h"

extern char** environ;

namespace {

using avigen::Audio;
using avigen::ClipOptions;
using avigen::Video;
using platform_impl::AudioSource;
using Bytes = std::vector<std::uint8_t>;

// Runs a program found on PATH with exactly these arguments and returns its standard output.
Bytes runAndCapture(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    Bytes out;
    std::uint8_t buffer[65536];
    ssize_t n;
    while (spawned == 0 && (n = ::read(fds[0], buffer, sizeof buffer)) > 0) out.insert(out.end(), buffer, buffer + n);
    close(fds[0]);
    int status = 0;
    if (spawned == 0) waitpid(pid, &status, 0);
    EXPECT_EQ(spawned, 0) << "cannot run " << args[0];
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << args[0] << " failed";
    return out;
}

// The file's own audio bytes (rawFormat: the raw muxer of the PCM type), or its decode to s16le.
Bytes ffmpegAudio(const std::string& path, const char* rawFormat) {
    const bool copy = std::strcmp(rawFormat, "s16le-decoded") != 0;
    return runAndCapture({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:a:0", "-f", copy ? rawFormat : "s16le",
                          "-c:a", copy ? "copy" : "pcm_s16le", "-"});
}

std::unique_ptr<AudioSource> openSource(const std::string& path) {
    std::unique_ptr<AudioSource> source;
    EXPECT_EQ(AudioSource::open(path, source), S_OK) << path;
    return source;
}

// Reads to the end in reads of `capacity` bytes, checking that each read holds whole frames only.
Bytes readAll(AudioSource& source, std::uint32_t capacity, HRESULT* last = nullptr) {
    const std::uint32_t frameBytes = source.format().nBlockAlign;
    const std::uint32_t fits = capacity / frameBytes * frameBytes;
    Bytes all, buffer(capacity, 0xEE);
    for (;;) {
        std::uint32_t actual = 12345;
        const HRESULT hr = source.read(buffer.data(), capacity, &actual);
        if (hr != S_OK) {
            EXPECT_EQ(actual, 0u);
            if (last != nullptr) *last = hr;
            return all;
        }
        EXPECT_GT(actual, 0u);
        EXPECT_LE(actual, fits);
        EXPECT_EQ(actual % frameBytes, 0u);
        all.insert(all.end(), buffer.begin(), buffer.begin() + actual);
        if (actual < fits) {
            // A short read happens only at the end.
            std::uint32_t more = 1;
            EXPECT_EQ(source.read(buffer.data(), capacity, &more), MS_S_ENDOFSTREAM);
            EXPECT_EQ(more, 0u);
            if (last != nullptr) *last = MS_S_ENDOFSTREAM;
            return all;
        }
    }
}

// WAVEFORMATEX is packed: the assertions take its members by value from this copy.
struct Format {
    unsigned wFormatTag, nChannels, nSamplesPerSec, nAvgBytesPerSec, nBlockAlign, wBitsPerSample, cbSize;
};
Format plain(const WAVEFORMATEX& f) {
    return {f.wFormatTag, f.nChannels, f.nSamplesPerSec, f.nAvgBytesPerSec, f.nBlockAlign, f.wBitsPerSample, f.cbSize};
}

struct Case {
    const char* name;
    Audio audio;
    int channels, sampleRate;
    double seconds;
    const char* ffmpegFormat;  // raw muxer for a stream copy, or "s16le-decoded"
    unsigned tag;              // as delivered
    unsigned bits;
    Video video = Video::None;
};

ClipOptions clipFor(const Case& c) {
    ClipOptions o;
    o.video = c.video;
    o.frames = 10;
    o.audio = c.audio;
    o.channels = c.channels;
    o.sampleRate = c.sampleRate;
    o.audioSeconds = c.seconds;
    return o;
}

class AudioSourceFiles : public testing::TestWithParam<Case> {};

TEST_P(AudioSourceFiles, DeliversWhatFfmpegGivesThenEndsAndRewinds) {
    const Case c = GetParam();
    const ClipOptions o = clipFor(c);
    const std::string path = avigen::clipPath(o);
    const Bytes expected = ffmpegAudio(path, c.ffmpegFormat);
    ASSERT_FALSE(expected.empty());

    auto source = openSource(path);
    ASSERT_TRUE(source);
    const Format f = plain(source->format());
    EXPECT_EQ(f.wFormatTag, c.tag);
    EXPECT_EQ(f.nChannels, static_cast<unsigned>(c.channels));
    EXPECT_EQ(f.nSamplesPerSec, static_cast<unsigned>(c.sampleRate));
    EXPECT_EQ(f.wBitsPerSample, c.bits);
    EXPECT_EQ(f.nBlockAlign, c.channels * c.bits / 8);
    EXPECT_EQ(f.nAvgBytesPerSec, f.nBlockAlign * f.nSamplesPerSec);
    EXPECT_EQ(f.cbSize, c.tag == WAVE_FORMAT_EXTENSIBLE ? 22u : 0u);
    EXPECT_TRUE(source->canSeek());

    const std::int64_t frames = static_cast<std::int64_t>(expected.size() / f.nBlockAlign);
    EXPECT_EQ(source->frameCount(), frames);
    if (std::strcmp(c.ffmpegFormat, "s16le-decoded") != 0) {
        EXPECT_EQ(frames, avigen::audioFrames(o)) << "PCM holds what was fed";
    }
    EXPECT_EQ(source->duration(), (frames * 10'000'000 + c.sampleRate - 1) / c.sampleRate);
    EXPECT_EQ(source->duration() * c.sampleRate / 10'000'000, frames) << "the length comes back from the duration";

    // Capacities that are not a multiple of the frame size: whole frames only.
    const std::uint32_t odd = f.nBlockAlign * 1001 + f.nBlockAlign / 2 + 1;
    HRESULT last = S_OK;
    EXPECT_EQ(readAll(*source, odd, &last), expected);
    EXPECT_EQ(last, MS_S_ENDOFSTREAM);
    std::uint8_t byte[64];
    std::uint32_t actual = 7;
    EXPECT_EQ(source->read(byte, sizeof byte, &actual), MS_S_ENDOFSTREAM) << "the end stays the end";
    EXPECT_EQ(actual, 0u);

    ASSERT_EQ(source->seek(0), S_OK);
    EXPECT_EQ(readAll(*source, f.nBlockAlign * 4096 + 3), expected) << "a rewind gives the first pass again";
}

constexpr unsigned kPcm = WAVE_FORMAT_PCM, kExtensible = WAVE_FORMAT_EXTENSIBLE;

// ffmpeg writes WAVEFORMATEXTENSIBLE for more than two channels or more than 16 bits: the file's tag is kept.
INSTANTIATE_TEST_SUITE_P(
    AudioSource, AudioSourceFiles,
    testing::Values(Case{"u8_stereo_3s", Audio::PcmU8, 2, 44100, 3.0, "u8", kPcm, 8},
                    Case{"s16_mono", Audio::PcmS16, 1, 48000, 0.5, "s16le", kPcm, 16},
                    Case{"s16_stereo_with_video", Audio::PcmS16, 2, 44100, -1, "s16le", kPcm, 16, Video::Mjpeg},
                    Case{"s16_6ch", Audio::PcmS16, 6, 48000, 0.3, "s16le", kExtensible, 16},
                    Case{"s24_stereo", Audio::PcmS24, 2, 48000, 0.5, "s24le", kExtensible, 24},
                    Case{"s32_stereo", Audio::PcmS32, 2, 32000, 0.5, "s32le", kExtensible, 32},
                    Case{"f32_stereo", Audio::PcmF32, 2, 44100, 0.5, "f32le", kExtensible, 32},
                    Case{"f64_mono", Audio::PcmF64, 1, 22050, 0.5, "f64le", kExtensible, 64},
                    Case{"adpcm_ms_stereo", Audio::AdpcmMs, 2, 44100, 0.7, "s16le-decoded", kPcm, 16},
                    Case{"adpcm_ima_mono", Audio::AdpcmIma, 1, 22050, 0.7, "s16le-decoded", kPcm, 16},
                    Case{"mp3_stereo", Audio::Mp3, 2, 44100, 0.7, "s16le-decoded", kPcm, 16},
                    // More than the 1 MB decoded at a time (twice that): reads across its end.
                    Case{"mp3_stereo_12s", Audio::Mp3, 2, 44100, 12.0, "s16le-decoded", kPcm, 16},
                    Case{"mp3_mono_with_video", Audio::Mp3, 1, 48000, -1, "s16le-decoded", kPcm, 16, Video::Mjpeg},
                    Case{"aac_stereo", Audio::Aac, 2, 48000, 0.7, "s16le-decoded", kPcm, 16},
                    Case{"aac_mono", Audio::Aac, 1, 22050, 1.0, "s16le-decoded", kPcm, 16},
                    Case{"ac3_stereo", Audio::Ac3, 2, 48000, 0.7, "s16le-decoded", kPcm, 16},
                    Case{"mp2_stereo", Audio::Mp2, 2, 44100, 0.7, "s16le-decoded", kPcm, 16},
                    Case{"mp2_mono_with_video", Audio::Mp2, 1, 48000, -1, "s16le-decoded", kPcm, 16, Video::Mjpeg}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// ADTS-framed AAC in AVI, as the ffmpeg command writes it from an .aac file (a stream copy: every
// chunk one ADTS frame, no AudioSpecificConfig): its length from the frame headers, as decoded.
TEST(AudioSource, AdtsFramedAacAsFfmpegCopiesItIntoAvi) {
    struct Removed {
        std::filesystem::path folder;
        ~Removed() {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } temp{std::filesystem::temp_directory_path() / ("audio_source_adts_" + std::to_string(getpid()))};
    std::filesystem::create_directories(temp.folder);
    struct AdtsCase {
        int channels, sampleRate;
        const char* seconds;
    };
    for (const AdtsCase c : {AdtsCase{2, 44100, "1.3"}, AdtsCase{1, 22050, "0.6"}}) {
        SCOPED_TRACE(c.sampleRate);
        const std::string name = (temp.folder / ("adts_" + std::to_string(c.sampleRate))).string();
        runAndCapture({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                       "sine=frequency=440:sample_rate=" + std::to_string(c.sampleRate) + ":duration=" + c.seconds, "-ac",
                       std::to_string(c.channels), "-c:a", "aac", "-f", "adts", name + ".aac"});
        runAndCapture({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", name + ".aac", "-c:a", "copy", name + ".avi"});
        const Bytes expected = ffmpegAudio(name + ".avi", "s16le-decoded");
        ASSERT_FALSE(expected.empty());
        auto source = openSource(name + ".avi");
        ASSERT_TRUE(source);
        const std::uint32_t frameBytes = source->format().nBlockAlign;
        ASSERT_EQ(frameBytes, static_cast<std::uint32_t>(c.channels * 2));
        EXPECT_EQ(source->frameCount(), static_cast<std::int64_t>(expected.size() / frameBytes));
        EXPECT_EQ(readAll(*source, frameBytes * 1500), expected);
    }
}

TEST(AudioSource, FrameCountOfThreeSecondsAtCdRate) {
    // 3 s at 44.1 kHz: the header's 132300 frames, not the bitrate estimate of AVStream.duration.
    ClipOptions o;
    o.video = Video::None;
    o.audio = Audio::PcmU8;
    o.sampleRate = 44100;
    o.audioSeconds = 3;
    auto source = openSource(avigen::clipPath(o));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->frameCount(), 132300);
    EXPECT_EQ(source->duration(), 30'000'000);
}

// A seek elsewhere than 0 continues exactly at frame t x rate / 10^7, forward and backward.
TEST(AudioSource, SeekLandsOnTheSampleFrameOfTheTime) {
    struct SeekCase {
        Audio audio;
        int channels;
        const char* ffmpegFormat;
    };
    for (const SeekCase c : {SeekCase{Audio::PcmS16, 2, "s16le"}, SeekCase{Audio::PcmF32, 1, "f32le"},
                             SeekCase{Audio::AdpcmMs, 2, "s16le-decoded"}, SeekCase{Audio::Mp3, 2, "s16le-decoded"}}) {
        SCOPED_TRACE(avigen::audioName(c.audio));
        ClipOptions o;
        o.video = Video::None;
        o.audio = c.audio;
        o.channels = c.channels;
        o.sampleRate = 44100;
        o.audioSeconds = 1.0;
        const std::string path = avigen::clipPath(o);
        const Bytes expected = ffmpegAudio(path, c.ffmpegFormat);
        auto source = openSource(path);
        ASSERT_TRUE(source);
        const std::uint32_t frameBytes = source->format().nBlockAlign;
        for (const std::int64_t t : {std::int64_t{6'543'210}, std::int64_t{1'234'567}, std::int64_t{9'999'999}, std::int64_t{227}}) {
            SCOPED_TRACE(t);
            ASSERT_EQ(source->seek(t), S_OK);
            const std::size_t from = static_cast<std::size_t>(t * 44100 / 10'000'000) * frameBytes;
            ASSERT_LT(from, expected.size());
            EXPECT_EQ(readAll(*source, frameBytes * 777), Bytes(expected.begin() + static_cast<std::ptrdiff_t>(from), expected.end()));
        }
        ASSERT_EQ(source->seek(source->duration() + 1), S_OK);
        std::uint8_t buffer[64];
        std::uint32_t actual = 1;
        EXPECT_EQ(source->read(buffer, sizeof buffer, &actual), MS_S_ENDOFSTREAM) << "beyond the end";
        ASSERT_EQ(source->seek(0), S_OK);
        EXPECT_EQ(readAll(*source, 4096), expected);
    }
}

// A video graph learns the file, finds no video stream, and lets the file go: the audio is
// learned later, on the demuxer the search left, with its file opened again.
void learnWithoutAudio(const std::string& path) {
    platform_testing::Ref<IAMMultiMediaStream> graph = platform_testing::newGraph();
    EXPECT_EQ(graph->Initialize(STREAMTYPE_READ, 0, nullptr), S_OK);
    EXPECT_EQ(graph->AddMediaStream(nullptr, &MSPID_PrimaryVideo, 0, nullptr), S_OK);
    const std::u16string wide = platform_testing::utf16(path);
    graph->OpenFile(reinterpret_cast<LPCWSTR>(wide.c_str()), AMMSF_NOCLOCK);
}

// Audio learned after the file was let go counts each packet once: the length is what the ffmpeg
// command decodes, not a block more.
TEST(AudioSource, LengthLearnedAfterTheFileWasLetGoIsTheDecodedOne) {
    for (const Audio audio : {Audio::AdpcmMs, Audio::AdpcmIma, Audio::Mp3, Audio::Aac}) {
        SCOPED_TRACE(avigen::audioName(audio));
        ClipOptions o;
        o.video = Video::None;
        o.audio = audio;
        o.channels = 1;
        o.sampleRate = 44100;
        o.audioSeconds = 0.7;
        const std::string path = avigen::clipPath(o);
        learnWithoutAudio(path);
        auto source = openSource(path);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->frameCount(), static_cast<std::int64_t>(ffmpegAudio(path, "s16le-decoded").size() / 2));
    }
}

// A header that counts chunks in dwLength (171 for 3.97 s), or one frame short where the file has
// no index, does not shorten the stream: every sample frame the file holds is there, read in
// order, and after seeks in random and reverse order, each order in a source of its own; also
// where the facts were learned by a source that found no video and let the file go since.
TEST(AudioSource, HeaderLengthShortOfTheDataKeepsEverySampleFrameInEveryOrder) {
    const struct {
        const char* name;
        const char* key;  // of the cached file
        std::string (*write)(const std::string&);
        std::int64_t frames;
    } cases[] = {
        {"dwLength counts chunks", "pcm_s16_44k_3.97s_chunk_counted", avigen::writeChunkCountedPcmClip, 175077},
        {"no index, dwLength one short", "pcm_s16_44k_1s_unindexed_one_short", avigen::writeUnindexedShortPcmClip, 44100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = avigen::cachedFile(c.key, c.write);
        learnWithoutAudio(path);
        const Bytes expected = ffmpegAudio(path, "s16le");
        ASSERT_EQ(expected.size(), static_cast<std::size_t>(c.frames) * 4);
        std::vector<std::int64_t> times;  // every tenth of the length, and the last sample frame's
        for (int i = 0; i < 10; ++i) times.push_back(c.frames * i / 10 * 10'000'000LL / 44100);
        times.push_back((c.frames - 1) * 10'000'000LL / 44100 + 1);
        std::vector<std::int64_t> shuffled = times;
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(22));
        const struct {
            const char* name;
            std::vector<std::int64_t> times;
        } orders[] = {{"in sequence", {0}}, {"in random order", shuffled}, {"in reverse", {times.rbegin(), times.rend()}}};
        for (const auto& order : orders) {
            SCOPED_TRACE(order.name);
            auto source = openSource(path);
            ASSERT_TRUE(source);
            EXPECT_EQ(source->frameCount(), c.frames);
            for (const std::int64_t t : order.times) {
                SCOPED_TRACE(t);
                ASSERT_EQ(source->seek(t), S_OK);
                const auto from = static_cast<std::ptrdiff_t>(t * 44100 / 10'000'000 * 4);
                EXPECT_EQ(readAll(*source, 4 * 4096), Bytes(expected.begin() + from, expected.end()));
            }
        }
    }
}

TEST(AudioSource, FileWithoutAudioIsNotConnected) {
    ClipOptions o;
    o.video = Video::Mjpeg;
    o.frames = 3;
    std::unique_ptr<AudioSource> source;
    EXPECT_EQ(AudioSource::open(avigen::clipPath(o), source), VFW_E_NOT_CONNECTED);
    EXPECT_FALSE(source);
}

TEST(AudioSource, NotAMediaFileFailsWithAnotherStatus) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / ("audio_source_text_" + std::to_string(getpid()) + ".avi");
    std::ofstream(path) << "this is not a RIFF file at all\n";
    std::unique_ptr<AudioSource> source;
    const HRESULT hr = AudioSource::open(path.string(), source);
    EXPECT_LT(hr, 0);
    EXPECT_NE(hr, VFW_E_NOT_CONNECTED);
    EXPECT_FALSE(source);
    std::filesystem::remove(path);
}

TEST(AudioSource, ReadArgumentsAreChecked) {
    ClipOptions o;
    o.video = Video::None;
    o.audio = Audio::PcmS16;
    o.audioSeconds = 0.1;
    auto source = openSource(avigen::clipPath(o));
    ASSERT_TRUE(source);
    std::uint8_t buffer[8];
    std::uint32_t actual = 9;
    EXPECT_EQ(source->read(buffer, sizeof buffer, nullptr), E_POINTER);
    EXPECT_EQ(source->read(nullptr, sizeof buffer, &actual), E_POINTER);
    EXPECT_EQ(source->read(buffer, 3, &actual), E_INVALIDARG) << "less than one 4-byte frame";
    EXPECT_EQ(actual, 0u);
    EXPECT_EQ(source->read(buffer, sizeof buffer, &actual), S_OK) << "nothing was consumed by the refusals";
    EXPECT_EQ(actual, 8u);
}

// Cut or damaged files deliver a prefix of the real audio, then end or fail; nothing crashes.
TEST(AudioSource, TruncatedAndDamagedFilesDeliverWhatIsReadable) {
    for (const Audio audio : {Audio::PcmS16, Audio::AdpcmIma, Audio::Mp3}) {
        SCOPED_TRACE(avigen::audioName(audio));
        ClipOptions o;
        o.video = Video::Mjpeg;
        o.frames = 25;
        o.audio = audio;
        const std::string path = avigen::clipPath(o);
        auto whole = openSource(path);
        ASSERT_TRUE(whole);
        const Bytes complete = readAll(*whole, 10000);

        std::ifstream in(path, std::ios::binary);
        const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        struct Damage {
            const char* what;
            Bytes bytes;
        };
        Bytes damaged = file;
        for (std::size_t i = damaged.size() / 2; i < damaged.size() / 2 + 3000 && i < damaged.size(); ++i)
            damaged[i] = static_cast<std::uint8_t>(i * 131);
        for (const Damage& d : {Damage{"cut at 60%", Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() * 6 / 10))},
                                Damage{"cut in the header", Bytes(file.begin(), file.begin() + 300)},
                                Damage{"3000 bytes overwritten in the middle", damaged}}) {
            SCOPED_TRACE(d.what);
            const std::filesystem::path copy =
                std::filesystem::temp_directory_path() / ("audio_source_damaged_" + std::to_string(getpid()) + ".avi");
            std::ofstream(copy, std::ios::binary).write(reinterpret_cast<const char*>(d.bytes.data()), static_cast<std::streamsize>(d.bytes.size()));
            std::unique_ptr<AudioSource> source;
            if (AudioSource::open(copy.string(), source) == S_OK) {
                HRESULT last = S_OK;
                const Bytes got = readAll(*source, 4001, &last);
                EXPECT_TRUE(last == MS_S_ENDOFSTREAM || last < 0);
                // Up to the damage the audio is the real one.
                const std::size_t prefix = std::min<std::size_t>(got.size(), complete.size() / 3);
                EXPECT_TRUE(std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(prefix), complete.begin()));
                if (last < 0) {
                    std::uint32_t actual = 1;
                    std::uint8_t buffer[64];
                    EXPECT_EQ(source->read(buffer, sizeof buffer, &actual), last) << "a failure stays until a seek";
                }
                EXPECT_EQ(source->seek(0), S_OK);
            }
            std::filesystem::remove(copy);
        }
    }
}

// Layouts other writers make, each of which once cost the audio (fault before the mend in the
// name): the stream opens, reads to its end as the ffmpeg command decodes it, and gives the same
// bytes again after every rewind (compressed audio from a new decoder each time).
struct LayoutCase {
    const char* name;
    ClipOptions options;
    const char* ffmpegFormat;  // raw muxer for a stream copy, or "s16le-decoded"
};

ClipOptions layout(Audio audio, void (*tweak)(ClipOptions&), int sampleRate = 48000) {
    ClipOptions o;
    o.video = Video::Mjpeg;
    o.frames = 25;
    o.audio = audio;
    o.sampleRate = sampleRate;
    tweak(o);
    return o;
}

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class AudioSourceLayouts : public testing::TestWithParam<LayoutCase> {};

TEST_P(AudioSourceLayouts, ReadToTheEndAsFfmpegDecodesAndAgainAfterEachRewind) {
    const LayoutCase& c = GetParam();
    const std::string path = avigen::clipPath(c.options);
    const Bytes expected = ffmpegAudio(path, c.ffmpegFormat);
    ASSERT_FALSE(expected.empty());
    auto source = openSource(path);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->frameCount(), static_cast<std::int64_t>(expected.size() / source->format().nBlockAlign));
    for (const std::uint32_t capacity : {32768u, 4000u, 1000000u}) {
        SCOPED_TRACE(capacity);
        ASSERT_EQ(source->seek(0), S_OK);
        EXPECT_EQ(readAll(*source, capacity), expected);
    }
}

void unflagged(ClipOptions& o) { o.audioIndexUnflagged = true; }
void startAt2(ClipOptions& o) { o.audioStart = 2; }
void cutMidFrame(ClipOptions& o) { o.audioCutBytes = 200; }
void perSecond(ClipOptions& o) { o.audioChunkSeconds = 1; }
void cutMidFramePerSecond(ClipOptions& o) {
    o.audioCutBytes = 300;
    o.audioChunkSeconds = 1;
}
void twoSecondChunks(ClipOptions& o) { o.audioChunkSeconds = 2; }
void leading(ClipOptions& o) { o.audioLeadSeconds = 0.5; }
void allFirst(ClipOptions& o) { o.audioLeadSeconds = 100; }
void plain(ClipOptions&) {}
void shorter(ClipOptions& o) { o.audioSeconds = 0.6; }
void trimmed(ClipOptions& o) { o.audioTrimBytes = 101; }

INSTANTIATE_TEST_SUITE_P(
    AudioSource, AudioSourceLayouts,
    testing::Values(LayoutCase{"A1_s16_unflagged", layout(Audio::PcmS16, unflagged), "s16le"},
                    LayoutCase{"A1_mp3_unflagged", layout(Audio::Mp3, unflagged, 44100), "s16le-decoded"},
                    LayoutCase{"A1_aac_unflagged", layout(Audio::Aac, unflagged), "s16le-decoded"},
                    LayoutCase{"A1_mp3_dwStart_2", layout(Audio::Mp3, startAt2, 44100), "s16le-decoded"},
                    LayoutCase{"A1_s16_dwStart_2", layout(Audio::PcmS16, startAt2), "s16le"},
                    LayoutCase{"A3_ac3_cut_mid_frame", layout(Audio::Ac3, cutMidFrame), "s16le-decoded"},
                    LayoutCase{"A3_ac3_cut_mid_frame_per_second", layout(Audio::Ac3, [](ClipOptions& o) {
                                   o.audioCutBytes = 300;
                                   o.audioChunkSeconds = 1;
                               }), "s16le-decoded"},
                    LayoutCase{"A4_aac", layout(Audio::Aac, plain), "s16le-decoded"},
                    LayoutCase{"A4_ac3", layout(Audio::Ac3, plain), "s16le-decoded"},
                    LayoutCase{"A4_ac3_per_second", layout(Audio::Ac3, perSecond), "s16le-decoded"},
                    LayoutCase{"s16_per_second", layout(Audio::PcmS16, perSecond), "s16le"},
                    LayoutCase{"u8_chunks_of_two_seconds", layout(Audio::PcmU8, twoSecondChunks, 22050), "u8"},
                    LayoutCase{"s16_half_a_second_ahead", layout(Audio::PcmS16, leading), "s16le"},
                    LayoutCase{"mp3_all_before_the_video", layout(Audio::Mp3, allFirst, 44100), "s16le-decoded"},
                    LayoutCase{"s16_8000", layout(Audio::PcmS16, plain, 8000), "s16le"},
                    LayoutCase{"s16_11024", layout(Audio::PcmS16, plain, 11024), "s16le"},
                    LayoutCase{"aac_11025", layout(Audio::Aac, plain, 11025), "s16le-decoded"},
                    LayoutCase{"mp3_22050", layout(Audio::Mp3, plain, 22050), "s16le-decoded"},
                    LayoutCase{"mp3_vbr", layout(Audio::Mp3Vbr, plain, 44100), "s16le-decoded"},
                    // MP3's length from its frame headers where the packets are whole frames, from
                    // decoding where they are not (a first frame cut).
                    LayoutCase{"mp3_cut_mid_frame", layout(Audio::Mp3, cutMidFrame, 44100), "s16le-decoded"},
                    LayoutCase{"mp3_per_second", layout(Audio::Mp3, perSecond, 44100), "s16le-decoded"},
                    LayoutCase{"mp3_cut_mid_frame_per_second", layout(Audio::Mp3, cutMidFramePerSecond, 44100), "s16le-decoded"},
                    LayoutCase{"mp3_vbr_cut_mid_frame_per_second", layout(Audio::Mp3Vbr, cutMidFramePerSecond, 44100), "s16le-decoded"},
                    LayoutCase{"aac_shorter_than_the_video", layout(Audio::Aac, shorter), "s16le-decoded"},
                    // AAC's likewise where each packet is one access unit (the chunks numbered one
                    // by one, the first decoding alone to one block), from decoding where not.
                    LayoutCase{"aac_half_a_second_ahead", layout(Audio::Aac, leading), "s16le-decoded"},
                    LayoutCase{"aac_dwStart_2", layout(Audio::Aac, startAt2, 44100), "s16le-decoded"},
                    LayoutCase{"aac_cut_mid_frame", layout(Audio::Aac, cutMidFrame), "s16le-decoded"},
                    LayoutCase{"aac_per_second", layout(Audio::Aac, perSecond), "s16le-decoded"},
                    // ADPCM's from its blocks, the last one short (IMA: ending mid-group too).
                    LayoutCase{"adpcm_ms_last_block_short", layout(Audio::AdpcmMs, trimmed), "s16le-decoded"},
                    LayoutCase{"adpcm_ima_last_block_short", layout(Audio::AdpcmIma, trimmed, 22050), "s16le-decoded"},
                    LayoutCase{"adpcm_ima_unflagged", layout(Audio::AdpcmIma, unflagged), "s16le-decoded"},
                    // MP2 (MPEG audio layer II) is decoded for its length: a counter that took its
                    // frame headers as MP3's are taken would have to give the same.
                    LayoutCase{"mp2", layout(Audio::Mp2, plain, 44100), "s16le-decoded"},
                    LayoutCase{"mp2_22050", layout(Audio::Mp2, plain, 22050), "s16le-decoded"},
                    LayoutCase{"mp2_per_second", layout(Audio::Mp2, perSecond), "s16le-decoded"},
                    LayoutCase{"mp2_cut_mid_frame_per_second", layout(Audio::Mp2, cutMidFramePerSecond, 44100), "s16le-decoded"}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

}  // namespace

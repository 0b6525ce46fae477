// Whole generated files imported through xImportEntry in chunks, against the ffmpeg command's own
// decode of the same file: equal bit for bit, then silence beyond the end.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "hostapp/runtime/runtime.h"
#include "importer/audio/audio_handler.h"
#include "importer/entry/entry.h"
#include "importer/host/records.h"
#include "importer/host/results.h"
#include "importer/host/selectors.h"
#include "importer/instance/local_rec.h"
#include "tests/support/avigen.h"

#include <unistd.h>

namespace halvorn {
namespace {

struct FileCase {
    const char* name;
    avigen::Audio audio;
    int channels;
    bool compressed;  // ffmpeg's reference: its 16-bit decode scaled by 2^-15
};

const FileCase kFiles[] = {
    {"pcm u8", avigen::Audio::PcmU8, 2, false},       {"pcm s16 mono", avigen::Audio::PcmS16, 1, false},
    {"pcm s16 stereo", avigen::Audio::PcmS16, 2, false}, {"pcm s24", avigen::Audio::PcmS24, 2, false},
    {"pcm s32", avigen::Audio::PcmS32, 2, false},     {"pcm f32", avigen::Audio::PcmF32, 2, false},
    {"pcm f64", avigen::Audio::PcmF64, 2, false},     {"adpcm", avigen::Audio::AdpcmMs, 2, true},
    {"mp3", avigen::Audio::Mp3, 2, true},
};

// A stream from popen must be closed with pclose, which also waits for the command to end. The
// exit status is dropped, so a failed command shows only as missing output; the tests therefore
// assert that the reference is not empty.
struct PipeCloser {
    void operator()(FILE* pipe) const { pclose(pipe); }
};

// The ffmpeg command's decode, interleaved floats.
std::vector<float> ffmpegDecode(const std::string& path, bool compressed)
{
    // Both forms are raw samples without a container header, so the bytes read back can be taken
    // as samples from the first one on.
    const std::string command = "ffmpeg -v error -i '" + path + "' " +
                                (compressed ? "-f s16le -c:a pcm_s16le -" : "-f f32le -c:a pcm_f32le -");
    std::unique_ptr<FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
    std::vector<std::uint8_t> bytes;
    if (pipe) {
        std::uint8_t chunk[65536];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe.get())) > 0;) {
            bytes.insert(bytes.end(), chunk, chunk + n);
        }
    }
    std::vector<float> samples;
    if (compressed) {
        // Bytes are taken in pairs and an odd last one is dropped. Scaling by a power of two is
        // exact in a float: 16384 becomes 0.5 and -32768 becomes -1.0, so the result can be
        // compared bit for bit.
        for (std::size_t i = 0; i + 2 <= bytes.size(); i += 2) {
            std::int16_t v;
            std::memcpy(&v, bytes.data() + i, 2);
            samples.push_back(static_cast<float>(v) * 0x1p-15f);
        }
    } else {
        // The division drops an incomplete last float, and copying raw bytes keeps each sample's
        // bit pattern as ffmpeg wrote it.
        samples.resize(bytes.size() / 4);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
    }
    return samples;
}

// Holds one importer session per test suite and one open file at a time, in slot_. AudioLayouts
// inherits the suite functions, so startup and shutdown run once for each of the two suites. A
// test that goes through several files must close and clear slot_ between them.
class AudioFile : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartupRecord startupRecord{};
        xImportEntry(selStartup, host::hostParams(), reinterpret_cast<std::intptr_t>(&startupRecord), 0);
    }
    static void TearDownTestSuite() { xImportEntry(selShutdown, host::hostParams(), 0, 0); }

    // Opens the file; "" or why it could not.
    std::string open(const std::string& path)
    {
        // Kept in a member because the record holds only a pointer to the characters, which this
        // way stays valid after open returns.
        path16_ = host::toUtf16(path);
        OpenFileRecord record{};
        record.filePath = path16_.c_str();
        const std::int32_t result = xImportEntry(selOpenFile, host::hostParams(), reinterpret_cast<std::intptr_t>(&slot_),
                                                 reinterpret_cast<std::intptr_t>(&record));
        if (result != resNoError || slot_.fileRef == nullptr) {
            return "selOpenFile answered " + std::to_string(result);
        }
        // The file is open by now, so slot_ still refers to it and TearDown closes it even though
        // this answer is a failure.
        if ((*slot_.fileRef)->audioHandler == nullptr) {
            return "the file opened without an audio handler";
        }
        return "";
    }
    void TearDown() override
    {
        // Runs after each test, also one that stopped at a failed ASSERT. Null means that nothing
        // was opened or that the test has already closed its file and cleared slot_.
        if (slot_.fileRef != nullptr) {
            xImportEntry(selCloseFile, host::hostParams(), reinterpret_cast<std::intptr_t>(&slot_),
                         reinterpret_cast<std::intptr_t>(slot_.fileRef));
        }
    }
    // Asks for count frames from position on, into one buffer per element of channels. The request
    // is given no channel count, so the caller sizes channels from the handler's
    // outputChannelCount.
    std::int32_t importRun(std::int64_t position, std::uint32_t count, std::vector<std::vector<float>>& channels)
    {
        std::vector<float*> buffers;
        for (auto& channel : channels) {
            // Prefilled with a value far from silence, so a sample the importer leaves unwritten
            // fails the comparison instead of passing as zero.
            channel.assign(count, -9.0f);
            buffers.push_back(channel.data());
        }
        AudioRequest request{};
        request.position = position;
        request.frameCount = count;
        request.channelBuffers = buffers.data();
        return xImportEntry(selImportAudio, host::hostParams(), reinterpret_cast<std::intptr_t>(slot_.fileRef),
                            reinterpret_cast<std::intptr_t>(&request));
    }

    std::u16string path16_;
    FileRefSlot slot_{};
};

TEST_F(AudioFile, WholeAudioInChunksEqualsTheFfmpegDecode)
{
    for (const FileCase& file : kFiles) {
        SCOPED_TRACE(file.name);
        avigen::ClipOptions options;
        options.video = avigen::Video::None;
        options.audio = file.audio;
        options.channels = file.channels;
        options.audioSeconds = 0.5;
        options.plainWaveFormat = true;  // the open refuses WAVE_FORMAT_EXTENSIBLE
        std::string path;
        ASSERT_NO_THROW(path = avigen::clipPath(options));
        const std::vector<float> reference = ffmpegDecode(path, file.compressed);
        ASSERT_FALSE(reference.empty()) << "ffmpeg decoded nothing from " << path;
        ASSERT_EQ(open(path), "");
        const AudioHandler& handler = *(*slot_.fileRef)->audioHandler;
        const std::uint32_t channelCount = handler.outputChannelCount;
        // Checked before the count serves as divisor and stride: a stereo reference of 48000
        // floats is 24000 frames, and channel 1 of frame 5 lies at index 11.
        ASSERT_EQ(channelCount, static_cast<std::uint32_t>(file.channels));
        const std::int64_t total = handler.totalSamples;
        const auto referenceFrames = static_cast<std::int64_t>(reference.size() / channelCount);
        ASSERT_GT(total, 0);

        // The passes share one open file, so each after the first jumps back from beyond the end
        // to 0. A size of 1 makes each frame a call of its own, which shows state lost between
        // calls.
        for (std::uint32_t chunk : {1u, 1000u, 4096u, 100000u}) {
            SCOPED_TRACE(chunk);
            std::vector<std::vector<float>> channels(channelCount);
            // From position 0 on (a rewind), to a little beyond the end.
            for (std::int64_t position = 0; position < total + 10;) {
                ASSERT_EQ(importRun(position, chunk, channels), resNoError) << "at " << position;
                for (std::uint32_t k = 0; k < chunk; ++k) {
                    const std::int64_t frame = position + k;
                    for (std::uint32_t c = 0; c < channelCount; ++c) {
                        const float expected = frame >= total || frame >= referenceFrames
                                                   ? 0.0f
                                                   : reference[static_cast<std::size_t>(frame) * channelCount + c];
                        if (frame < total && frame >= referenceFrames) {
                            continue;  // the importer's length runs past ffmpeg's: nothing to compare
                        }
                        // Compares bit patterns, so -0.0 does not pass as 0.0 and silence has to
                        // be positive zero.
                        ASSERT_EQ(std::bit_cast<std::uint32_t>(channels[c][k]), std::bit_cast<std::uint32_t>(expected))
                            << "frame " << frame << " channel " << c << ": " << channels[c][k] << " vs " << expected;
                    }
                }
                position += chunk;
            }
        }
        // Closes this row's file by hand before the next open reuses slot_. Clearing the slot
        // keeps the TearDown that gtest calls at the end from closing the same file twice.
        TearDown();
        slot_ = {};
    }
}


// Layouts other writers make, through xImportEntry: every import from position 0 (a rewind) gives
// the ffmpeg command's decode (PCM: the file's samples) bit for bit, then silence where the audio
// ends before the reported length. What each row answered before it was mended is in its name.
struct LayoutRow {
    const char* name;
    avigen::ClipOptions options;
    bool compressed;
};

// Gives the layout rows a common base of 25 Mjpeg frames beside the audio. audioSeconds stays at
// its default here, so a row that sets it chooses the audio's length apart from the video's.
avigen::ClipOptions withVideo(avigen::Audio audio, int sampleRate = 48000)
{
    avigen::ClipOptions o;
    o.video = avigen::Video::Mjpeg;
    o.frames = 25;
    o.audio = audio;
    o.sampleRate = sampleRate;
    return o;
}

// The tweak runs last and must take the options by reference: it can then override what the base
// set, while changes to a copy would be lost.
template <typename Tweak>
avigen::ClipOptions withVideo(avigen::Audio audio, int sampleRate, Tweak tweak)
{
    avigen::ClipOptions o = withVideo(audio, sampleRate);
    tweak(o);
    return o;
}

class AudioLayouts : public AudioFile {
protected:
    // Imports the whole run up to a little beyond totalSamples in chunks, from position 0.
    void importAndCompare(const std::vector<float>& reference, bool silenceAfterReference)
    {
        // A failed ASSERT in this helper returns only from the helper, so the caller still runs
        // its cleanup and, in the table test, goes on to the next row.
        const AudioHandler& handler = *(*slot_.fileRef)->audioHandler;
        const std::uint32_t channelCount = handler.outputChannelCount;
        const std::int64_t total = handler.totalSamples;
        const auto referenceFrames = static_cast<std::int64_t>(reference.size() / channelCount);
        ASSERT_GT(total, 0);
        // The second pass starts again at 0 after the first has read beyond the end, so it tests
        // the rewind from a finished stream.
        for (std::uint32_t chunk : {4096u, 1000u}) {
            SCOPED_TRACE(chunk);
            std::vector<std::vector<float>> channels(channelCount);
            for (std::int64_t position = 0; position < total + 10; position += chunk) {
                ASSERT_EQ(importRun(position, chunk, channels), resNoError) << "at " << position;
                for (std::uint32_t k = 0; k < chunk; ++k) {
                    const std::int64_t frame = position + k;
                    // With 24000 reference frames and a total of 48000, frames 24000 to 47999 are
                    // skipped when silenceAfterReference is false and must be zero when it is
                    // true. From 48000 on, zero is required either way.
                    if (frame < total && frame >= referenceFrames && !silenceAfterReference) {
                        continue;
                    }
                    for (std::uint32_t c = 0; c < channelCount; ++c) {
                        const float expected = frame >= total || frame >= referenceFrames
                                                   ? 0.0f
                                                   : reference[static_cast<std::size_t>(frame) * channelCount + c];
                        ASSERT_EQ(std::bit_cast<std::uint32_t>(channels[c][k]), std::bit_cast<std::uint32_t>(expected))
                            << "frame " << frame << " channel " << c << ": " << channels[c][k] << " vs " << expected;
                    }
                }
            }
        }
    }
};

TEST_F(AudioLayouts, EveryImportEqualsTheFfmpegDecodeThenSilence)
{
    using avigen::Audio;
    using avigen::ClipOptions;
    const auto cutMidFramePerSecond = [](ClipOptions& o) {
        o.audioCutBytes = 300;
        o.audioChunkSeconds = 1;
    };
    const LayoutRow rows[] = {
        {"s16, idx1 audio flags 0 (was resReadFailed at 0)", withVideo(Audio::PcmS16, 44100, [](ClipOptions& o) { o.audioIndexUnflagged = true; }), false},
        {"mp3, idx1 audio flags 0 (was resBadFile)", withVideo(Audio::Mp3, 44100, [](ClipOptions& o) { o.audioIndexUnflagged = true; }), true},
        {"aac, idx1 audio flags 0 (was resBadFile)", withVideo(Audio::Aac, 48000, [](ClipOptions& o) { o.audioIndexUnflagged = true; }), true},
        {"mp3, dwStart 2 (was resBadFile)", withVideo(Audio::Mp3, 44100, [](ClipOptions& o) { o.audioStart = 2; }), true},
        {"aac 0.5 s shorter (was resReadFailed near its end)", withVideo(Audio::Aac, 48000, [](ClipOptions& o) { o.audioSeconds = 0.5; }), true},
        {"mp3 0.4 s shorter (was resReadFailed near its end)", withVideo(Audio::Mp3, 44100, [](ClipOptions& o) { o.audioSeconds = 0.6; }), true},
        {"u8 0.7 s shorter (was resReadFailed near its end)", withVideo(Audio::PcmU8, 48000, [](ClipOptions& o) { o.audioSeconds = 0.3; }), false},
        {"ac3 cut mid-frame (was resReadFailed at 0)", withVideo(Audio::Ac3, 48000, [](ClipOptions& o) { o.audioCutBytes = 200; }), true},
        {"aac (was off by up to 512 LSB)", withVideo(Audio::Aac), true},
        {"ac3 (was off by up to 10 LSB)", withVideo(Audio::Ac3), true},
        {"ac3 3 s longer, cut at the video's end (was off by up to 32332 LSB)", withVideo(Audio::Ac3, 48000, [](ClipOptions& o) { o.audioSeconds = 4; }), true},
        {"ac3 in chunks of a second", withVideo(Audio::Ac3, 48000, [](ClipOptions& o) { o.audioChunkSeconds = 1; }), true},
        {"s16 in chunks of a second", withVideo(Audio::PcmS16, 48000, [](ClipOptions& o) { o.audioChunkSeconds = 1; }), false},
        {"mp3 all before the video", withVideo(Audio::Mp3, 44100, [](ClipOptions& o) { o.audioLeadSeconds = 100; }), true},
        {"s16 half a second ahead", withVideo(Audio::PcmS16, 48000, [](ClipOptions& o) { o.audioLeadSeconds = 0.5; }), false},
        {"s16 at 8000 Hz", withVideo(Audio::PcmS16, 8000), false},
        {"s16 at 11024 Hz", withVideo(Audio::PcmS16, 11024), false},
        {"aac at 11025 Hz", withVideo(Audio::Aac, 11025), true},
        {"mp3 at 22050 Hz", withVideo(Audio::Mp3, 22050), true},
        {"mp3 VBR", withVideo(Audio::Mp3Vbr, 44100), true},
        {"mp3 cut mid-frame in chunks of a second (was unsupported-stream partway)", withVideo(Audio::Mp3, 44100, cutMidFramePerSecond), true},
        {"mp3 VBR cut mid-frame in chunks of a second", withVideo(Audio::Mp3Vbr, 44100, cutMidFramePerSecond), true},
        {"ac3 cut mid-frame in chunks of a second", withVideo(Audio::Ac3, 48000, cutMidFramePerSecond), true},
    };
    for (const LayoutRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::string path;
        ASSERT_NO_THROW(path = avigen::clipPath(row.options));
        const std::vector<float> reference = ffmpegDecode(path, row.compressed);
        ASSERT_FALSE(reference.empty()) << "ffmpeg decoded nothing from " << path;
        ASSERT_EQ(open(path), "");
        // Rows that set audioSeconds, from 0.3 to 4 here, demand silence between the end of
        // ffmpeg's decode and the reported length. For the others the default decides: a negative
        // one leaves those frames uncompared.
        importAndCompare(reference, row.options.audioSeconds >= 0);
        TearDown();
        slot_ = {};
    }
}

// MEncoder with an audio delay writes dwStart 2 in the audio strh (keyframe flags set, MPEG-4 video,
// MP3 audio): the file once failed to open with resBadFile, from the same failed rewind.
TEST_F(AudioLayouts, MencoderFileWithAnAudioDelay)
{
    // The shell's lookup answers non-zero when the program is absent; the test is then skipped,
    // not failed.
    if (std::system("command -v mencoder >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "mencoder is not installed";
    }
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("halvorn-mencoder-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string d = dir.string();
    // The steps are joined by &&, so the first failure ends the chain and one status speaks for
    // all. They make a second of video at 25 fps and a second of stereo sound at 44100 Hz, which
    // mencoder then joins with the delay.
    const std::string make = "cd '" + d + "' && ffmpeg -v error -y -f lavfi -i testsrc=s=160x120:r=25 -t 1 -pix_fmt yuv420p v.y4m"
                             " && ffmpeg -v error -y -f lavfi -i sine=f=440:r=44100 -ac 2 -t 1 a.wav"
                             " && mencoder -really-quiet v.y4m -audiofile a.wav -ovc lavc -lavcopts vcodec=mpeg4"
                             " -oac mp3lame -audio-delay 0.05 -o m.avi >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    const std::string path = d + "/m.avi";
    const std::vector<float> reference = ffmpegDecode(path, true);
    ASSERT_FALSE(reference.empty());
    ASSERT_EQ(open(path), "");
    importAndCompare(reference, false);
    // The directory goes while slot_ still refers to the file, which POSIX allows; TearDown closes
    // it after the test body.
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace halvorn

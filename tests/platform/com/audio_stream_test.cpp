// The audio stream through its COM objects: the file's PCM bytes unchanged, compressed audio as
// 16-bit PCM, whole frames per Update, the end of the stream, and the rewind.
#include "tests/platform/ffmpeg_command.h"
#include "tests/platform/graph_fixture.h"

namespace platform_testing {
namespace {

// Plays generated audio files through the stream objects and compares the bytes with what the
// ffmpeg command makes of the same file. Each row of kAudioCases gives the clip to generate, the
// format the stream must announce and the ffmpeg options for the reference. The parameterised test
// opens the clip, checks format and duration, reads to the end, then seeks to 0 and reads again.
// The remaining tests look at the memory object that carries the buffer, and at reading from a
// stopped graph.
struct AudioCase {
    const char* name;
    avigen::Audio audio;
    int channels;
    WORD tag;  // as the file's own format says (the muxer writes wider samples as extensible)
    WORD bits;
    // Has to describe the same sample layout as tag and bits, because the comparison is byte for
    // byte.
    std::vector<std::string> reference;  // ffmpeg output options giving the expected bytes
};

// The lossy rows can be compared exactly only because the stream and the command are expected to
// decode to identical 16-bit samples.
const AudioCase kAudioCases[] = {
    {"u8", avigen::Audio::PcmU8, 2, WAVE_FORMAT_PCM, 8, {"-f", "u8", "-c:a", "pcm_u8"}},
    {"s16", avigen::Audio::PcmS16, 2, WAVE_FORMAT_PCM, 16, {"-f", "s16le", "-c:a", "pcm_s16le"}},
    {"s24_6ch", avigen::Audio::PcmS24, 6, WAVE_FORMAT_EXTENSIBLE, 24, {"-f", "s24le", "-c:a", "pcm_s24le"}},
    {"f32", avigen::Audio::PcmF32, 2, WAVE_FORMAT_EXTENSIBLE, 32, {"-f", "f32le", "-c:a", "pcm_f32le"}},
    {"f64", avigen::Audio::PcmF64, 1, WAVE_FORMAT_EXTENSIBLE, 64, {"-f", "f64le", "-c:a", "pcm_f64le"}},
    {"adpcm_ms", avigen::Audio::AdpcmMs, 2, WAVE_FORMAT_PCM, 16, {"-f", "s16le", "-c:a", "pcm_s16le"}},
    {"adpcm_ima", avigen::Audio::AdpcmIma, 1, WAVE_FORMAT_PCM, 16, {"-f", "s16le", "-c:a", "pcm_s16le"}},
    {"mp3", avigen::Audio::Mp3, 2, WAVE_FORMAT_PCM, 16, {"-f", "s16le", "-c:a", "pcm_s16le"}},
};

class AudioStreamTest : public PlatformTest, public testing::WithParamInterface<AudioCase> {};

TEST_P(AudioStreamTest, DeliversTheReferenceBytesThenEndsAndRewinds)
{
    const AudioCase& c = GetParam();
    avigen::ClipOptions options;
    options.video = avigen::Video::None;
    options.audio = c.audio;
    options.channels = c.channels;
    options.sampleRate = 44100;
    options.audioSeconds = 1.0;
    const std::string path = avigen::clipPath(options);
    std::vector<std::uint8_t> expected;
    ASSERT_TRUE(runFfmpeg(path, c.reference, expected));

    AudioGraph a;
    ASSERT_EQ(a.open(path), S_OK);
    EXPECT_EQ(a.format.wFormatTag, c.tag);
    EXPECT_EQ(a.format.nChannels, c.channels);
    EXPECT_EQ(a.format.nSamplesPerSec, 44100u);
    EXPECT_EQ(a.format.wBitsPerSample, c.bits);
    // Bytes in one frame across all channels: 6 channels of 24 bits give 18.
    EXPECT_EQ(a.format.nBlockAlign, c.channels * c.bits / 8);

    DWORD flags = 0;
    EXPECT_EQ(a.graph->GetInformation(&flags, nullptr), S_OK);
    EXPECT_TRUE(flags & MMSSF_SUPPORTSEEK);
    STREAM_TIME duration = 0;
    ASSERT_EQ(a.graph->GetDuration(&duration), S_OK);
    const std::int64_t frames = static_cast<std::int64_t>(expected.size()) / a.format.nBlockAlign;
    // Durations count units of 100 ns, so 44100 frames make 10000000. One unit of slack covers
    // rounding.
    EXPECT_NEAR(static_cast<double>(duration), frames * 1e7 / 44100, 1.0);

    // A capacity that is not a whole number of frames: every Update delivers whole frames only.
    const std::size_t capacity = 4097;
    // No case has a frame size that divides 4097. With 18-byte frames 227 fit, so an Update can
    // fill at most 4086 bytes. The data read piles up in got, which is compared as a whole after
    // the loop.
    std::vector<std::uint8_t> buffer(capacity), got;
    HRESULT hr;
    while ((hr = a.read(buffer, got)) == S_OK) ASSERT_EQ(got.size() % a.format.nBlockAlign, 0u);
    EXPECT_EQ(hr, MS_S_ENDOFSTREAM);
    // Compared inside EXPECT_TRUE so that a failure prints two sizes instead of the contents of
    // both buffers.
    EXPECT_TRUE(got == expected) << got.size() << " bytes against " << expected.size();
    std::vector<std::uint8_t> after;
    // Reading again at the end repeats the end status and adds no bytes.
    EXPECT_EQ(a.read(buffer, after), MS_S_ENDOFSTREAM);
    EXPECT_TRUE(after.empty());

    // The rewind is made on the graph that has just reached its end, without reopening it.
    ASSERT_EQ(a.graph->Seek(0), S_OK);
    std::vector<std::uint8_t> again;
    EXPECT_EQ(a.readToEnd(again), MS_S_ENDOFSTREAM);
    EXPECT_TRUE(again == expected);
}

INSTANTIATE_TEST_SUITE_P(Codecs, AudioStreamTest, testing::ValuesIn(kAudioCases),
                         [](const testing::TestParamInfo<AudioCase>& info) { return std::string(info.param.name); });

class AudioDataTest : public PlatformTest {};

TEST_F(AudioDataTest, PointsAtCallerMemoryAndChecksTheActualLength)
{
    Ref<IAudioData> data;
    ASSERT_EQ(CoCreateInstance(CLSID_AMAudioData, nullptr, CLSCTX_INPROC_SERVER, IID_IAudioData, data.outVoid()), S_OK);
    Ref<IMemoryData> memory;
    ASSERT_EQ(data->QueryInterface(IID_IMemoryData, memory.outVoid()), S_OK);
    BYTE buffer[64];
    ASSERT_EQ(memory->SetBuffer(sizeof buffer, buffer, 0), S_OK);
    // Starts at 1 so that the 0 expected below must have been written by GetInfo.
    DWORD length = 0, actual = 1;
    BYTE* pointer = nullptr;
    EXPECT_EQ(memory->GetInfo(&length, &pointer, &actual), S_OK);
    EXPECT_EQ(length, sizeof buffer);
    EXPECT_EQ(pointer, buffer);
    EXPECT_EQ(actual, 0u);
    // One byte more than the 64-byte buffer is refused; exactly 64 is accepted.
    EXPECT_EQ(memory->SetActual(65), E_INVALIDARG);
    EXPECT_EQ(memory->SetActual(64), S_OK);
    // Null may be passed for the values the caller does not want.
    EXPECT_EQ(memory->GetInfo(nullptr, nullptr, &actual), S_OK);
    EXPECT_EQ(actual, 64u);
}

TEST_F(AudioDataTest, UpdateOnAStoppedGraphFailsWithoutData)
{
    avigen::ClipOptions options;
    options.video = avigen::Video::None;
    options.audio = avigen::Audio::PcmS16;
    AudioGraph a;
    ASSERT_EQ(a.open(avigen::clipPath(options)), S_OK);
    // Stopped after a successful open, so the failure below comes from the graph's state and not
    // from the file.
    ASSERT_EQ(a.graph->SetState(STREAMSTATE_STOP), S_OK);
    std::vector<std::uint8_t> buffer(4096), got;
    EXPECT_EQ(a.read(buffer, got), MS_E_NOTRUNNING);
    EXPECT_TRUE(got.empty());
}

}  // namespace
}  // namespace platform_testing

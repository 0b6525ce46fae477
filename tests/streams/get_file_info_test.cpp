// getFileInfo as one table: each case builds a record, fills a FileInfoRecord of canary bytes and
// compares all 194 bytes with the canary record carrying exactly the fields the case expects.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "importer/audio/audio.h"
#include "importer/audio/audio_handler.h"
#include "importer/host/results.h"
#include "tests/streams/mock_file.h"

namespace {

using namespace halvorn;

// Checks which bytes getFileInfo writes as well as what it returns. A row of kCases goes two ways:
// the test turns its inputs into a LocalRec, and expectedRecord turns its outputs into the record
// that should come back. Both output records start out filled with this byte, so a field written
// without need differs just as a wrong value does. The input record is compared with a copy too,
// as the call must leave it alone. A second test calls audioLengthFrames directly, for products
// and signs the table does not reach.
constexpr std::uint8_t kCanary = 0xA5;

// Times are in units of 100 ns, so a frame time of 400'000 is 40 ms, or 25 fps. The header fields
// matter for type-2 streams; the other cases leave them at 0.
struct VideoIn {
    std::int64_t avgTimePerFrame;
    std::int64_t duration;
    bool type2 = false;
    DWORD dwRate = 0;
    DWORD dwScale = 0;
    DWORD dwLength = 0;
};

struct AudioIn {
    WORD channels;
    DWORD sampleRate;
    WORD bits;
    WORD tag = WAVE_FORMAT_PCM;
};

// The duration counts in units of rate, so it is frames times scale: 250 frames are 25000 at
// 2500/100, but 250 at 25/1.
struct VideoOut {
    std::int32_t rate;
    std::int32_t scale;
    std::int32_t duration;
};

// The length is in sample frames, one for all channels together: 10 s at 48 kHz is 480'000 for
// stereo.
struct AudioOut {
    std::int32_t channels;
    float sampleRate;
    std::int32_t sampleType;
    std::int64_t length;
};

// An empty input means the stream is absent; an empty output means those fields keep their canary
// bytes. Failing cases can still have outputs, because getFileInfo writes some fields before it
// refuses.
struct InfoCase {
    const char* name;
    std::optional<VideoIn> video;
    std::optional<AudioIn> audio;
    std::int32_t result;
    std::optional<VideoOut> videoOut;  // the video fields written
    // Kept apart from audioOut because a refused format, such as three channels, already has its
    // flag written while the remaining audio fields stay untouched.
    bool audioFlag;                    // byte 1 written
    std::optional<AudioOut> audioOut;  // the other audio fields written
    // Used when there is no video; a video case overwrites it with its own duration.
    std::int64_t audioOnlyDuration = 100'000'000;
};

std::uint32_t sampleTypeFor(const AudioIn& audio)
{
    // The tag has to be tested before the width: 32-bit float would otherwise be taken for
    // sampleS32.
    if (audio.tag == WAVE_FORMAT_IEEE_FLOAT) return audio.bits == 64 ? sampleF64 : sampleF32;
    switch (audio.bits) {
    case 8: return sampleU8;
    case 24: return sampleS24;
    case 32: return sampleS32;
    default: return sampleS16;
    }
}

// Builds the answer from the table alone, without calling the importer. The size repeats what the
// test puts into surfaceDesc, and the codec and the two zero bytes are the same for all video
// cases, so they are not in VideoOut.
FileInfoRecord expectedRecord(const InfoCase& c)
{
    FileInfoRecord info;
    std::memset(&info, kCanary, sizeof info);
    if (c.videoOut) {
        info.hasVideo = 1;
        info.frameWidth = 320;
        info.frameHeight = 240;
        info.videoCodec = 0x4D504547;
        info.videoByte31 = 0;
        info.videoByte32 = 0;
        info.rate = c.videoOut->rate;
        info.scale = c.videoOut->scale;
        info.duration = c.videoOut->duration;
    }
    if (c.audioFlag) info.hasAudio = 1;
    if (c.audioOut) {
        info.channelCount = c.audioOut->channels;
        info.sampleRate = c.audioOut->sampleRate;
        info.sampleType = c.audioOut->sampleType;
        info.audioLength = c.audioOut->length;
    }
    return info;
}

// Names the byte offsets that differ, since memcmp says just that something does. A missing audio
// flag reads " @1:165!=1": offset, actual, expected, with 165 the canary.
std::string differences(const FileInfoRecord& actual, const FileInfoRecord& expected)
{
    std::string text;
    const auto* a = reinterpret_cast<const std::uint8_t*>(&actual);
    const auto* e = reinterpret_cast<const std::uint8_t*>(&expected);
    for (std::size_t i = 0; i < sizeof actual; ++i)
        if (a[i] != e[i]) text += " @" + std::to_string(i) + ":" + std::to_string(a[i]) + "!=" + std::to_string(e[i]);
    return text;
}

const std::int64_t k10s = 100'000'000;
// 13 hours are 46'800 s, at 48 kHz 2'246'400'000 sample frames, which is more than a signed 32-bit
// field holds.
const std::int64_t k13h = 13LL * 3600 * 10'000'000;

const InfoCase kCases[] = {
    {"neither stream", {}, {}, resNoError, {}, false, {}},
    {"type-2 NTSC 30000/1001", VideoIn{333'667, k10s, true, 30000, 1001, 300}, {}, resNoError, VideoOut{2997, 100, 30000},
     false, {}},
    {"type-2 PAL 25/1", VideoIn{400'000, k10s, true, 25, 1, 250}, {}, resNoError, VideoOut{25, 1, 250}, false, {}},
    {"25 fps", VideoIn{400'000, k10s}, {}, resNoError, VideoOut{2500, 100, 25000}, false, {}},
    {"29.97 fps", VideoIn{333'667, k10s}, {}, resNoError, VideoOut{2997, 100, 29900}, false, {}},
    {"24 fps rounds to 2400", VideoIn{416'667, k10s}, {}, resNoError, VideoOut{2400, 100, 24000}, false, {}},
    {"60 fps rounds to 6000", VideoIn{166'667, k10s}, {}, resNoError, VideoOut{6000, 100, 60000}, false, {}},
    // Long streams keep their last frame although the rounded frame time drifts from the exact one.
    {"110 000 frames at 29.97", VideoIn{333'667, 36'703'333'333}, {}, resNoError, VideoOut{2997, 100, 11'000'000}, false,
     {}},
    {"60 000 frames at 60", VideoIn{166'667, 10'000'000'000}, {}, resNoError, VideoOut{6000, 100, 6'000'000}, false, {}},
    {"130 000 frames at 24", VideoIn{416'667, 54'166'666'667}, {}, resNoError, VideoOut{2400, 100, 13'000'000}, false,
     {}},
    {"1000 fps accepted", VideoIn{9'999, k10s}, {}, resNoError, VideoOut{100'010, 100, 1'000'100}, false, {}},
    {"1001 fps refused, audio skipped", VideoIn{9'990, k10s}, AudioIn{2, 48'000, 16}, resBadFile,
     VideoOut{100'100, 100, 1'001'000}, false, {}},
    {"type-2 scale 0", VideoIn{400'000, k10s, true, 25, 0, 250}, {}, resBadFile, VideoOut{25, 0, 0}, false, {}},
    {"type-2 rate 0", VideoIn{400'000, k10s, true, 0, 1, 250}, {}, resBadFile, VideoOut{0, 1, 250}, false, {}},
    {"type-2 rate beyond 2^31", VideoIn{400'000, k10s, true, 0x80000000u, 1, 250}, {}, resBadFile,
     VideoOut{INT32_MIN, 1, 250}, false, {}},
    {"frame time 0", VideoIn{0, k10s}, AudioIn{2, 48'000, 16}, resNoTiming, {}, false, {}},
    {"frame time 0, type-2", VideoIn{0, k10s, true, 25, 1, 250}, {}, resNoTiming, {}, false, {}},
    {"audio only, 48 kHz for 10 s", {}, AudioIn{2, 48'000, 16}, resNoError, {}, true,
     AudioOut{2, 48'000.0f, sampleS16, 480'000}},
    {"8-bit mono", {}, AudioIn{1, 22'050, 8}, resNoError, {}, true, AudioOut{1, 22'050.0f, sampleU8, 220'500}},
    {"video and audio", VideoIn{400'000, k10s}, AudioIn{2, 44'100, 16}, resNoError, VideoOut{2500, 100, 25000}, true,
     AudioOut{2, 44'100.0f, sampleS16, 441'000}},
    {"three channels", {}, AudioIn{3, 48'000, 16}, resBadAudioFormat, {}, true, {}},
    {"24-bit", {}, AudioIn{2, 48'000, 24}, resBadAudioFormat, {}, true, {}},
    {"float", VideoIn{400'000, k10s}, AudioIn{2, 48'000, 32, WAVE_FORMAT_IEEE_FLOAT}, resBadAudioFormat,
     VideoOut{2500, 100, 25000}, true, {}},
    {"13 hours held at the 32-bit maximum", {}, AudioIn{2, 48'000, 16}, resNoError, {}, true,
     AudioOut{2, 48'000.0f, sampleS16, 2'147'483'647}, k13h},
    // Durations beyond the 32-bit field are held at its end rather than wrapped to nonsense.
    {"type-2 dwLength 2^32-1 held at the 32-bit maximum", VideoIn{400'000, k10s, true, 25, 1, 0xFFFFFFFFu}, {},
     resNoError, VideoOut{25, 1, 2'147'483'647}, false, {}},
    {"30 years of 25 fps held at the 32-bit maximum", VideoIn{400'000, 30LL * 365 * 86'400 * 10'000'000}, {},
     resNoError, VideoOut{2500, 100, 2'147'483'647}, false, {}},
};

TEST(GetFileInfo, WritesExactlyTheFieldsOfEachCase)
{
    for (const InfoCase& c : kCases) {
        SCOPED_TRACE(c.name);
        streams_test::Record record;
        LocalRec& rec = *record;
        // Set for audio-only cases as well, where the expected width and height remain canary
        // bytes: a size copied without a video stream would show.
        rec.surfaceDesc.dwWidth = 320;
        rec.surfaceDesc.dwHeight = 240;
        rec.duration = c.audioOnlyDuration;
        if (c.video) {
            rec.hasVideo = 1;
            rec.avgTimePerFrame = c.video->avgTimePerFrame;
            rec.duration = c.video->duration;
            rec.isType2Avi = c.video->type2 ? 1 : 0;
            rec.aviHeader.dwRate = c.video->dwRate;
            rec.aviHeader.dwScale = c.video->dwScale;
            rec.aviHeader.dwLength = c.video->dwLength;
        }
        if (c.audio) {
            rec.hasAudio = 1;
            rec.waveFormat = streams_test::pcmFormat(c.audio->channels, c.audio->sampleRate, c.audio->bits, c.audio->tag);
            // The test owns the handler and deletes it at the end of the round; without audio the
            // pointer has to be null for that delete to do nothing.
            rec.audioHandler = new AudioHandler(6);
            rec.audioHandler->setChannels(c.audio->channels, c.audio->channels);
            rec.audioHandler->sampleType = sampleTypeFor(*c.audio);
        }
        // Copied after the last setup step, so a difference can come from getFileInfo alone. The
        // handler is held by pointer, so changes inside it would not show here.
        const LocalRec before = rec;

        FileInfoRecord info;
        std::memset(&info, kCanary, sizeof info);
        // EXPECT rather than ASSERT, so that a failing case still reaches the delete below and the
        // remaining cases run.
        EXPECT_EQ(getFileInfo(record.handle, &info), c.result);
        const FileInfoRecord expected = expectedRecord(c);
        EXPECT_EQ(0, std::memcmp(&info, &expected, sizeof info)) << differences(info, expected);
        EXPECT_EQ(0, std::memcmp(&before, &rec, sizeof rec)) << "the record changed";
        delete rec.audioHandler;
    }
}

// Covers the product of rate and duration, divided by the 10^7 units in a second: 48'000 * 333'667
// / 10^7 = 1601.6, cut to 1601.
TEST(AudioLengthFrames, TruncatesAndHoldsAtThe32BitRangeWithoutOverflow)
{
    EXPECT_EQ(audioLengthFrames(48'000, 333'667), 1601);  // 1601.6 truncated
    EXPECT_EQ(audioLengthFrames(44'100, k10s), 441'000);
    EXPECT_EQ(audioLengthFrames(48'000, k13h), 2'147'483'647);
    // A 64-bit product would overflow here.
    EXPECT_EQ(audioLengthFrames(4'294'967'295u, std::int64_t{1} << 62), 2'147'483'647);
    // A negative duration keeps its sign; it is not held at 0.
    EXPECT_EQ(audioLengthFrames(48'000, -k10s), -480'000);
}

}  // namespace

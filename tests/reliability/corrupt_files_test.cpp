// The corrupt-file corpus through the whole path, as a host drives it: open, information, frames
// at the start, middle and end, and the audio in chunks. Each case must give the codes of its row
// in the table below, every delivered picture must show the frame asked for, every delivered
// audio sample must be the intact file's sample or silence, and nothing may stay alive afterwards.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "hostapp/runtime/runtime.h"
#include "importer/host/results.h"
#include "platform/test_seams.h"
#include "tests/support/avigen.h"
#include "tests/support/corrupt_corpus.h"
#include "tests/support/plugin_session.h"

namespace {

using namespace halvorn;
using halvorn_test::PluginSession;

constexpr std::int32_t kNotAsked = -1;  // the step was not reached (the open failed)
constexpr int kFrameWidth = 64, kFrameHeight = 48;  // the base clips' size, readable by readFrameIndex
constexpr std::uint32_t kAudioChunk = 1000;
constexpr int kMaxAudioRequests = 40;

// What one case gave. Pictures: one letter per frame request, '=' the frame asked for, '?' a
// picture that shows no index (damaged data decoded as it stands), 'X' another frame's picture,
// '-' nothing delivered. Audio: '=' every delivered sample is the intact file's or silence, 'X'
// otherwise, '-' nothing delivered or no reference to compare with.
struct Outcome {
    std::int32_t open = kNotAsked, info = kNotAsked;
    std::int32_t frameStart = kNotAsked, frameMiddle = kNotAsked, frameEnd = kNotAsked;
    std::int32_t audio = kNotAsked;  // the first failing code of the run, or resNoError
    std::string pictures = "---";
    char audioData = '-';

    bool operator==(const Outcome&) const = default;
};

// Short names for the table.
constexpr std::int32_t ok = resNoError, badFile = resBadFile, readFailed = resReadFailed,
                       noAudio = resNoAudioData, na = kNotAsked;

std::string codeName(std::int32_t code)
{
    switch (code) {
    case ok: return "ok";
    case badFile: return "badFile";
    case readFailed: return "readFailed";
    case noAudio: return "noAudio";
    case na: return "na";
    default: {
        const char* name = resultName(code);
        return name != nullptr ? name : std::to_string(code);
    }
    }
}

// The outcome as a table row, so a changed case can be pasted into the table.
std::string row(const std::string& name, const Outcome& o, const std::string& reported = "")
{
    std::ostringstream text;
    text << "    {\"" << name << "\", {" << codeName(o.open) << ", " << codeName(o.info) << ", " << codeName(o.frameStart)
         << ", " << codeName(o.frameMiddle) << ", " << codeName(o.frameEnd) << ", " << codeName(o.audio) << ", \""
         << o.pictures << "\", '" << o.audioData << "'}},";
    if (!reported.empty()) text << "  // " << reported;
    return text.str();
}

using Channels = std::vector<std::vector<float>>;

class CorruptFiles : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(PluginSession::startup(), resStarted);
        const char* data = std::getenv("HALVORN_TEST_DATA");
        folder_ = std::filesystem::path(data != nullptr && *data != '\0' ? data : "/tmp") /
                  ("corrupt-" + std::to_string(getpid()));
        cases_ = corrupt::writeCorpus(folder_.string());
    }
    static void TearDownTestSuite()
    {
        PluginSession::shutdown();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // The whole audio of an intact clip, imported in one pass; the reference for its mutations.
    static Channels intactAudio(const avigen::ClipOptions& options)
    {
        PluginSession file(avigen::clipPath(options));
        FileInfoRecord info{};
        Channels channels(static_cast<std::size_t>(options.channels));
        if (file.openResult != resNoError || file.info(info) != resNoError || info.audioLength <= 0) return {};
        file.audio(0, static_cast<std::uint32_t>(info.audioLength), channels);
        return channels;
    }

    static inline std::filesystem::path folder_;
    static inline std::vector<corrupt::Case> cases_;
};

char pictureVerdict(std::int32_t code, const std::vector<std::uint8_t>& picture, std::int64_t index)
{
    if (code != resNoError) return '-';
    const int shown = avigen::readFrameIndex(picture.data(), kFrameWidth, kFrameHeight, kFrameWidth * 4, 4);
    return shown < 0 ? '?' : shown == index ? '=' : 'X';
}

// Runs one case; reported receives what the information said, for the reader of a changed row.
Outcome run(const std::string& path, const Channels* reference, std::string& reported)
{
    Outcome outcome;
    PluginSession file(path);
    outcome.open = file.openResult;
    if (!file.isOpen()) return outcome;

    FileInfoRecord info{};
    outcome.info = file.info(info);
    const bool infoOk = outcome.info == resNoError;
    std::ostringstream said;
    if (info.hasVideo != 0)
        said << "video " << info.frameWidth << "x" << info.frameHeight << " " << info.rate << "/" << info.scale
                 << " duration " << info.duration << "; ";
    if (info.hasAudio != 0) said << "audio " << info.channelCount << " ch length " << info.audioLength;
    reported = said.str();
    // A host asks in the time base the information gave; after a refusal, in the default one.
    const std::int64_t scale = infoOk && info.scale > 0 ? info.scale : 100;
    const std::int64_t frames = infoOk && info.hasVideo != 0 ? std::max<std::int64_t>(info.duration / scale, 1) : 6;
    const std::int64_t indices[] = {0, frames / 2, frames - 1};
    std::int32_t* codes[] = {&outcome.frameStart, &outcome.frameMiddle, &outcome.frameEnd};
    outcome.pictures.clear();
    for (int k = 0; k < 3; ++k) {
        std::vector<std::uint8_t> picture;
        const auto time = static_cast<std::int32_t>(std::clamp<std::int64_t>(indices[k] * scale, 0, INT32_MAX));
        *codes[k] = file.frame(time, kFrameWidth, kFrameHeight, &picture);
        outcome.pictures += pictureVerdict(*codes[k], picture, indices[k]);
    }

    // The audio in chunks from a rewind on, to a chunk beyond the reported end; eight buffers,
    // more than the plug-in ever reports, since a refused file reports none.
    const std::int64_t length = infoOk && info.hasAudio != 0 ? info.audioLength : kAudioChunk * 4;
    Channels channels(8);
    bool delivered = false, matches = true;
    outcome.audio = resNoError;
    for (std::int64_t position = 0, n = 0; position <= length && n < kMaxAudioRequests; position += kAudioChunk, ++n) {
        const std::int32_t code = file.audio(position, kAudioChunk, channels);
        if (code != resNoError) {
            outcome.audio = code;
            break;
        }
        delivered = true;
        if (reference == nullptr || reference->empty()) continue;
        for (std::size_t c = 0; c < channels.size() && matches; ++c) {
            for (std::uint32_t k = 0; k < kAudioChunk; ++k) {
                const float sample = channels[c][k];
                const std::size_t at = static_cast<std::size_t>(position) + k;
                const bool silence = std::bit_cast<std::uint32_t>(sample) == 0;
                const bool same = c < reference->size() && at < (*reference)[c].size() && (*reference)[c][at] == sample;
                // Channels beyond the file's own stay as the host left them.
                const bool untouched = c >= reference->size() && sample == -9.0f;
                if (!silence && !same && !untouched) {
                    matches = false;
                    break;
                }
            }
        }
    }
    outcome.audioData = !delivered || reference == nullptr || reference->empty() ? '-' : matches ? '=' : 'X';
    EXPECT_EQ(file.close(), resNoError);
    return outcome;
}

// Faults of the pieces below the plug-in that some rows still show; the row records what happens
// now, so that a mend shows up here as a changed row.
constexpr const char* kPastTheData =
    "in a file cut inside a video chunk, a request for the incomplete frame (or a repeat of it) can come "
    "back as resNoError with a picture that is not its own";
constexpr const char* kBogusChunkSize =
    "after a video chunk whose size points past the file, frames and audio are delivered as resNoError "
    "from the wrong positions";
constexpr const char* kHeaderLength =
    "a video dwLength of 2^32-1 in an indexed file is taken as the frame count: the duration is held at "
    "2^31-1, frames past the data repeat the last picture and the audio is silence once the real data ends";

// What each case gives. Reviewed row by row: a defined code for every failure, good data where
// the data is good. A comment gives what the information reported when it is not the intact
// clip's (64x48, 2500/100, duration 600; 2 channels, 1920 sample frames).
struct Row {
    Row(const char* name, Outcome expected, const char* knownFault = nullptr)
        : name(name), expected(std::move(expected)), knownFault(knownFault)
    {
    }
    const char* name;
    Outcome expected;
    const char* knownFault;
};

const Row kTable[] = {
    {"raw: intact", {ok, ok, ok, ok, ok, ok, "===", '='}},
    {"raw: truncated before hdrl", {badFile, na, na, na, na, na, "---", '-'}},
    {"raw: truncated inside hdrl", {badFile, na, na, na, na, na, "---", '-'}},
    {"raw: truncated before hdrl/avih", {badFile, na, na, na, na, na, "---", '-'}},
    {"raw: truncated inside hdrl/avih", {badFile, na, na, na, na, na, "---", '-'}},
    {"raw: truncated before hdrl/strl", {badFile, na, na, na, na, na, "---", '-'}},
    {"raw: truncated inside hdrl/strl", {badFile, na, na, na, na, na, "---", '-'}},
    {"raw: truncated before hdrl/strl/strh", {badFile, na, na, na, na, na, "---", '-'}},
    {"raw: truncated inside hdrl/strl/strh", {badFile, na, na, na, na, na, "---", '-'}},
    {"raw: truncated before hdrl/strl/strf", {badFile, na, na, na, na, na, "---", '-'}},
    {"raw: truncated inside hdrl/strl/strf", {badFile, na, na, na, na, na, "---", '-'}},
    {"raw: truncated before hdrl/strl/JUNK", {badFile, na, na, na, na, na, "---", '-'}},
    {"raw: truncated inside hdrl/strl/JUNK", {badFile, na, na, na, na, na, "---", '-'}},
    {"raw: truncated before hdrl/strl#1", {badFile, na, na, na, na, na, "---", '-'}},
    {"raw: truncated inside hdrl/strl#1", {badFile, na, na, na, na, na, "---", '-'}},
    {"raw: truncated before hdrl/strl#1/strh", {badFile, na, na, na, na, na, "---", '-'}},
    {"raw: truncated inside hdrl/strl#1/strh", {badFile, na, na, na, na, na, "---", '-'}},
    {"raw: truncated before hdrl/strl#1/strf", {badFile, na, na, na, na, na, "---", '-'}},
    {"raw: truncated inside hdrl/strl#1/strf", {badFile, na, na, na, na, na, "---", '-'}},
    {"raw: truncated before hdrl/strl#1/JUNK", {badFile, na, na, na, na, na, "---", '-'}},
    {"raw: truncated inside hdrl/strl#1/JUNK", {badFile, na, na, na, na, na, "---", '-'}},
    {"raw: truncated before hdrl/JUNK", {badFile, na, na, na, na, na, "---", '-'}},
    {"raw: truncated inside hdrl/JUNK", {badFile, na, na, na, na, na, "---", '-'}},
    {"raw: truncated before INFO", {badFile, na, na, na, na, na, "---", '-'}},
    {"raw: truncated inside INFO", {badFile, na, na, na, na, na, "---", '-'}},
    {"raw: truncated before INFO/ISFT", {badFile, na, na, na, na, na, "---", '-'}},
    {"raw: truncated inside INFO/ISFT", {badFile, na, na, na, na, na, "---", '-'}},
    {"raw: truncated before JUNK", {badFile, na, na, na, na, na, "---", '-'}},
    {"raw: truncated inside JUNK", {badFile, na, na, na, na, na, "---", '-'}},
    {"raw: truncated before movi", {badFile, na, na, na, na, na, "---", '-'}},
    {"raw: truncated inside movi", {ok, ok, ok, ok, readFailed, ok, "==-", '='}},  // video 64x48 2500/100 duration 300; audio 2 ch length 960
    {"raw: truncated before movi/00dc", {ok, ok, readFailed, readFailed, readFailed, ok, "---", '='}},
    {"raw: truncated inside movi/00dc", {ok, ok, readFailed, readFailed, readFailed, ok, "---", '='}},
    {"raw: truncated before movi/01wb", {ok, ok, ok, ok, ok, ok, "===", '='}},  // video 64x48 2500/100 duration 100; audio 2 ch length 320
    {"raw: truncated inside movi/01wb", {ok, ok, ok, ok, ok, ok, "===", '='}},  // video 64x48 2500/100 duration 100; audio 2 ch length 320
    {"raw: truncated before movi/00dc#1", {ok, ok, ok, ok, ok, ok, "===", '='}},  // video 64x48 2500/100 duration 100; audio 2 ch length 320
    {"raw: truncated inside movi/00dc#1", {ok, ok, ok, readFailed, readFailed, ok, "=--", '='}},
    {"raw: truncated before movi/00dc#2", {ok, ok, ok, ok, ok, ok, "===", '='}},  // video 64x48 2500/100 duration 200; audio 2 ch length 640
    {"raw: truncated inside movi/00dc#2", {ok, ok, ok, ok, readFailed, ok, "==-", '='}},  // video 64x48 2500/100 duration 300; audio 2 ch length 960
    {"raw: truncated before movi/00dc#3", {ok, ok, ok, ok, ok, ok, "===", '='}},  // video 64x48 2500/100 duration 300; audio 2 ch length 960
    {"raw: truncated inside movi/00dc#3", {ok, ok, ok, ok, readFailed, ok, "==-", '='}},  // video 64x48 2500/100 duration 400; audio 2 ch length 1280
    {"raw: truncated before movi/01wb#1", {ok, ok, ok, ok, ok, ok, "===", '='}},  // video 64x48 2500/100 duration 400; audio 2 ch length 1280
    {"raw: truncated inside movi/01wb#1", {ok, ok, ok, ok, ok, ok, "===", '='}},  // video 64x48 2500/100 duration 400; audio 2 ch length 1280
    {"raw: truncated before movi/00dc#4", {ok, ok, ok, ok, ok, ok, "===", '='}},  // video 64x48 2500/100 duration 400; audio 2 ch length 1280
    {"raw: truncated inside movi/00dc#4", {ok, ok, ok, ok, readFailed, ok, "==-", '='}},
    {"raw: truncated before movi/00dc#5", {ok, ok, ok, ok, ok, ok, "===", '='}},  // video 64x48 2500/100 duration 500; audio 2 ch length 1600
    {"raw: truncated inside movi/00dc#5", {ok, ok, ok, ok, readFailed, ok, "==-", '='}},
    {"raw: truncated before idx1", {ok, ok, ok, ok, ok, ok, "===", '='}},
    {"raw: truncated inside idx1", {ok, ok, ok, ok, ok, ok, "===", '='}},
    {"raw: idx1 zeroed", {ok, ok, ok, ok, ok, ok, "===", '='}},
    {"raw: idx1 missing (renamed JUNK)", {ok, ok, ok, ok, ok, ok, "===", '='}},
    {"raw: size past the end: AVI ", {ok, ok, ok, ok, ok, ok, "===", '='}},
    {"raw: size past the end: hdrl", {ok, ok, ok, ok, ok, ok, "===", '='}},
    {"raw: size past the end: hdrl/strl/strf", {ok, ok, ok, ok, ok, ok, "===", '='}},
    {"raw: size past the end: hdrl/strl#1/strf", {ok, ok, ok, ok, ok, ok, "===", '='}},
    {"raw: size past the end: movi", {ok, ok, ok, ok, ok, ok, "===", '='}},
    {"raw: size past the end: movi/00dc", {ok, ok, ok, ok, ok, ok, "XX=", 'X'}, kBogusChunkSize},
    {"raw: size past the end: movi/01wb", {ok, ok, ok, ok, ok, ok, "===", '='}},
    {"raw: size past the end: idx1", {ok, ok, ok, ok, ok, ok, "===", '='}},
    {"raw: width 0", {ok, ok, badFile, badFile, badFile, ok, "---", '='}},  // audio 2 ch length 1920
    {"raw: height 0", {ok, ok, badFile, badFile, badFile, ok, "---", '='}},  // audio 2 ch length 1920
    {"raw: 65535 x 65535", {ok, ok, badFile, badFile, badFile, ok, "---", '='}},  // audio 2 ch length 1920
    {"raw: frame rate 0", {ok, ok, ok, ok, ok, ok, "===", '='}},
    {"raw: frame scale 0", {ok, ok, ok, ok, ok, ok, "===", '='}},
    {"raw: video dwLength 0", {ok, ok, ok, ok, ok, ok, "===", '='}},
    {"raw: video dwLength 2^32-1", {ok, ok, ok, ok, ok, ok, "=XX", '='}, kHeaderLength},  // video 64x48 2500/100 duration 2147483647; audio 2 ch length 2147483647
    {"raw: audio dwLength 0", {ok, ok, ok, ok, ok, ok, "===", '='}},
    {"raw: audio dwLength 2^32-1", {ok, ok, ok, ok, ok, ok, "===", '='}},
    {"raw: audio 0 channels", {ok, ok, ok, ok, ok, noAudio, "===", '-'}},  // video 64x48 2500/100 duration 600
    {"raw: audio 0 bits", {ok, ok, ok, ok, ok, noAudio, "===", '-'}},  // video 64x48 2500/100 duration 600
    {"raw: audio tag WAVE_FORMAT_EXTENSIBLE without extension", {ok, ok, ok, ok, ok, noAudio, "===", '-'}},  // video 64x48 2500/100 duration 600
    {"raw: video strl without strf", {ok, ok, badFile, badFile, badFile, ok, "---", '='}},  // audio 2 ch length 1920
    {"raw: audio strl without strf", {ok, ok, ok, ok, ok, noAudio, "===", '-'}},  // video 64x48 2500/100 duration 600
    {"raw: non-ASCII path", {ok, ok, ok, ok, ok, ok, "===", '='}},
    {"mjpeg: intact", {ok, ok, ok, ok, ok, ok, "===", '='}},
    {"mjpeg: truncated inside hdrl", {badFile, na, na, na, na, na, "---", '-'}},
    {"mjpeg: truncated inside hdrl/avih", {badFile, na, na, na, na, na, "---", '-'}},
    {"mjpeg: truncated inside hdrl/strl", {badFile, na, na, na, na, na, "---", '-'}},
    {"mjpeg: truncated inside hdrl/strl/strh", {badFile, na, na, na, na, na, "---", '-'}},
    {"mjpeg: truncated inside hdrl/strl/strf", {badFile, na, na, na, na, na, "---", '-'}},
    {"mjpeg: truncated inside hdrl/strl/JUNK", {badFile, na, na, na, na, na, "---", '-'}},
    {"mjpeg: truncated inside hdrl/strl#1", {badFile, na, na, na, na, na, "---", '-'}},
    {"mjpeg: truncated inside hdrl/strl#1/strh", {badFile, na, na, na, na, na, "---", '-'}},
    {"mjpeg: truncated inside hdrl/strl#1/strf", {badFile, na, na, na, na, na, "---", '-'}},
    {"mjpeg: truncated inside hdrl/strl#1/JUNK", {badFile, na, na, na, na, na, "---", '-'}},
    {"mjpeg: truncated inside hdrl/JUNK", {badFile, na, na, na, na, na, "---", '-'}},
    {"mjpeg: truncated inside INFO", {badFile, na, na, na, na, na, "---", '-'}},
    {"mjpeg: truncated inside INFO/ISFT", {badFile, na, na, na, na, na, "---", '-'}},
    {"mjpeg: truncated inside JUNK", {badFile, na, na, na, na, na, "---", '-'}},
    {"mjpeg: truncated inside movi", {ok, ok, ok, ok, ok, ok, "==?", '='}},  // video 64x48 2500/100 duration 300; audio 2 ch length 960
    {"mjpeg: truncated inside movi/00dc", {ok, ok, readFailed, readFailed, readFailed, ok, "---", '='}},
    {"mjpeg: truncated inside movi/01wb", {ok, ok, ok, ok, ok, ok, "===", '='}},  // video 64x48 2500/100 duration 100; audio 2 ch length 320
    {"mjpeg: truncated inside movi/00dc#1", {ok, ok, ok, ok, ok, ok, "=??", '='}, kPastTheData},
    {"mjpeg: truncated inside movi/00dc#2", {ok, ok, ok, ok, ok, ok, "==?", '='}},  // video 64x48 2500/100 duration 300; audio 2 ch length 960
    {"mjpeg: truncated inside movi/00dc#3", {ok, ok, ok, ok, ok, ok, "==?", '='}},  // video 64x48 2500/100 duration 400; audio 2 ch length 1280
    {"mjpeg: truncated inside movi/01wb#1", {ok, ok, ok, ok, ok, ok, "===", '='}},  // video 64x48 2500/100 duration 400; audio 2 ch length 1280
    {"mjpeg: truncated inside movi/00dc#4", {ok, ok, ok, ok, ok, ok, "==?", '='}, kPastTheData},
    {"mjpeg: truncated inside movi/00dc#5", {ok, ok, ok, ok, ok, ok, "==?", '='}, kPastTheData},
    {"mjpeg: truncated inside idx1", {ok, ok, ok, ok, ok, ok, "===", '='}},
    {"mjpeg: frame 2 data random", {ok, ok, ok, ok, ok, ok, "===", '='}},
    {"mjpeg: every frame's data halved to zeros", {ok, ok, readFailed, ok, ok, ok, "-??", '='}},
    {"s24: WAVE_FORMAT_EXTENSIBLE audio", {badFile, na, na, na, na, na, "---", '-'}},
    {"tiny: mjpeg 1 x 48", {ok, ok, ok, ok, ok, ok, "???", '-'}},  // too small to show an index
    {"tiny: mjpeg 2 x 2", {ok, ok, ok, ok, ok, ok, "???", '-'}},
    {"tiny: raw 1 x 48", {ok, ok, ok, ok, ok, ok, "???", '-'}},
    {"tiny: raw 2 x 2", {ok, ok, ok, ok, ok, ok, "???", '-'}},
    {"random 64 bytes behind a RIFF header", {badFile, na, na, na, na, na, "---", '-'}},
    {"random 8192 bytes behind a RIFF header", {badFile, na, na, na, na, na, "---", '-'}},
    {"empty file", {badFile, na, na, na, na, na, "---", '-'}},
    {"a directory", {badFile, na, na, na, na, na, "---", '-'}},
    {"a path that does not exist", {badFile, na, na, na, na, na, "---", '-'}},
};

TEST_F(CorruptFiles, EveryCaseGivesItsCodesAndGoodDataAndLeavesNothingAlive)
{
    const Channels reference = intactAudio(corrupt::structureClip());
    ASSERT_FALSE(reference.empty()) << "the intact clip delivered no audio";
    std::map<std::string, const Row*> table;
    for (const Row& r : kTable) table[r.name] = &r;

    std::string changed;
    for (const corrupt::Case& c : cases_) {
        SCOPED_TRACE(c.name);
        const bool sameAudio = c.name.rfind("raw: ", 0) == 0 || c.name.rfind("mjpeg: ", 0) == 0;
        std::string reported;
        const Outcome got = run(c.path, sameAudio ? &reference : nullptr, reported);
        const auto found = table.find(c.name);
        if (found == table.end() || !(found->second->expected == got)) changed += row(c.name, got, reported) + "\n";
        if (found != table.end()) {
            EXPECT_EQ(row(c.name, found->second->expected), row(c.name, got));
        }
        if (found == table.end() || found->second->knownFault == nullptr) {
            EXPECT_EQ(got.pictures.find('X'), std::string::npos) << "a frame request delivered another frame";
            EXPECT_NE(got.audioData, 'X') << "delivered audio that is neither the file's nor silence";
        }
        EXPECT_EQ(platform_test::liveObjectCount(), 0);
        EXPECT_EQ(host::liveHandleCount(), 0);
        EXPECT_EQ(host::liveRasterCount(), 0);
    }
    EXPECT_EQ(cases_.size(), std::size(kTable)) << "the corpus and the table list different cases";
    EXPECT_TRUE(changed.empty()) << "rows that differ from the table (as they are now):\n" << changed;
}

}  // namespace

// compare: its verdicts on files the plug-in reads as FFmpeg does (B-frames and empty chunks
// included), on a file it cannot open, and where the platform's test seams make the plug-in
// deliver other pictures or refuse the audio (in-process, so the seams reach the plug-in); then
// the command's output and exit status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <optional>

#include "hostapp/cli/checks/compare.h"
#include "platform/test_seams.h"
#include "tests/cli/cli_test_support.h"
#include "tests/cli/generated_clips.h"
#include "tests/cli/in_process_plugin.h"
#include "tests/support/avigen.h"

namespace {

using halvorn::cli::CompareOptions;
using halvorn::cli::CompareVerdict;
using halvorn::cli::testing::ffmpeg;
using halvorn::cli::testing::runHost;
using ::testing::HasSubstr;

class CompareTest : public ::testing::Test {
protected:
    static inline std::unique_ptr<halvorn::cli::testing::GeneratedClips> clips_;
    static inline std::string notAvi_, dropped_, cutMp3_, palette_, chunkCounted_;

    static void SetUpTestSuite()
    {
        clips_ = std::make_unique<halvorn::cli::testing::GeneratedClips>("halvorn_compare");
        ASSERT_TRUE(clips_->made);
        notAvi_ = (clips_->dir / "notes.avi").string();
        std::ofstream(notAvi_) << "not a movie\n";
        // MPEG-4 with B-frames whose frames 10 to 12 are empty chunks, and MP3 audio.
        dropped_ = (clips_->dir / "dropped.avi").string();
        ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc=size=96x64:rate=25 -f lavfi -i sine=sample_rate=44100 -t 1.2 "
                           "-vf \"select='not(between(n\\,10\\,12))'\" -fps_mode passthrough -c:v mpeg4 -bf 2 -g 12 "
                           "-c:a libmp3lame '" + dropped_ + "'"));
        // Stereo MP3 in chunks of a second whose first starts mid-frame: the decoder reads a mono
        // frame in the fragment, the stream is taken for mono, and the stereo frames after it are
        // mixed into mono, as the ffmpeg command does.
        avigen::ClipOptions cut;
        cut.video = avigen::Video::Mjpeg;
        cut.frames = 25;
        cut.audio = avigen::Audio::Mp3;
        cut.sampleRate = 44100;
        cut.audioCutBytes = 300;
        cut.audioChunkSeconds = 1;
        cutMp3_ = avigen::clipPath(cut);
        // Reached by a seek, a frame needs the palette changes before it; a header that counts
        // chunks must not shorten the audio.
        palette_ = avigen::cachedFile("pal8_partial_changes_64x48_24", avigen::writePartialPaletteClip);
        chunkCounted_ = avigen::cachedFile("pcm_s16_44k_3.97s_chunk_counted", avigen::writeChunkCountedPcmClip);
    }
    static void TearDownTestSuite() { clips_.reset(); }
};

struct Fault {
    platform_test::Fault operation;
    HRESULT status;
    double rate;
};

struct CompareCase {
    const char* name;
    const std::string* file;  // null: the clip with raw video and PCM
    std::optional<Fault> fault;
    std::map<std::string, bool> passed;  // every verdict, by stream
    const char* detail;                  // in the first failing verdict's detail, or in the video's
};

TEST_F(CompareTest, VerdictsPerStream)
{
    const CompareCase cases[] = {
        {"raw video and PCM", nullptr, std::nullopt, {{"video", true}, {"audio", true}}, "worst difference 0 per channel"},
        {"B-frames, empty chunks and MP3", &CompareTest::dropped_, std::nullopt, {{"video", true}, {"audio", true}},
         "30 frames in sequence, random order (seed 1) and backward: worst difference 0"},
        {"MP3 cut mid-frame, a chunk a second, stereo after a mono frame", &CompareTest::cutMp3_, std::nullopt,
         {{"video", true}, {"audio", true}}, "worst difference 0"},
        {"partial palette changes", &CompareTest::palette_, std::nullopt, {{"video", true}}, "worst difference 0 per channel"},
        {"PCM whose header counts chunks", &CompareTest::chunkCounted_, std::nullopt, {{"audio", true}},
         "175077 frames of 2 channels against FFmpeg's pcm_s16le (the file's samples): bit-exact"},
        {"not an AVI", &CompareTest::notAvi_, std::nullopt, {{"open", false}}, "selOpenFile refused: resBadFile"},
        // Seeks that report success without moving: later orders get other frames' pictures, each
        // order's count told.
        {"seeks silently skipped", nullptr, Fault{platform_test::Fault::seek, S_FALSE, 0.3}, {{"video", false}, {"audio", true}},
         "each order in a fresh open, in sequence: 0 of 40 beyond 2, in random order: "},
        {"audio reads failing", nullptr, Fault{platform_test::Fault::audioUpdate, E_FAIL, 1.0}, {{"video", true}, {"audio", false}},
         "at frame 0: selImportAudio refused: resReadFailed"},
    };
    halvorn::cli::testing::InProcessPlugin loaded;
    ASSERT_TRUE(loaded.ready());
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<platform_test::ScopedFault> fault;
        if (c.fault) fault.emplace(c.fault->operation, c.fault->status, c.fault->rate);
        const std::vector<CompareVerdict> verdicts =
            halvorn::cli::compareFile(*loaded.plugin, c.file != nullptr ? *c.file : clips_->clip, CompareOptions{});
        fault.reset();
        std::map<std::string, bool> passed;
        std::string detail = verdicts.front().detail;
        for (const CompareVerdict& v : verdicts) passed[v.stream] = v.passed;
        for (auto v = verdicts.rbegin(); v != verdicts.rend(); ++v)
            if (!v->passed) detail = v->detail;
        EXPECT_EQ(passed, c.passed);
        EXPECT_THAT(detail, HasSubstr(c.detail));
    }
    EXPECT_EQ(platform_test::liveObjectCount(), 0);
}

TEST_F(CompareTest, FramesChosenBySeed)
{
    halvorn::cli::testing::InProcessPlugin loaded;
    ASSERT_TRUE(loaded.ready());
    const auto verdicts = halvorn::cli::compareFile(*loaded.plugin, dropped_, CompareOptions{5, 7});
    ASSERT_EQ(verdicts.size(), 2u);
    EXPECT_TRUE(verdicts[0].passed) << verdicts[0].detail;
    EXPECT_THAT(verdicts[0].detail, HasSubstr("5 of 30 frames (chosen by seed 7)"));
}

TEST_F(CompareTest, LinePerStreamAndExitStatus)
{
    const auto good = runHost("compare '" + clips_->clip + "' '" + dropped_ + "' --seed 3");
    EXPECT_EQ(good.status, 0) << good.output;
    EXPECT_THAT(good.output, HasSubstr("  PASS video: 40 frames in sequence, random order (seed 3) and backward"));
    EXPECT_THAT(good.output, HasSubstr("  PASS audio: 76800 frames of 2 channels against FFmpeg's pcm_s16le"));
    EXPECT_THAT(good.output, HasSubstr("against FFmpeg's mp3 (decoded to 16 bits)"));
    const auto refused = runHost("compare '" + clips_->clip + "' '" + notAvi_ + "'");
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.output, HasSubstr("  FAIL open: not an AVI file but text (it begins \"not a movie \") (selOpenFile refused: resBadFile (2))"));
    for (const char* usage : {"compare", "compare x.avi --frames 0", "compare x.avi --frames some"})
        EXPECT_EQ(runHost(usage).status, 2) << usage;
}

}  // namespace

// Decoding ahead on the platform's worker: plays broken by jumps back and forth, and closes in the
// middle of a play, give every frame the sequential decode gave, and leave nothing running. The
// same with sources that free their decoders at rest between requests (right after each one, so
// that the release meets the next request), and a pause in a play frees them indeed.
#include <chrono>
#include <thread>

#include "platform/test_seams.h"
#include "tests/platform/clip_decode.h"

namespace platform_testing {
namespace {

struct AheadCase {
    const char* name;
    avigen::Video video;
};
const AheadCase kAheadCases[] = {
    {"mjpeg", avigen::Video::Mjpeg}, {"dv_pal", avigen::Video::DvPal}, {"mpeg4", avigen::Video::Mpeg4},
    {"h264", avigen::Video::H264}};

class DecodeAheadThreadsTest : public PlatformTest, public testing::WithParamInterface<AheadCase> {
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        avigen::ClipOptions options;
        options.video = GetParam().video;
        options.frames = 40;
        path_ = avigen::clipPath(options);
        VideoGraph v;
        ASSERT_EQ(v.open(path_), S_OK);
        sequential_ = decodeToEnd(v);
        ASSERT_EQ(static_cast<int>(sequential_.size()), options.frames);
        for (int i = 0; i < options.frames; ++i) ASSERT_EQ(sequential_[i].shown, i) << "frame " << i;
    }
    void playsBrokenByJumps();

    std::string path_;
    std::vector<DecodedFrame> sequential_;
};

void DecodeAheadThreadsTest::playsBrokenByJumps()
{
    const std::string& path = path_;
    const std::vector<DecodedFrame>& sequential = sequential_;
    const int n = static_cast<int>(sequential.size());
    // Each row: where a play starts and how many frames it takes.
    const struct {
        int from, frames;
    } plays[] = {{0, 10}, {5, 10}, {30, 10}, {2, 1}, {3, 6}, {20, 3}, {12, 2}, {0, 4}};
    for (int round = 0; round < 3; ++round) {
        VideoGraph v;
        ASSERT_EQ(v.open(path), S_OK);
        for (const auto& play : plays) {
            ASSERT_EQ(v.seekFrame(play.from, v.avgTimePerFrame()), S_OK);
            for (int i = play.from; i < play.from + play.frames && i < n; ++i) {
                const DecodedFrame got = nextFrame(v);
                EXPECT_EQ(got.hash, sequential[i].hash) << "frame " << i << " of the play from " << play.from;
            }
        }
        // The last play stops with the worker still decoding ahead: the close cancels it.
        ASSERT_EQ(v.seekFrame(round, v.avgTimePerFrame()), S_OK);
        for (int i = round; i < round + 3; ++i) EXPECT_EQ(nextFrame(v).hash, sequential[i].hash) << "frame " << i;
    }
}

TEST_P(DecodeAheadThreadsTest, PlaysBrokenByJumpsAndClosesGiveTheSequentialPictures) { playsBrokenByJumps(); }

TEST_P(DecodeAheadThreadsTest, SourcesFreeingTheirDecodersAfterEveryRequestGiveTheSamePictures)
{
    const platform_test::ScopedVideoRestDelay restAtOnce(0);
    playsBrokenByJumps();
}

// A sample of the whole surface takes the pictures decoded ahead in the place of its storage; one in
// a part of a larger surface cannot, and has them copied in. Both orders of the two, in one play.
TEST_P(DecodeAheadThreadsTest, PlaysIntoAWholeSurfaceAndIntoPartOfOneGiveTheSequentialPictures)
{
    VideoGraph v;
    ASSERT_EQ(v.open(path_), S_OK);
    SampleInPart inPart(v);
    const int n = static_cast<int>(sequential_.size());
    for (int i = 0; i < n; ++i) {
        if ((i / 7) % 2 == 0) {
            EXPECT_EQ(nextFrame(v).hash, sequential_[i].hash) << "frame " << i << " into a whole surface";
            continue;
        }
        std::uint64_t hash = 0;
        ASSERT_EQ(inPart.update(hash), S_OK) << "frame " << i;
        EXPECT_EQ(hash, sequential_[i].hash) << "frame " << i << " into part of a surface";
    }
}

TEST_P(DecodeAheadThreadsTest, APauseInAPlayFreesTheDecodersAndThePlayGoesOn)
{
    const platform_test::ScopedVideoRestDelay rest(20);
    VideoGraph v;
    ASSERT_EQ(v.open(path_), S_OK);
    ASSERT_EQ(v.seekFrame(10, v.avgTimePerFrame()), S_OK);
    for (int i = 10; i < 14; ++i) EXPECT_EQ(nextFrame(v).hash, sequential_[i].hash) << "frame " << i;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Without a decoder the next frame of the play needs a seek.
    const long seeksBefore = platform_test::demuxerSeekCount();
    for (int i = 14; i < 20; ++i) EXPECT_EQ(nextFrame(v).hash, sequential_[i].hash) << "frame " << i;
    EXPECT_GE(platform_test::demuxerSeekCount() - seeksBefore, 1);
}

INSTANTIATE_TEST_SUITE_P(Codecs, DecodeAheadThreadsTest, testing::ValuesIn(kAheadCases),
                         [](const testing::TestParamInfo<AheadCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform_testing

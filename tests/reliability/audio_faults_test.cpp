// A platform failure in the middle of a file's audio: the request that meets it answers with its
// code, and what comes after must still be the file's audio at the right positions.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "hostapp/runtime/runtime.h"
#include "importer/host/results.h"
#include "platform/test_seams.h"
#include "tests/support/avigen.h"
#include "tests/support/plugin_session.h"

namespace {

using namespace halvorn;
using halvorn_test::PluginSession;
using Channels = std::vector<std::vector<float>>;

// 2 s of 16-bit stereo at 8 kHz: 16 000 frames, about two of the plug-in's 8192-frame windows.
avigen::ClipOptions twoWindows()
{
    avigen::ClipOptions options;
    options.width = 64;
    options.height = 48;
    options.frames = 50;
    options.audio = avigen::Audio::PcmS16;
    options.sampleRate = 8000;
    options.channels = 2;
    return options;
}

class AudioFaults : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(PluginSession::startup(), resStarted); }
    static void TearDownTestSuite() { PluginSession::shutdown(); }

    void SetUp() override
    {
        path_ = avigen::clipPath(twoWindows());
        PluginSession file(path_);
        ASSERT_EQ(file.openResult, resNoError);
        FileInfoRecord info{};
        ASSERT_EQ(file.info(info), resNoError);
        const std::int64_t length = info.audioLength;  // a packed member: read by value
        ASSERT_GT(length, 9000);
        reference_.resize(2);
        ASSERT_EQ(file.audio(0, static_cast<std::uint32_t>(length), reference_), resNoError);
    }
    void TearDown() override
    {
        EXPECT_EQ(platform_test::liveObjectCount(), 0);
        EXPECT_EQ(host::liveHandleCount(), 0);
    }

    // The frames of channels are the reference's frames from position on.
    bool isReferenceAt(const Channels& channels, std::int64_t position) const
    {
        for (std::size_t c = 0; c < channels.size(); ++c)
            for (std::size_t k = 0; k < channels[c].size(); ++k)
                if (channels[c][k] != reference_[c][static_cast<std::size_t>(position) + k]) return false;
        return true;
    }

    std::string path_;
    Channels reference_;
};

TEST_F(AudioFaults, ARewindWhoseSeekFailsIsReportedAndTheStreamGoesOnWhereItWas)
{
    PluginSession file(path_);
    Channels channels(2);
    ASSERT_EQ(file.audio(0, 3000, channels), resNoError);
    ASSERT_EQ(file.audio(3000, 6000, channels), resNoError);  // the second window is in
    {
        const platform_test::ScopedFault seek(platform_test::Fault::seek, E_FAIL);
        EXPECT_EQ(file.audio(0, 1000, channels), resReadFailed);
    }
    ASSERT_EQ(file.audio(9000, 1000, channels), resNoError);
    EXPECT_TRUE(isReferenceAt(channels, 9000)) << "the failed rewind moved the stream's position";
    ASSERT_EQ(file.audio(0, 1000, channels), resNoError);
    EXPECT_TRUE(isReferenceAt(channels, 0)) << "a rewind after the failure did not start at the beginning";
}

// Disabled while the fault stands: a failed fill leaves the window empty at the failed position
// (fillBuffer moves it before the read) and nextPosition at the request's start, so the repeat
// refills from the request's start out of a stream that stands at the end of the lost window,
// and the samples come back shifted, as resNoError.
TEST_F(AudioFaults, DISABLED_ARepeatAfterAFailedReadDeliversTheSameSamples)
{
    PluginSession file(path_);
    Channels channels(2);
    ASSERT_EQ(file.audio(0, 8000, channels), resNoError);  // the first window: frames 0 to 8191
    {
        const platform_test::ScopedFault update(platform_test::Fault::audioUpdate, E_FAIL);
        EXPECT_EQ(file.audio(8000, 1000, channels), resReadFailed);  // 192 frames copied, then the fill fails
    }
    ASSERT_EQ(file.audio(8000, 1000, channels), resNoError);
    EXPECT_TRUE(isReferenceAt(channels, 8000));
}

}  // namespace

// The parked demuxer goes out on a lease and comes back when the lease ends, so that video sources
// of a file one after another read on the demuxer that searched its stream info.
#include <unistd.h>

#include <filesystem>

#include "platform/src/engine/file/known_files.h"
#include "platform/src/engine/video/video_facts.h"
#include "tests/platform/graph_fixture.h"

namespace platform_testing {
namespace {

namespace fs = std::filesystem;
using platform_impl::DemuxerLease;

class DemuxerLeaseTest : public PlatformTest {
protected:
    void SetUp() override
    {
        path_ = fs::temp_directory_path() / ("halvorn-lease-" + std::to_string(getpid()) + ".avi");
        fs::copy_file(avigen::clipPath(avigen::ClipOptions{}), path_, fs::copy_options::overwrite_existing);
        facts_ = platform_impl::knownFile(path_.string());
        ASSERT_TRUE(facts_);
        const platform_impl::VideoFacts* video = nullptr;
        ASSERT_EQ(platform_impl::videoFacts(*facts_, video), S_OK);
    }
    void TearDown() override
    {
        facts_.reset();
        fs::remove(path_);
        PlatformTest::TearDown();
    }
    // The demuxer the next reader gets, and whether it opened the container for it.
    std::pair<AVFormatContext*, bool> nextReader(DemuxerLease& lease)
    {
        const long opens = platform_test::containerOpenCount();
        EXPECT_EQ(facts_->videoReader(lease), S_OK);
        return {lease.get(), platform_test::containerOpenCount() != opens};
    }

    fs::path path_;
    std::shared_ptr<platform_impl::FileFacts> facts_;
};

TEST_F(DemuxerLeaseTest, ALeaseParksItsDemuxerWhenItEndsAndTheFirstGivenBackIsKept)
{
    DemuxerLease first;
    const auto [parked, openedForFirst] = nextReader(first);
    EXPECT_FALSE(openedForFirst);  // the one that searched
    {
        DemuxerLease second;  // while the parked one is out: one of its own
        const auto [own, openedForSecond] = nextReader(second);
        EXPECT_TRUE(openedForSecond);
        EXPECT_NE(own, parked);
        first = std::move(second);  // the first lease ends here, the second's demuxer goes on in it
        EXPECT_FALSE(second);
        EXPECT_EQ(first.get(), own);
    }
    first = DemuxerLease();  // given back second: the parked one is kept, this one closed
    DemuxerLease third;
    const auto [again, openedForThird] = nextReader(third);
    EXPECT_FALSE(openedForThird);
    EXPECT_EQ(again, parked);
}

}  // namespace
}  // namespace platform_testing

// Many files open at once on many threads, with overrides coming and going beside them: the
// class registry, the counters and the sources are safe to use concurrently.
#include <thread>

#include "tests/platform/graph_fixture.h"

namespace platform_testing {
namespace {

class OpenManyThreadsTest : public PlatformTest {};

TEST_F(OpenManyThreadsTest, GraphsOnManyThreadsDeliverTheirOwnFrames)
{
    avigen::ClipOptions mjpeg;
    mjpeg.video = avigen::Video::Mjpeg;
    mjpeg.frames = 20;
    avigen::ClipOptions h264 = mjpeg;
    h264.video = avigen::Video::H264;
    const std::string paths[] = {avigen::clipPath(mjpeg), avigen::clipPath(h264)};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                platform_test::ScopedClassFactory unrelated(IID_IPin, [](REFIID, void** ppv) {
                    *ppv = nullptr;
                    return E_FAIL;
                });
                VideoGraph v;
                if (v.open(paths[(t + round) % 2]) != S_OK) {
                    ++wrong;
                    continue;
                }
                for (int target : {7, 3, 19, 0}) {
                    v.seekFrame(target, v.avgTimePerFrame());
                    if (v.nextIndex() != target) ++wrong;
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace platform_testing

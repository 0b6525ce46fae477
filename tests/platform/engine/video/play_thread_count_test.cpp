// A play sizes its threads by the cores the process may run on (its affinity mask: taskset, a
// container's cpuset), not by the machine's: on two cores a source holds a play's threads for two.
#include <dirent.h>
#include <sched.h>

#include <algorithm>
#include <memory>

#include "platform/src/engine/tuning.h"
#include "tests/platform/graph_fixture.h"

namespace platform_testing {
namespace {

// Narrows the process (every thread it starts from now on) to the first `cores` processors of
// its mask, and gives the mask back.
class ScopedCores {
public:
    explicit ScopedCores(int cores)
    {
        CPU_ZERO(&saved_);
        if (sched_getaffinity(0, sizeof saved_, &saved_) != 0 || CPU_COUNT(&saved_) < cores) return;
        cpu_set_t narrow;
        CPU_ZERO(&narrow);
        for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < cores; ++cpu) {
            if (!CPU_ISSET(cpu, &saved_)) continue;
            CPU_SET(cpu, &narrow);
            ++kept;
        }
        narrowed_ = sched_setaffinity(0, sizeof narrow, &narrow) == 0;
    }
    ~ScopedCores()
    {
        if (narrowed_) sched_setaffinity(0, sizeof saved_, &saved_);
    }
    ScopedCores(const ScopedCores&) = delete;
    ScopedCores& operator=(const ScopedCores&) = delete;
    bool narrowed() const { return narrowed_; }

private:
    cpu_set_t saved_;
    bool narrowed_ = false;
};

int processThreads()
{
    const std::unique_ptr<DIR, int (*)(DIR*)> tasks(opendir("/proc/self/task"), closedir);
    if (!tasks) return -1;
    int count = 0;
    while (const dirent* entry = readdir(tasks.get()))
        if (entry->d_name[0] != '.') ++count;
    return count;
}

class PlayThreadsTest : public PlatformTest {};

TEST_F(PlayThreadsTest, OnTwoCoresAPlayHoldsTheThreadsOfTwoCores)
{
    using platform_impl::intraWorkers, platform_impl::lowLatencySliceThreads, platform_impl::playFrameThreads;
    constexpr int kCores = 2;
    // Besides the decoders' threads, a playing source runs one worker of its own; DV keeps the
    // decoder that served the jump, whose slice threads count all but the one that decodes.
    const struct {
        avigen::Video video;
        int most;
    } cases[] = {
        {avigen::Video::H264, playFrameThreads(kCores) + 1},
        {avigen::Video::Mpeg4, playFrameThreads(kCores) + 1},
        {avigen::Video::Mjpeg, intraWorkers(kCores) + 1},
        {avigen::Video::DvNtsc, intraWorkers(kCores) + 1 + lowLatencySliceThreads(kCores) - 1},
    };
    const ScopedCores cores(kCores);
    if (!cores.narrowed()) GTEST_SKIP() << "fewer than two processors to run on";
    for (const auto& c : cases) {
        SCOPED_TRACE(avigen::videoName(c.video));
        avigen::ClipOptions options;
        options.video = c.video;
        options.frames = 40;
        const int before = processThreads();
        int most = 0;
        {
            VideoGraph v;
            ASSERT_EQ(v.open(avigen::clipPath(options)), S_OK);
            ASSERT_EQ(v.seekFrame(0, v.avgTimePerFrame()), S_OK);
            for (int n = 0; n < options.frames; ++n) {
                ASSERT_EQ(v.nextIndex(), n);
                most = std::max(most, processThreads() - before);
            }
        }
        EXPECT_LE(most, c.most);
    }
}

}  // namespace
}  // namespace platform_testing

// With no thread to be had (a per-user thread limit), a video source still delivers every frame:
// its decoders open with fewer threads, down to one, and its workers stay unstarted. The failing
// thread starts come from this test's own pthread_create, which the executable puts before the C
// library's for every library it loads (libavcodec's frame and slice threads, the platform's
// workers).
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <vector>

#include "tests/platform/graph_fixture.h"

namespace {

std::atomic<bool> gRefuseThreads{false};
std::atomic<long> gRefusedStarts{0};

class ScopedNoThreads {
public:
    ScopedNoThreads() { gRefuseThreads = true; }
    ~ScopedNoThreads() { gRefuseThreads = false; }
    ScopedNoThreads(const ScopedNoThreads&) = delete;
    ScopedNoThreads& operator=(const ScopedNoThreads&) = delete;
};

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument)
{
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    if (gRefuseThreads) {
        ++gRefusedStarts;
        return EAGAIN;
    }
    return next(thread, attributes, start, argument);
}

namespace platform_testing {
namespace {

// Every frame in sequence, a few jumps, then steps back: the index each picture shows.
std::vector<int> framesShown(const std::string& path, int frames)
{
    std::vector<int> shown;
    VideoGraph v;
    EXPECT_EQ(v.open(path), S_OK);
    if (!v.stream) return shown;
    EXPECT_EQ(v.seekFrame(0, v.avgTimePerFrame()), S_OK);
    for (int n = 0; n < frames; ++n) shown.push_back(v.nextIndex());
    for (const int n : {frames - 1, 3, frames / 2, 0, frames - 2, frames - 3, frames - 4, frames - 5, frames - 6}) {
        EXPECT_EQ(v.seekFrame(n, v.avgTimePerFrame()), S_OK);
        shown.push_back(v.nextIndex());
    }
    return shown;
}

TEST(ThreadLimit, WithoutThreadsEveryFrameIsStillDecoded)
{
    for (const avigen::Video video : {avigen::Video::H264, avigen::Video::Mpeg4, avigen::Video::Mjpeg,
                                      avigen::Video::RawBgr24}) {
        SCOPED_TRACE(avigen::videoName(video));
        avigen::ClipOptions options;
        options.video = video;
        options.frames = 30;
        const std::string path = avigen::clipPath(options);
        const std::vector<int> expected = framesShown(path, options.frames);
        ASSERT_EQ(expected.size(), 39u);
        const long refusedBefore = gRefusedStarts;
        {
            const ScopedNoThreads noThreads;
            EXPECT_EQ(framesShown(path, options.frames), expected);
        }
        EXPECT_GT(gRefusedStarts - refusedBefore, 0) << "no thread start was refused";
        EXPECT_EQ(platform_test::liveObjectCount(), 0);
    }
}

}  // namespace
}  // namespace platform_testing

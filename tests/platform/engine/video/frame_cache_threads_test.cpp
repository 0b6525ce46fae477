// Frame caches of many files filled and read on threads of their own stay within the process's
// budget together, and give everything back when they go.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/src/engine/video/frame_cache.h"
#include "platform/test_seams.h"

namespace {

using platform_impl::FrameCache;
using platform_impl::FramePtr;

TEST(FrameCacheThreads, ManyFilesOnManyThreadsStayWithinTheProcessBudget)
{
    FramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_GRAY8;
    frame->width = frame->height = 64;
    ASSERT_GE(av_frame_get_buffer(frame.get(), 0), 0);
    const std::size_t bytes = FrameCache::bytesOf(*frame);
    const platform_test::ScopedFrameCacheBudget process(20 * bytes);
    constexpr int kFiles = 50, kThreads = 8;
    std::vector<std::unique_ptr<FrameCache>> files;
    for (int i = 0; i < kFiles; ++i) files.push_back(std::make_unique<FrameCache>(8 * bytes));
    std::atomic<bool> overBudget{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < 400; ++k) {
                // Each thread reads its own files, in an order of its own.
                FrameCache& cache = *files[static_cast<std::size_t>((t + kThreads * (k * 7 % 13)) % kFiles)];
                cache.add(k % 30, *frame);
                const FramePtr found = cache.find((k * 5) % 30);
                EXPECT_TRUE(!found || found->width == 64);
                if (FrameCache::processBytes() > 20 * bytes) overBudget = true;
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_FALSE(overBudget.load());
    EXPECT_GT(FrameCache::processBytes(), 0u);
    files.clear();
    EXPECT_EQ(FrameCache::processBytes(), 0u);
}

}  // namespace

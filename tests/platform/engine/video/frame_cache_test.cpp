// FrameCache: which picture covers which frame, least recently used first out, and the budget.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/src/engine/video/frame_cache.h"
#include "platform/test_seams.h"

namespace {

using platform_impl::FrameCache;
using platform_impl::FramePtr;

// A 64x64 gray picture whose first byte tells which one it is.
FramePtr picture(int tag)
{
    FramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_GRAY8;
    frame->width = frame->height = 64;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    frame->data[0][0] = static_cast<std::uint8_t>(tag);
    return frame;
}

std::size_t pictureBytes() { return static_cast<std::size_t>(picture(0)->buf[0]->size); }

int tagAt(FrameCache& cache, std::int64_t n)
{
    const FramePtr found = cache.find(n);
    return found ? found->data[0][0] : -1;
}

TEST(FrameCache, APictureCoversItselfUntilItsSuccessorIsKnown)
{
    FrameCache cache(10 * pictureBytes());
    cache.add(4, *picture(4));
    cache.add(7, *picture(7));  // 5 and 6 are dropped slots, once 4 is known to be followed by 7
    const struct {
        std::int64_t n;
        int before, after;
    } rows[] = {{3, -1, -1}, {4, 4, 4}, {5, -1, 4}, {6, -1, 4}, {7, 7, 7}, {8, -1, -1}};
    for (const auto& row : rows) EXPECT_EQ(tagAt(cache, row.n), row.before) << "frame " << row.n;
    cache.extend(4, 7);
    for (const auto& row : rows) EXPECT_EQ(tagAt(cache, row.n), row.after) << "frame " << row.n;
}

TEST(FrameCache, TheLeastRecentlyUsedGoesFirstAndTheBudgetHolds)
{
    FrameCache cache(3 * pictureBytes());
    for (int i = 0; i < 3; ++i) cache.add(i, *picture(i));
    EXPECT_EQ(tagAt(cache, 0), 0);  // 0 used again: 1 is now the oldest
    cache.add(3, *picture(3));
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_LE(cache.bytes(), 3 * pictureBytes());
    const int expected[] = {0, -1, 2, 3};
    for (int n = 0; n < 4; ++n) EXPECT_EQ(tagAt(cache, n), expected[n]) << "frame " << n;
    cache.add(2, *picture(99));  // an index already kept stays as it was
    EXPECT_EQ(tagAt(cache, 2), 2);
}

TEST(FrameCache, ABudgetBelowOnePictureKeepsNothing)
{
    for (const std::size_t budget : {std::size_t{0}, pictureBytes() - 1}) {
        FrameCache cache(budget);
        cache.add(0, *picture(0));
        EXPECT_EQ(cache.size(), 0u) << "budget " << budget;
        EXPECT_EQ(cache.find(0), nullptr);
    }
}

TEST(FrameCache, AKeptPictureOutlivesTheDecodersReference)
{
    FrameCache cache(pictureBytes());
    {
        FramePtr decoded = picture(5);
        cache.add(0, *decoded);
    }
    EXPECT_EQ(tagAt(cache, 0), 5);
    cache.clear();
    EXPECT_EQ(cache.bytes(), 0u);
    EXPECT_EQ(cache.find(0), nullptr);
}

// Files share the process's budget: a picture that does not fit pushes out the least recently
// used picture of any file, and a file that goes gives its share back.
TEST(FrameCache, FilesShareTheProcessBudgetLeastRecentlyUsedFirst)
{
    const platform_test::ScopedFrameCacheBudget process(4 * pictureBytes());
    auto a = std::make_unique<FrameCache>(10 * pictureBytes());
    auto b = std::make_unique<FrameCache>(10 * pictureBytes());
    FrameCache c(10 * pictureBytes());
    a->add(0, *picture(10));
    a->add(1, *picture(11));
    b->add(0, *picture(20));
    b->add(1, *picture(21));
    EXPECT_EQ(tagAt(*a, 0), 10);  // a's 0 used again: a's 1 is the process's oldest now
    c.add(0, *picture(30));
    c.add(1, *picture(31));
    const struct {
        FrameCache* cache;
        std::int64_t n;
        int tag;
    } kept[] = {{a.get(), 0, 10}, {a.get(), 1, -1}, {b.get(), 0, -1}, {b.get(), 1, 21}, {&c, 0, 30}, {&c, 1, 31}};
    for (const auto& row : kept) EXPECT_EQ(tagAt(*row.cache, row.n), row.tag) << "picture " << row.tag;
    EXPECT_EQ(FrameCache::processBytes(), 4 * pictureBytes());
    b.reset();
    a->clear();
    EXPECT_EQ(FrameCache::processBytes(), 2 * pictureBytes());
    a->add(5, *picture(15));
    a->add(6, *picture(16));
    EXPECT_EQ(tagAt(c, 0), 30);  // room was left: nothing of c's went
    a.reset();
    c.clear();
    EXPECT_EQ(FrameCache::processBytes(), 0u);
}

}  // namespace

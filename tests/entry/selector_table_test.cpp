// The selector table through xImportEntry, and start-up / shut-down of the worker executor.
#include <gtest/gtest.h>

#include <array>
#include <boost/weak_ptr.hpp>
#include <cstring>

#include "hostapp/runtime/runtime.h"
#include "importer/entry/entry.h"

namespace {

using namespace halvorn;

// Drives the entry point with canary-filled buffers in place of the host's records, then reads the
// buffers, gMarshalExecutor and the host's executor count to see what a selector changed.
// gMarshalExecutor is shared by all tests here, so those that start an executor also shut it down.
template <std::size_t N>
std::intptr_t argumentOf(std::array<std::uint8_t, N>& bytes)
{
    return reinterpret_cast<std::intptr_t>(bytes.data());
}

std::array<std::uint8_t, 512> canary()
{
    std::array<std::uint8_t, 512> bytes;
    bytes.fill(0xA5);
    return bytes;
}

struct SelectorCase {
    // Unsigned so that negative selectors can be written in hex; the cast at the call turns
    // 0xFFFFFFFB into -5.
    std::uint32_t selector;
    std::int32_t expected;
};

TEST(SelectorTable, AnswersWithoutTouchingTheArguments)
{
    const SelectorCase cases[] = {
        {2, resUnsupported},           {40, resUnsupported},      {0xFFFFFFFFu, resUnsupported},
        {0x80000000u, resUnsupported}, {0xFFFFFFFBu, resUnsupported},  // negative selectors
        {100, resUnsupported},         {selNoAction, resNoError}, {selFixed100, resFixed100},
        {selFixed101, resFixed101},    {selShutdown, resNoError},  // shut-down without a start-up
    };
    for (const SelectorCase& c : cases) {
        SCOPED_TRACE(c.selector);
        auto first = canary();
        auto second = canary();
        // The null host parameters show that these answers need nothing from the host.
        EXPECT_EQ(xImportEntry(static_cast<std::int32_t>(c.selector), nullptr, argumentOf(first), argumentOf(second)),
                  c.expected);
        EXPECT_EQ(first, canary());
        EXPECT_EQ(second, canary());
    }
    EXPECT_FALSE(gMarshalExecutor);
}

TEST(Startup, WritesOnlyTheFlagAndKeepsExactlyOneExecutor)
{
    const long executorsBefore = host::liveExecutorCount();
    std::array<std::uint8_t, sizeof(StartupRecord) + 8> record;
    record.fill(0xA5);
    // A copy of the canary in which only the four bytes of startupFlag change, so the 8 bytes
    // after the record are checked too.
    auto expected = record;
    const std::int32_t one = 1;
    std::memcpy(expected.data() + offsetof(StartupRecord, startupFlag), &one, sizeof one);

    ASSERT_EQ(xImportEntry(selStartup, host::hostParams(), argumentOf(record), 0), resStarted);
    EXPECT_EQ(record, expected);
    EXPECT_EQ(host::liveExecutorCount(), executorsBefore + 1);
    // A weak pointer adds no owner, so it can watch the first executor without keeping it alive or
    // disturbing use_count below.
    const boost::weak_ptr<tessel::threads::AsyncThreadedExecutor> first = gMarshalExecutor;

    // A second start-up with no shut-down in between must replace the executor, not add one.
    ASSERT_EQ(xImportEntry(selStartup, host::hostParams(), argumentOf(record), 0), resStarted);
    EXPECT_EQ(record, expected);
    EXPECT_TRUE(first.expired()) << "the executor of the first start-up is still referenced";
    ASSERT_TRUE(gMarshalExecutor);
    // The global is the sole owner, so resetting it is enough to destroy the executor.
    EXPECT_EQ(gMarshalExecutor.use_count(), 1);
    EXPECT_EQ(host::liveExecutorCount(), executorsBefore + 1);

    EXPECT_EQ(xImportEntry(selShutdown, host::hostParams(), 0, 0), resNoError);
    EXPECT_FALSE(gMarshalExecutor);
    EXPECT_EQ(host::liveExecutorCount(), executorsBefore);
    // Shutting down again, with no executor left, must succeed as well.
    EXPECT_EQ(xImportEntry(selShutdown, host::hostParams(), 0, 0), resNoError);
}

TEST(Startup, NamesTheWorkerThread)
{
    ASSERT_EQ(xImportEntry(selStartup, host::hostParams(), 0, 0), resStarted);  // no record: nothing to flag
    ASSERT_TRUE(gMarshalExecutor);
    EXPECT_EQ(gMarshalExecutor->Name(), "Halvorn Marshal Thread");
    // Leaves no executor behind for the tests that follow.
    EXPECT_EQ(xImportEntry(selShutdown, host::hostParams(), 0, 0), resNoError);
}

}  // namespace

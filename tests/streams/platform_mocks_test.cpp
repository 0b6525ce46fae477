// The GoogleMock platform objects count references the way the teardown tests rely on.
#include "tests/support/platform_mocks.h"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using namespace platform_mocks;
using ::testing::NiceMock;

TEST(PlatformMocks, QueryInterfaceAnswersTheChainAndCountsReferences)
{
    NiceMock<MockDirectDrawMediaStream> stream;
    // Taken after the mock is constructed, yet one more is expected below: a mock counts as live
    // once it holds a reference, not from its construction.
    const long before = liveMockCount();
    void* object = nullptr;
    EXPECT_EQ(stream.QueryInterface(IID_IMediaStream, &object), S_OK);
    EXPECT_EQ(object, static_cast<IMediaStream*>(&stream));
    EXPECT_EQ(stream.QueryInterface(IID_IDirectDrawMediaStream, &object), S_OK);
    EXPECT_EQ(stream.QueryInterface(IID_IUnknown, &object), S_OK);
    EXPECT_EQ(stream.refs(), 3);
    EXPECT_EQ(liveMockCount(), before + 1);
    // A refused query must clear the pointer left by the previous one and add no reference, so the
    // three releases below still end at 0.
    EXPECT_EQ(stream.QueryInterface(IID_IAudioMediaStream, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    stream.Release();
    stream.Release();
    EXPECT_EQ(stream.Release(), 0u);
    EXPECT_EQ(liveMockCount(), before);
}

TEST(PlatformMocks, ReleaseWithoutReferenceIsAFailure)
{
    // A new mock starts at zero references, so this release is one too many: it must report a
    // failure and leave the count at 0, not -1.
    NiceMock<MockPin> pin;
    EXPECT_NONFATAL_FAILURE(pin.Release(), "holds no reference");
    EXPECT_EQ(pin.refs(), 0);
}

TEST(PlatformMocks, ObjectQueueHandsOutInTurnThenFails)
{
    NiceMock<MockAMMultiMediaStream> first;
    ObjectQueue queue;
    queue.push(&first);
    queue.pushFailure(E_OUTOFMEMORY);
    auto factory = queue.factory();
    void* object = nullptr;
    EXPECT_EQ(factory(IID_IAMMultiMediaStream, &object), S_OK);
    EXPECT_EQ(object, static_cast<IAMMultiMediaStream*>(&first));
    EXPECT_EQ(factory(IID_IAMMultiMediaStream, &object), E_OUTOFMEMORY);
    EXPECT_EQ(object, nullptr);
    // Both queued entries are used up by now, so a further request gets the class-not-registered
    // answer.
    EXPECT_EQ(factory(IID_IAMMultiMediaStream, &object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(queue.created(), 2u);
    EXPECT_EQ(first.refs(), 1);
    // Gives back the reference the factory handed out with the first request.
    first.Release();
}

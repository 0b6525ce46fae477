// selOpenFile and selCloseFile through xImportEntry, with a host whose memory functions count
// their live handles.
#include <gtest/gtest.h>

#include "importer/instance/instance.h"
#include "tests/instance/entry_calls.h"
#include "tests/instance/fake_host.h"
#include "tests/instance/small_clip.h"

namespace {

using namespace halvorn;
using namespace halvorn_test;

// A value no real handle has, to show that a slot or privateData was left alone.
const InstanceHandle kUntouched = reinterpret_cast<InstanceHandle>(std::uintptr_t{0x5EED0000});

// Measures allocations against the count at SetUp, because FakeHost keeps that count in a static
// shared by all its objects.
class FileLifecycle : public ::testing::Test {
protected:
    void SetUp() override { handlesBefore_ = FakeHost::liveHandles(); }
    int newHandles() const { return FakeHost::liveHandles() - handlesBefore_; }

    FakeHost host_;
    int handlesBefore_ = 0;
};

TEST_F(FileLifecycle, OpensThatAllocateNothingWriteNothing)
{
    // privateData other than null marks the file as already open. That case must answer success
    // without allocating, and the other must fail at the allocation itself.
    struct Case {
        const char* what;
        InstanceHandle privateData;
        bool refuseAllocation;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"already open", kUntouched, false, resNoError},
        {"no memory for the record", nullptr, true, resMemoryError},
    };
    // Kept in a variable that outlives the records, since openRecordFor stores only a pointer to
    // its characters.
    const std::u16string path = utf16Path(smallClip());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenFileRecord record = openRecordFor(path);
        record.privateData = c.privateData;
        FileRefSlot slot{kUntouched};
        // The refusal stays pending until an allocation uses it up, so it is requested only where
        // one is expected; otherwise it would hit a later test.
        if (c.refuseAllocation) FakeHost::refuseNextAllocation();
        EXPECT_EQ(openThroughEntry(host_.params(), slot, record), c.expected);
        // kUntouched is only compared. Nothing may dereference it, as it points to no record.
        EXPECT_EQ(copyOf(slot.fileRef), kUntouched);
        EXPECT_EQ(copyOf(record.privateData), c.privateData);
        EXPECT_EQ(newHandles(), 0);
    }
}

TEST_F(FileLifecycle, OpenThenCloseKeepsOneRecordInBetween)
{
    const std::u16string path = utf16Path(smallClip());
    OpenFileRecord record = openRecordFor(path);
    FileRefSlot slot{};
    // An ASSERT, because the handle is dereferenced below.
    ASSERT_EQ(openThroughEntry(host_.params(), slot, record), resNoError);
    ASSERT_NE(copyOf(slot.fileRef), nullptr);
    // The open publishes the same handle in two places, the slot and privateData.
    EXPECT_EQ(copyOf(record.privateData), copyOf(slot.fileRef));
    EXPECT_EQ((*slot.fileRef)->tag, kLocalRecTag);
    EXPECT_EQ(newHandles(), 1);

    // closeThroughEntry passes the slot's own value as the reference, so both arguments agree as
    // they would for a real close.
    EXPECT_EQ(closeThroughEntry(host_.params(), slot), resNoError);
    EXPECT_EQ(copyOf(slot.fileRef), nullptr);
    EXPECT_EQ(newHandles(), 0);
    // privateData is the host's to clear; a second close finds 0 in the slot and does nothing.
    EXPECT_EQ(xImportEntry(selCloseFile, host_.params(), argument(&slot), argument(record.privateData)), resNoError);
    EXPECT_EQ(newHandles(), 0);
}

TEST_F(FileLifecycle, FailedOpenLeavesNoRecord)
{
    const std::u16string path = u"/nonexistent/halvorn/missing.avi";
    OpenFileRecord record = openRecordFor(path);
    // Starting from kUntouched proves that the failed open writes null here, unlike the opens
    // above that leave the slot alone.
    FileRefSlot slot{kUntouched};
    EXPECT_EQ(openThroughEntry(host_.params(), slot, record), resBadFile);
    EXPECT_EQ(copyOf(slot.fileRef), nullptr);
    EXPECT_EQ(copyOf(record.privateData), nullptr);
    // Holds only if a record allocated during the attempt has been freed again.
    EXPECT_EQ(newHandles(), 0);
}

TEST_F(FileLifecycle, CloseWithoutAnOpenFileDoesNothing)
{
    // A live, tagged record that the host did not put in the slot must survive.
    char** block = host_.params()->funcs->memoryFuncs->newHandle(sizeof(LocalRec));
    // A host handle points to a pointer to the block, which is the shape of InstanceHandle, so
    // (*live) reaches the record.
    const auto live = reinterpret_cast<InstanceHandle>(block);
    (*live)->tag = kLocalRecTag;

    struct Case {
        const char* what;
        InstanceHandle slotValue;
        InstanceHandle fileRef;
    };
    // In each case the slot or the reference is null, which must be enough to stop the close even
    // when the other names a live record.
    const Case cases[] = {
        {"null reference", live, nullptr},
        {"slot holds 0", nullptr, live},
        {"both empty", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileRefSlot slot{c.slotValue};
        EXPECT_EQ(xImportEntry(selCloseFile, host_.params(), argument(&slot), argument(c.fileRef)), resNoError);
        EXPECT_EQ(copyOf(slot.fileRef), c.slotValue);
        // The one handle is the block allocated above by the test.
        EXPECT_EQ(newHandles(), 1);
        EXPECT_EQ((*live)->tag, kLocalRecTag);
    }
    EXPECT_EQ(xImportEntry(selCloseFile, host_.params(), 0, argument(live)), resNoError);  // no slot at all
    EXPECT_EQ(newHandles(), 1);
    // The plug-in must have left the block alone, so the test frees it.
    host_.params()->funcs->memoryFuncs->disposeHandle(block);
}

TEST_F(FileLifecycle, CloseOfABlockThatIsNoRecordFreesNothing)
{
    // Freeing a block the plug-in does not own would corrupt the host's memory.
    char** block = host_.params()->funcs->memoryFuncs->newHandle(sizeof(LocalRec));
    const auto foreign = reinterpret_cast<InstanceHandle>(block);
    (*foreign)->tag = 0x666F6F64;  // 'food'
    // Slot and reference agree here, so the tag is the only thing that can stop the close.
    FileRefSlot slot{foreign};
    EXPECT_EQ(xImportEntry(selCloseFile, host_.params(), argument(&slot), argument(foreign)), resNoError);
    // A refused close must not clear the slot either.
    EXPECT_EQ(copyOf(slot.fileRef), foreign);
    EXPECT_EQ(newHandles(), 1);
    host_.params()->funcs->memoryFuncs->disposeHandle(block);

    // A valid handle whose record pointer is null: the close has to check that pointer before it
    // reads a tag. The handle is a local variable, so it must not be disposed of either.
    char* nothing = nullptr;
    FileRefSlot emptySlot{reinterpret_cast<InstanceHandle>(&nothing)};
    EXPECT_EQ(xImportEntry(selCloseFile, host_.params(), argument(&emptySlot), argument(&nothing)), resNoError);
    EXPECT_EQ(newHandles(), 0);
}

}  // namespace

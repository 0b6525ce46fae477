// marshalCommand's refusals and the file selectors' handling of missing or foreign references.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "importer/instance/instance.h"
#include "tests/instance/entry_calls.h"
#include "tests/instance/fake_host.h"

namespace {

using namespace halvorn;
using namespace halvorn_test;

// A record as openFile leaves it before its first command: zero-filled and tagged.
class Record {
public:
    // Relies on FakeHost zero-filling the block, so only the tag has to be set. The host must be
    // declared before the Record, because the destructor still uses it.
    explicit Record(FakeHost& host) : host_(host), block_(host.params()->funcs->memoryFuncs->newHandle(sizeof(LocalRec)))
    {
        (*handle())->tag = kLocalRecTag;
    }
    ~Record() { host_.params()->funcs->memoryFuncs->disposeHandle(block_); }
    // A copy would dispose of the same block twice.
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

    InstanceHandle handle() const { return reinterpret_cast<InstanceHandle>(block_); }
    LocalRec& operator*() const { return **handle(); }

private:
    FakeHost& host_;
    char** block_;
};

TEST(MarshalCommand, UnknownCommandsAnswerZero)
{
    FakeHost host;
    Record record(host);
    // Values on both sides of the known commands, including the largest, must all be accepted
    // without an error.
    for (const std::uint32_t command : {0u, 6u, 99u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(command);
        (*record).commandResult = 77;  // left from an earlier command
        int data = 0;
        EXPECT_EQ(marshalCommand(record.handle(), command, &data), resNoError);
        // Even an unknown command is stored in the record with its data pointer, and the 77 left
        // from before is replaced by 0.
        EXPECT_EQ((*record).command, command);
        EXPECT_EQ((*record).commandData, &data);
        EXPECT_EQ((*record).commandResult, 0);
    }
}

TEST(MarshalCommand, RefusesWhatIsNotALiveRecord)
{
    FakeHost host;
    Record record(host);
    // Its address serves as a recognisable pointer; the call below passes null, so a write to
    // commandData would show.
    int data = 0;
    (*record).command = 42;
    (*record).commandData = &data;
    (*record).commandResult = -9;
    for (const std::uint32_t tag : {0x6E726174u, 0u, kLocalRecTag + 1}) {  // 'tarn' backwards, freed, near miss
        SCOPED_TRACE(tag);
        (*record).tag = tag;
        // cmdGetInfo is a command the record would otherwise accept, so the refusal comes from the
        // tag alone.
        EXPECT_EQ(marshalCommand(record.handle(), cmdGetInfo, nullptr), resMemoryError);
        // The tag has to be checked before the record is written: 42, the pointer and -9 must all
        // survive.
        EXPECT_EQ((*record).command, 42u);
        EXPECT_EQ((*record).commandData, &data);
        EXPECT_EQ((*record).commandResult, -9);
    }
    LocalRec* none = nullptr;
    // A handle that leads to a null record is an error, while a null handle, on the next line, is
    // answered with resNoError.
    EXPECT_EQ(marshalCommand(&none, cmdGetInfo, nullptr), resMemoryError);
    EXPECT_EQ(marshalCommand(nullptr, cmdGetInfo, nullptr), resNoError);
}

TEST(FileSelectors, MissingOrForeignReferences)
{
    // Declared before the Record, which disposes of its block through this host whatever its tag
    // says.
    FakeHost host;
    Record foreign(host);
    (*foreign).tag = 0x666F6F21;  // another plug-in's block
    LocalRec* none = nullptr;

    struct Case {
        const char* what;
        Selector selector;
        InstanceHandle fileRef;
        std::int32_t expected;
    };
    // Only the null reference is treated differently by selector: a frame request fails, while
    // audio and info answer resNoError. A null or foreign record gives resMemoryError for all
    // three.
    const Case cases[] = {
        {"frame, null reference", selGetFrame, nullptr, resMemoryError},
        {"frame, null record", selGetFrame, &none, resMemoryError},
        {"frame, foreign record", selGetFrame, foreign.handle(), resMemoryError},
        {"audio, null reference", selImportAudio, nullptr, resNoError},
        {"audio, null record", selImportAudio, &none, resMemoryError},
        {"audio, foreign record", selImportAudio, foreign.handle(), resMemoryError},
        {"info, null reference", selGetInfo, nullptr, resNoError},
        {"info, null record", selGetInfo, &none, resMemoryError},
        {"info, foreign record", selGetInfo, foreign.handle(), resMemoryError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The command's own record, filled with a canary: none of these may write it.
        std::array<std::uint8_t, 256> commandRecord;
        commandRecord.fill(0x3C);
        const auto before = commandRecord;
        // Frame and audio requests carry the reference itself in param1, whereas selGetInfo
        // expects a pointer to an InfoRequest that holds it.
        std::intptr_t param1 = argument(c.fileRef);
        InfoRequest info{};
        if (c.selector == selGetInfo) {
            info.fileRef = c.fileRef;
            param1 = argument(&info);
        }
        EXPECT_EQ(xImportEntry(c.selector, host.params(), param1, argument(commandRecord.data())), c.expected);
        EXPECT_EQ(commandRecord, before);
        // Still 0 from the allocation, which shows that no command was stored in the other
        // plug-in's block.
        EXPECT_EQ((*foreign).command, 0u);
    }
    EXPECT_EQ(xImportEntry(selGetInfo, host.params(), 0, 0), resNoError);  // no InfoRequest at all
}

}  // namespace

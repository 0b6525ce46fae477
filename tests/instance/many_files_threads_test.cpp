// Many files opened, asked about and closed from several host threads at once, while the main
// thread marshals the commands of its own files through the worker.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "importer/instance/instance.h"
#include "tests/instance/entry_calls.h"
#include "tests/instance/fake_host.h"
#include "tests/instance/small_clip.h"

namespace {

using namespace halvorn;
using namespace halvorn_test;

// Runs the same open, question and close many times and compares each result with one obtained
// before any other thread exists. openAskClose gathers the result codes and the file information
// into this struct, which the worker loops compare as a whole. The threads and the main thread
// share one FakeHost and one executor, so the executor may be shut down only after the last thread
// is joined.
struct Outcome {
    std::int32_t open = -1;
    std::int32_t info = -1;
    FileInfoRecord fileInfo{};
    std::int32_t close = -1;
    bool slotCleared = false;

    bool operator==(const Outcome& other) const
    {
        // The information record is compared byte by byte. It starts zero-filled, so fields that
        // nobody writes compare equal.
        return open == other.open && info == other.info && close == other.close && slotCleared == other.slotCleared &&
               std::memcmp(&fileInfo, &other.fileInfo, sizeof fileInfo) == 0;
    }
};

// Carries on after a failed step and asserts nothing, so a failure on any thread becomes a
// difference in the outcome.
Outcome openAskClose(FakeHost& host, const std::u16string& path)
{
    Outcome outcome;
    OpenFileRecord record = openRecordFor(path);
    FileRefSlot slot{};
    outcome.open = openThroughEntry(host.params(), slot, record);
    InfoRequest info{};
    info.fileRef = slot.fileRef;
    outcome.info = xImportEntry(selGetInfo, host.params(), argument(&info), argument(&outcome.fileInfo));
    outcome.close = closeThroughEntry(host.params(), slot);
    // Read after the close, which is what should have emptied the slot.
    outcome.slotCleared = slot.fileRef == nullptr;
    return outcome;
}

TEST(ManyFiles, EveryThreadGetsTheAnswerOfASingleOpen)
{
    constexpr int kThreads = 6;
    constexpr int kFilesPerThread = 5;
    FakeHost host;
    const int handlesBefore = FakeHost::liveHandles();
    const std::u16string path = utf16Path(smallClip());

    StartupRecord startup{};
    ASSERT_EQ(xImportEntry(selStartup, nullptr, argument(&startup), 0), resStarted);
    const Outcome reference = openAskClose(host, path);
    // Stops here on failure; otherwise threads that fail in the same way would count as correct.
    ASSERT_EQ(reference.open, resNoError);
    EXPECT_EQ(reference.info, resNoError);
    EXPECT_EQ(reference.fileInfo.hasVideo, 1);
    EXPECT_EQ(reference.fileInfo.hasAudio, 1);
    EXPECT_EQ(reference.close, resNoError);
    EXPECT_TRUE(reference.slotCleared);

    // Incremented from several threads at once, so it must be atomic; wrongOnMain below belongs to
    // one thread.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Captures by reference are valid because the join comes before any of these variables
        // goes away.
        threads.emplace_back([&] {
            for (int i = 0; i < kFilesPerThread; ++i)
                if (!(openAskClose(host, path) == reference)) ++wrong;
        });
    }
    int wrongOnMain = 0;
    // Runs before the joins, so that marshalled commands can overlap with those of the six
    // threads: 30 opens there and 5 here.
    for (int i = 0; i < kFilesPerThread; ++i)
        if (!(openAskClose(host, path) == reference)) ++wrongOnMain;
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(xImportEntry(selShutdown, nullptr, 0, 0), resNoError);

    EXPECT_EQ(wrong.load(), 0) << "files opened on host threads answered differently";
    EXPECT_EQ(wrongOnMain, 0) << "files opened on the main thread answered differently";
    EXPECT_EQ(FakeHost::liveHandles(), handlesBefore) << "a record was left allocated";
}

}  // namespace

// Which thread runs a command: the worker for the host's main thread, the caller otherwise. The
// stream graph that cmdOpenStreams creates first is replaced through the platform's class
// factory, so the test sees the thread from inside the command without any hook in the importer.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "hostapp/runtime/runtime.h"
#include "importer/instance/instance.h"
#include "platform/test_seams.h"
#include "tests/instance/entry_calls.h"
#include "tests/instance/fake_host.h"
#include "tests/support/platform_mocks.h"

namespace {

using namespace halvorn;
using namespace halvorn_test;
using ::testing::NiceMock;

// Records the identity and name of the thread that reaches the class factory, and compares them
// with the thread that issued selOpenFile. openFrom chooses the caller, starts the executor where
// the case wants one, and shuts it down again before returning. The first test refuses to create a
// graph; the second supplies a mock graph whose methods throw, and checks result codes and
// references. Both therefore see only failing opens, after which the fixture expects no record to
// remain.
std::string currentThreadName()
{
    char name[64] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// Where the graph was asked for, by the first CoCreateInstance of the open.
struct Sighting {
    // Set last, once thread and name are stored, so a true value means that both can be read.
    std::atomic<bool> seen{false};
    pthread_t thread{};
    std::string name;
};

// The middle value skips selStartup, which leaves the main thread without a worker to hand the
// command to.
enum class Caller { MainThread, MainThreadWithoutExecutor, OtherThread };

// Runs one selOpenFile from the given caller and returns its result; issuer is the thread that
// called xImportEntry.
std::int32_t openFrom(Caller caller, FakeHost& host, FileRefSlot& slot, OpenFileRecord& record, pthread_t& issuer)
{
    issuer = pthread_self();
    // OtherThread starts the executor too. Its command then runs inline because of who called, not
    // because there was no worker.
    if (caller != Caller::MainThreadWithoutExecutor) {
        StartupRecord startup{};
        EXPECT_EQ(xImportEntry(selStartup, nullptr, argument(&startup), 0), resStarted);
    }
    std::int32_t result = -1;
    if (caller == Caller::OtherThread) {
        std::thread([&] {
            issuer = pthread_self();
            // Joining at once keeps the captured references valid and finishes the writes to
            // issuer and result before they are read.
            result = openThroughEntry(host.params(), slot, record);
        }).join();
    } else {
        result = openThroughEntry(host.params(), slot, record);
    }
    EXPECT_EQ(xImportEntry(selShutdown, nullptr, 0, 0), resNoError);
    return result;
}

class CommandThread : public ::testing::Test {
protected:
    // The count is static and shared by all FakeHost objects, so the check uses the difference and
    // not an absolute zero.
    void SetUp() override { handlesBefore_ = FakeHost::liveHandles(); }
    void TearDown() override
    {
        EXPECT_EQ(FakeHost::liveHandles(), handlesBefore_) << "a record was left allocated";
    }

    FakeHost host_;
    const std::u16string path_ = u"/nonexistent/halvorn/thread.avi";
    int handlesBefore_ = 0;
};

TEST_F(CommandThread, MainThreadHandsTheCommandToTheWorker)
{
    struct Case {
        const char* what;
        Caller caller;
    };
    const Case cases[] = {
        {"main thread", Caller::MainThread},
        {"main thread before start-up", Caller::MainThreadWithoutExecutor},
        {"another thread", Caller::OtherThread},
    };
    std::int32_t firstResult = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the factory, whose lambda refers to it, so it is destroyed after the
        // factory.
        Sighting sighting;
        const platform_test::ScopedClassFactory graph(CLSID_AMMultiMediaStream, [&](REFIID, void** object) {
            sighting.thread = pthread_self();
            // Read inside the factory, on the thread being examined; by the time openFrom returns,
            // the executor has been shut down.
            sighting.name = currentThreadName();
            sighting.seen = true;
            *object = nullptr;
            // Refusing the object ends the open early, so the path need not name a real file.
            return E_OUTOFMEMORY;
        });
        OpenFileRecord record = openRecordFor(path_);
        FileRefSlot slot{};
        pthread_t issuer{};
        const std::int32_t result = openFrom(c.caller, host_, slot, record, issuer);
        // Without a sighting the thread and name below would hold only their initial values.
        ASSERT_TRUE(sighting.seen) << "cmdOpenStreams made no stream graph";

        EXPECT_NE(result, resNoError) << "the refused graph must fail the open";
        EXPECT_EQ(copyOf(slot.fileRef), nullptr);
        // The first case sets the reference that the other two must match.
        if (&c == &cases[0]) firstResult = result;
        EXPECT_EQ(result, firstResult) << "the same command gives the same result on every thread";
        if (c.caller == Caller::MainThread) {
            // pthread_t is opaque, so identity is tested with pthread_equal and not with ==.
            EXPECT_FALSE(pthread_equal(sighting.thread, issuer));
            EXPECT_EQ(sighting.name, "Halvorn Marshal");  // "Halvorn Marshal Thread" cut to 15 bytes
        } else {
            EXPECT_TRUE(pthread_equal(sighting.thread, issuer));
            EXPECT_NE(sighting.name, "Halvorn Marshal");
        }
    }
}

// An exception inside a command becomes a result code on the worker and inline alike, and the
// failed open is still torn down.
TEST_F(CommandThread, ExceptionsInsideACommandBecomeResultCodes)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough, since the lambdas in the table capture nothing.
        void (*raise)();
        std::int32_t expected;
    };
    // Only std::bad_alloc maps to the memory error. The thrown int makes sure that a type outside
    // std::exception is caught too.
    const Case cases[] = {
        {"std::bad_alloc", [] { throw std::bad_alloc(); }, resMemoryError},
        {"std::runtime_error", [] { throw std::runtime_error("graph"); }, resBadFile},
        {"not a std::exception", [] { throw 7; }, resBadFile},
    };
    for (const Caller caller : {Caller::MainThread, Caller::OtherThread}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (caller == Caller::MainThread ? " on the worker" : " inline"));
            // A new mock for each of the six runs, so references counted in one cannot hide a leak
            // in another.
            NiceMock<platform_mocks::MockAMMultiMediaStream> graph;
            std::atomic<bool> used{false};
            // Notes the call before throwing. The return is not reached, but it gives the lambda
            // the result type the mock's methods need.
            const auto raise = [&] {
                used = true;
                c.raise();
                return S_OK;
            };
            // All three methods throw, so the test does not depend on which of them the open calls
            // first.
            ON_CALL(graph, Initialize).WillByDefault(::testing::InvokeWithoutArgs(raise));
            ON_CALL(graph, AddMediaStream).WillByDefault(::testing::InvokeWithoutArgs(raise));
            ON_CALL(graph, OpenFile).WillByDefault(::testing::InvokeWithoutArgs(raise));
            const platform_test::ScopedClassFactory factory(
                CLSID_AMMultiMediaStream, [&](REFIID riid, void** object) { return graph.answerQueryInterface(riid, object); });

            OpenFileRecord record = openRecordFor(path_);
            FileRefSlot slot{};
            pthread_t issuer{};
            const std::int32_t result = openFrom(caller, host_, slot, record, issuer);
            ASSERT_TRUE(used) << "cmdOpenStreams made no stream graph";
            EXPECT_EQ(result, c.expected);
            EXPECT_EQ(copyOf(slot.fileRef), nullptr);
            EXPECT_EQ(graph.refs(), 0) << "teardown after the exception left the graph referenced";
        }
    }
}

}  // namespace

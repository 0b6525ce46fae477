#include <boost/bind/bind.hpp>
#include <boost/function.hpp>
#include <new>

#include "importer/entry/entry.h"
#include "importer/instance/instance.h"

namespace halvorn {
namespace {

// The body of the posted closure, and of the inline call too, so that a command gives the same
// result on every thread and no exception leaves it (nor the worker thread).
void runCommand(InstanceHandle handle) noexcept
{
    try {
        dispatchCommand(handle);
    } catch (const std::bad_alloc&) {
        (*handle)->commandResult = resMemoryError;
    } catch (...) {
        (*handle)->commandResult = resBadFile;
    }
}

}  // namespace

std::int32_t marshalCommand(InstanceHandle handle, std::uint32_t command, void* commandData)
{
    if (handle == nullptr) return resNoError;
    LocalRec* record = *handle;
    if (record == nullptr || record->tag != kLocalRecTag) return resMemoryError;

    record->commandResult = 0;
    record->command = command;
    record->commandData = commandData;

    // Only the main thread hands its commands to the worker; every other thread runs its own.
    // Without an executor (before start-up, after shut-down) the main thread runs them too.
    boost::shared_ptr<tessel::threads::AsyncThreadedExecutor> executor;
    if (tessel::threads::CurrentThreadIsMainThread()) executor = gMarshalExecutor;
    if (executor) {
        try {
            boost::function<void()> closure = boost::bind(&runCommand, handle);
            executor->Post(closure, 0);
        } catch (const std::bad_alloc&) {
            // The command never reached the worker. A teardown must happen all the same: here.
            if (command != cmdCloseStreams) return resMemoryError;
            runCommand(handle);
            return record->commandResult;
        }
        // The record's command fields are read only after this: it is the one completion signal.
        executor->WaitUntilIdle();
    } else {
        runCommand(handle);
    }
    return record->commandResult;
}

}  // namespace halvorn

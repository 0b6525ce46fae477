// The main-thread test on Windows: the thread that loads the runtime is the host executable's
// first thread (the executable links the runtime, so the loader maps it before main runs).
#include "platform/windows.h"

#include "hostapp/runtime/internal.h"

namespace {

const DWORD gMainThreadId = GetCurrentThreadId();

}  // namespace

namespace tessel::threads {

bool CurrentThreadIsMainThread() { return GetCurrentThreadId() == gMainThreadId; }

}  // namespace tessel::threads

// The main-thread test: the process's initial thread is the one whose thread id is the process id.
#include <unistd.h>

#include "hostapp/runtime/internal.h"

namespace tessel::threads {

bool CurrentThreadIsMainThread() { return gettid() == getpid(); }

}  // namespace tessel::threads

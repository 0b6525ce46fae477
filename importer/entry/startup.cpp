#include "importer/entry/entry.h"

namespace halvorn {

std::int32_t startup(HostParams* /*params*/, StartupRecord* record)
{
    if (record != nullptr) record->startupFlag = 1;
    boost::shared_ptr<tessel::threads::AsyncThreadedExecutor> executor = tessel::threads::CreateAsyncThreadedExecutor(
        "Halvorn Marshal Thread", 1, tessel::threads::kThreadPriorityNormal, {}, {});
    // A second start-up replaces the executor; the older one is dropped only after the swap.
    gMarshalExecutor.swap(executor);
    return resStarted;
}

}  // namespace halvorn

// A host whose memory functions count their live handles and can be told to refuse the next
// allocation. Used through xImportEntry, so it sits at the offsets the plug-in reads.
#pragma once

#include <atomic>
#include <cstdlib>

#include "importer/host/services.h"

namespace halvorn_test {

class FakeHost {
public:
    FakeHost()
    {
        memory_.newHandle = &newHandle;
        memory_.disposeHandle = &disposeHandle;
        funcs_.memoryFuncs = &memory_;
        params_.funcs = &funcs_;
    }

    halvorn::HostParams* params() { return &params_; }

    static int liveHandles() { return live_.load(); }
    static void refuseNextAllocation() { refuseNext_.store(true); }

private:
    static char** newHandle(std::uint32_t size)
    {
        if (refuseNext_.exchange(false)) return nullptr;
        auto** handle = static_cast<char**>(std::malloc(sizeof(char*)));
        *handle = static_cast<char*>(std::calloc(1, size));
        ++live_;
        return handle;
    }

    static void disposeHandle(char** handle)
    {
        std::free(*handle);
        std::free(handle);
        --live_;
    }

    static inline std::atomic<int> live_{0};
    static inline std::atomic<bool> refuseNext_{false};

    halvorn::HostMemoryFuncs memory_{};
    halvorn::HostFuncs funcs_{};
    halvorn::HostParams params_{};
};

}  // namespace halvorn_test

// libFuzzer target: the whole path (host_session.h) where the whole-path target does not go: video
// sources rest after 1 ms without a request (their decoders freed, the picture pool trimmed), the
// frame cache holds 64 KB (it evicts after a few pictures), and the inputs go to six files in turn,
// more than the registry keeps while unused (it forgets the oldest). Each session plays forward
// past the cache's budget, pauses, steps back, plays again and jumps past the end.
#include <chrono>
#include <thread>

#include "fuzz/fuzz_input.h"
#include "fuzz/host_session.h"

namespace {
constexpr long kRestMs = 1;
constexpr std::size_t kCacheBytes = 64 * 1024;
constexpr int kPaths = 6;  // the registry keeps 4 files no source uses
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static const platform_test::ScopedVideoRestDelay rest(kRestMs);
    static const platform_test::ScopedFrameCacheBudget cache(kCacheBytes);
    halvorn_test::PluginSession::startup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::vector<std::string>& paths = halvorn_fuzz::inputPaths("rest", kPaths);
    static int turn = 0;
    const std::string& path = paths[static_cast<std::size_t>(turn++ % kPaths)];
    halvorn_fuzz::writeInput(path, data, size);
    const auto plan = [](std::int64_t frames) {
        const std::int64_t play = std::min<std::int64_t>(frames, 12);
        std::vector<std::int64_t> order;
        for (std::int64_t n = 0; n < play; ++n) order.push_back(n);            // fills the cache past its budget
        order.push_back(-3 * kRestMs);                                         // a rest
        for (std::int64_t n = play - 1; n >= play / 2; --n) order.push_back(n);  // steps back
        order.insert(order.end(), {frames / 2, frames / 2 + 1, frames - 1, frames, 0});
        return order;
    };
    halvorn_fuzz::driveSession(path, plan, [](std::int64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
    return 0;
}

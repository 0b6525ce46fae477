// libFuzzer target: the plug-in as a host drives it. The input becomes a file; the plug-in opens
// it, reports its information, delivers frames at the start, middle and end and some audio in
// chunks, and closes it. Besides the sanitizers' findings it traps on a result code outside the
// plug-in's table, an open that answers resNoError without a file reference, and any platform
// object, host handle or raster left alive after the close.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "hostapp/runtime/runtime.h"
#include "importer/host/results.h"
#include "platform/test_seams.h"
#include "tests/support/plugin_session.h"

namespace {

using halvorn_test::PluginSession;

void checkCode(std::int32_t code)
{
    if (halvorn::resultName(code) == nullptr) __builtin_trap();
}

// Frame times for the frames at the start, the middle and the end, from what the information
// said (the request's time is the frame index times the reported scale).
std::vector<std::int32_t> frameTimes(const halvorn::FileInfoRecord& info, bool infoOk)
{
    const std::int32_t scale = infoOk && info.scale > 0 ? info.scale : 100;
    const std::int64_t frames = infoOk && info.hasVideo ? std::max<std::int64_t>(info.duration / scale, 1) : 1;
    std::vector<std::int32_t> times;
    for (const std::int64_t index : {std::int64_t{0}, std::int64_t{1}, frames / 2, frames - 1, std::int64_t{0}})
        times.push_back(static_cast<std::int32_t>(std::clamp<std::int64_t>(index * scale, INT32_MIN, INT32_MAX)));
    return times;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // libFuzzer calls from the main thread, so every command goes through the worker.
    PluginSession::startup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string& path = halvorn_fuzz::inputPath("whole");
    halvorn_fuzz::writeInput(path, data, size);
    {
        PluginSession file(path);
        checkCode(file.openResult);
        if ((file.openResult == halvorn::resNoError) != file.isOpen()) __builtin_trap();
        if (file.isOpen()) {
            halvorn::FileInfoRecord info{};
            const std::int32_t infoResult = file.info(info);
            checkCode(infoResult);
            for (const std::int32_t time : frameTimes(info, infoResult == halvorn::resNoError))
                checkCode(file.frame(time, 32, 24));
            std::vector<std::vector<float>> channels(8);  // more than the plug-in ever reports
            for (const std::int64_t position : {0, 1000, 5000, 0})
                checkCode(file.audio(position, 1000, channels));
            checkCode(file.close());
        }
    }
    if (platform_test::liveObjectCount() != 0 || halvorn::host::liveHandleCount() != 0 ||
        halvorn::host::liveRasterCount() != 0)
        __builtin_trap();
    return 0;
}

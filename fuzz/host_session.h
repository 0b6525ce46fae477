// One session of the plug-in as a host drives it, for the whole-path fuzz targets: open,
// information, frames at the indices the caller picks from what the information said, some audio
// in chunks, close. Traps on a result code outside the plug-in's table, an open that answers
// resNoError without a file reference, and any platform object, host handle or raster left alive
// after the close.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hostapp/runtime/runtime.h"
#include "importer/host/results.h"
#include "platform/test_seams.h"
#include "tests/support/plugin_session.h"

namespace halvorn_fuzz {

inline void checkCode(std::int32_t code)
{
    if (halvorn::resultName(code) == nullptr) __builtin_trap();
}

// The frame indices to ask for, in order, for a file the information says has frames frames (1
// when it said nothing); a negative index stands for a pause of that many milliseconds.
using FramePlan = std::function<std::vector<std::int64_t>(std::int64_t frames)>;

inline void driveSession(const std::string& path, const FramePlan& plan, const std::function<void(std::int64_t)>& pause)
{
    {
        halvorn_test::PluginSession file(path);
        checkCode(file.openResult);
        if ((file.openResult == halvorn::resNoError) != file.isOpen()) __builtin_trap();
        if (file.isOpen()) {
            halvorn::FileInfoRecord info{};
            const std::int32_t infoResult = file.info(info);
            checkCode(infoResult);
            // The request's time is the frame index times the reported scale.
            const bool infoOk = infoResult == halvorn::resNoError;
            const std::int32_t scale = infoOk && info.scale > 0 ? info.scale : 100;
            const std::int64_t frames = infoOk && info.hasVideo ? std::max<std::int64_t>(info.duration / scale, 1) : 1;
            for (const std::int64_t index : plan(frames)) {
                if (index < 0) {
                    pause(-index);
                    continue;
                }
                checkCode(file.frame(static_cast<std::int32_t>(std::clamp<std::int64_t>(index * scale, INT32_MIN, INT32_MAX)),
                                     32, 24));
            }
            std::vector<std::vector<float>> channels(8);  // more than the plug-in ever reports
            for (const std::int64_t position : {0, 1000, 5000, 0}) checkCode(file.audio(position, 1000, channels));
            checkCode(file.close());
        }
    }
    if (platform_test::liveObjectCount() != 0 || halvorn::host::liveHandleCount() != 0 ||
        halvorn::host::liveRasterCount() != 0)
        __builtin_trap();
}

}  // namespace halvorn_fuzz

#include "hostapp/cli/plugin/frame_request.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <random>

namespace halvorn::cli {

std::int64_t addressableFrames(const VideoFacts& video)
{
    if (video.scale <= 0) return 0;
    // In 64 bits: at scale 1 (PAL DV reports 25/1) the count of addressable times is 2^31.
    const std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} / video.scale + 1;
    return std::min(video.frames(), limit);
}

// Fisher-Yates on mt19937's raw output, which the standard fixes.
std::vector<std::int64_t> shuffledFrames(std::int64_t count, std::uint32_t seed)
{
    std::vector<std::int64_t> order(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
    std::iota(order.begin(), order.end(), 0);
    std::mt19937 random(seed);
    for (std::size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[random() % i]);
    return order;
}

std::int32_t requestFrame(const Plugin& plugin, const OpenFile& file, const VideoFacts& video, std::int64_t index,
                          const HostRaster& raster)
{
    // The time the host sends is the frame index times the scale the information reported.
    FrameRequest request{};
    request.destWidth = raster.width();
    request.destHeight = raster.height();
    request.frameTime = static_cast<std::int32_t>(index * video.scale);
    request.destRaster = raster.handle();
    return plugin.call(selGetFrame, reinterpret_cast<std::intptr_t>(file.fileRef()), reinterpret_cast<std::intptr_t>(&request));
}

}  // namespace halvorn::cli

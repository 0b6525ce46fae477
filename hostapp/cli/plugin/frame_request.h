// Asking the plug-in for one frame, the way halvorn-host's commands do it.
#pragma once

#include <cstdint>
#include <vector>

#include "hostapp/cli/output/frame_output.h"
#include "hostapp/cli/plugin/open_file.h"

namespace halvorn::cli {

// Frames 0 .. n-1 of the reported ones whose frame time (index x scale) fits the request's 32-bit
// frameTime; the rest cannot be asked for.
std::int64_t addressableFrames(const VideoFacts& video);

// Frame indices 0 .. count-1 in the random order a seed names, the same with every standard library.
std::vector<std::int64_t> shuffledFrames(std::int64_t count, std::uint32_t seed);

// selGetFrame for frame index (index < addressableFrames(video)), scaled to the raster's size, into
// raster. The plug-in's result.
std::int32_t requestFrame(const Plugin& plugin, const OpenFile& file, const VideoFacts& video, std::int64_t index,
                          const HostRaster& raster);

}  // namespace halvorn::cli

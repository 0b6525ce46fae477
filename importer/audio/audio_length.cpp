#include <cstdint>
#include <limits>

#include "importer/audio/audio.h"

namespace halvorn {

std::int64_t audioLengthFrames(std::uint32_t samplesPerSecond, std::int64_t duration)
{
    // The product of a 32-bit rate and a 64-bit duration can exceed 64 bits; the length is a
    // signed 32-bit count widened, so anything beyond its range is held at the range's ends.
    constexpr std::int64_t kUnitsPerSecond = 10'000'000;
    const __int128 frames = static_cast<__int128>(samplesPerSecond) * duration / kUnitsPerSecond;
    constexpr std::int64_t kMost = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kLeast = std::numeric_limits<std::int32_t>::min();
    if (frames > kMost) return kMost;
    if (frames < kLeast) return kLeast;
    return static_cast<std::int64_t>(frames);
}

}  // namespace halvorn

#include <cmath>
#include <cstdint>
#include <limits>

#include "importer/streams/streams.h"

namespace halvorn {
namespace {

// Out-of-range double to int conversions are undefined; a broken stream must not get there.
std::int32_t saturateToInt32(double value)
{
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// A duration that does not fit the host's 32-bit field is held at its end: a wrapped product
// would report a negative or tiny length for a huge one.
std::int32_t saturatingProduct(std::int64_t a, std::int32_t b)
{
    const __int128 product = static_cast<__int128>(a) * b;
    if (product > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (product < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(product);
}

constexpr std::int32_t kDefaultScale = 100;

}  // namespace

VideoTimeBase videoTimeBase(const LocalRec& rec)
{
    VideoTimeBase base{};
    if (rec.isType2Avi != 0) {
        const AVIStreamHeader header = rec.aviHeader;
        if (header.dwRate == 30000 && header.dwScale == 1001) {
            // NTSC DV: the host expects 29.97 as 2997/100.
            base.rate = 2997;
            base.scale = kDefaultScale;
        } else {
            base.rate = static_cast<std::int32_t>(header.dwRate);
            base.scale = static_cast<std::int32_t>(header.dwScale);
        }
        base.duration = saturatingProduct(std::int64_t{header.dwLength}, base.scale);
        return base;
    }

    base.scale = kDefaultScale;
    const double frameTime = static_cast<double>(rec.avgTimePerFrame);
    if (frameTime == 0.0) return base;
    base.duration = saturatingProduct(videoFrameCount(rec.avgTimePerFrame, rec.duration), kDefaultScale);
    // Rounded, not truncated: 1/416667 x 1e9 is 2399.998, which is 24 fps, not 23.99.
    const double rate = (1.0 / frameTime) * 1e9;
    base.rate = saturateToInt32(std::round(rate));
    return base;
}

}  // namespace halvorn

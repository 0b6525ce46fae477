// Where a frame request seeks. The platform positions on the frame whose interval [n x T,
// (n + 1) x T) holds the seek time, T being the exact frame time. n x the rounded frame time falls
// before frame n's start wherever the rounding went down (23.976, 30, 59.94 fps), and beyond frame
// n once enough rounding up has piled up, so the seek aims at the middle of frame n instead, from
// the stream's own duration and count.
#include <cstdint>
#include <limits>

#include "importer/streams/streams.h"

namespace halvorn {
namespace {

using Wide = __int128;
constexpr Wide kUnitsPerSecond = 10'000'000;

STREAM_TIME saturate(Wide t)
{
    if (t > std::numeric_limits<STREAM_TIME>::max()) return std::numeric_limits<STREAM_TIME>::max();
    if (t < std::numeric_limits<STREAM_TIME>::min()) return std::numeric_limits<STREAM_TIME>::min();
    return static_cast<STREAM_TIME>(t);
}

// a / b rounded toward minus infinity (b > 0), so that frames before 0 stay before it.
Wide floorDivide(Wide a, Wide b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

STREAM_TIME frameSeekTime(const LocalRec& rec, std::int32_t index)
{
    const Wide twiceIndexPlusOne = 2 * Wide{index} + 1;
    if (rec.isType2Avi != 0) {
        const AVIStreamHeader header = rec.aviHeader;
        if (header.dwRate > 0 && header.dwScale > 0)
            return saturate(floorDivide(twiceIndexPlusOne * kUnitsPerSecond * header.dwScale, 2 * Wide{header.dwRate}));
    }
    const std::int64_t count = videoFrameCount(rec.avgTimePerFrame, rec.duration);
    if (count > 0) return saturate(floorDivide(twiceIndexPlusOne * rec.duration, 2 * Wide{count}));
    const Wide frameTime = rec.avgTimePerFrame;
    return saturate(Wide{index} * frameTime + frameTime / 2);
}

}  // namespace halvorn

// rasterCopy's scaler on Windows, where there is no libswscale: separable, area averaging along
// a direction that shrinks and linear interpolation between pixel centres along one that grows,
// the way the Linux build's scaler treats a picture. Results are rounded to nearest.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "hostapp/runtime/internal.h"

namespace halvorn::host::detail {
namespace {

// The source samples first, first + 1, ... that make one target sample, with their weights.
struct Tap {
    int first = 0;
    std::vector<float> weights;
};

std::vector<Tap> tapsFor(int from, int to)
{
    std::vector<Tap> taps(static_cast<std::size_t>(to));
    const double ratio = static_cast<double>(from) / to;
    for (int i = 0; i < to; ++i) {
        Tap& tap = taps[static_cast<std::size_t>(i)];
        if (to < from) {
            // The target sample covers [begin, end) of the source: each source sample weighs by
            // the part of it inside.
            const double begin = i * ratio;
            const double end = (i + 1) * ratio;
            tap.first = static_cast<int>(std::floor(begin));
            const int last = std::min(from - 1, static_cast<int>(std::ceil(end)) - 1);
            for (int s = tap.first; s <= last; ++s)
                tap.weights.push_back(static_cast<float>((std::min(end, s + 1.0) - std::max(begin, double(s))) / ratio));
        } else {
            const double centre = std::clamp((i + 0.5) * ratio - 0.5, 0.0, from - 1.0);
            tap.first = static_cast<int>(std::floor(centre));
            const double fraction = centre - tap.first;
            tap.weights.push_back(static_cast<float>(1.0 - fraction));
            if (tap.first + 1 < from) tap.weights.push_back(static_cast<float>(fraction));
        }
    }
    return taps;
}

}  // namespace

bool scaleBgra(const std::uint8_t* from, std::ptrdiff_t fromStride, int fromWidth, int fromHeight, std::uint8_t* to,
               std::ptrdiff_t toStride, int toWidth, int toHeight) noexcept
{
    try {
        const std::vector<Tap> across = tapsFor(fromWidth, toWidth);
        const std::vector<Tap> down = tapsFor(fromHeight, toHeight);
        // Rows first: every source row at the target width, four channels as floats.
        std::vector<float> rows(static_cast<std::size_t>(fromHeight) * static_cast<std::size_t>(toWidth) * 4);
        for (int y = 0; y < fromHeight; ++y) {
            const std::uint8_t* in = from + y * fromStride;
            float* out = rows.data() + static_cast<std::size_t>(y) * toWidth * 4;
            for (int x = 0; x < toWidth; ++x) {
                const Tap& tap = across[static_cast<std::size_t>(x)];
                for (int c = 0; c < 4; ++c) {
                    float sum = 0;
                    for (std::size_t k = 0; k < tap.weights.size(); ++k) sum += tap.weights[k] * in[(tap.first + k) * 4 + c];
                    out[x * 4 + c] = sum;
                }
            }
        }
        for (int y = 0; y < toHeight; ++y) {
            const Tap& tap = down[static_cast<std::size_t>(y)];
            std::uint8_t* out = to + y * toStride;
            for (int x = 0; x < toWidth * 4; ++x) {
                float sum = 0;
                for (std::size_t k = 0; k < tap.weights.size(); ++k)
                    sum += tap.weights[k] * rows[(static_cast<std::size_t>(tap.first) + k) * toWidth * 4 + x];
                out[x] = static_cast<std::uint8_t>(std::clamp(std::lround(sum), 0L, 255L));
            }
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace halvorn::host::detail

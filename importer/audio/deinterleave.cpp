// The plain de-interleave loop and the choice of a faster one.
#include "importer/audio/deinterleave.h"

#include "importer/audio/sample_kernels.h"

namespace halvorn {

void deinterleavePlain(const float* first, std::size_t stride, float* const* outputs, std::size_t outputCount,
                       std::size_t offset, std::size_t count)
{
    for (std::size_t c = 0; c < outputCount; ++c) {
        // With stride 2 and c = 1 the loop reads first[1], first[3], first[5] and so on; source
        // channels from outputCount up are skipped.
        const float* source = first + c;
        float* destination = outputs[c] + offset;
        for (std::size_t k = 0; k < count; ++k) {
            destination[k] = source[k * stride];
        }
    }
}

DeinterleaveFn deinterleaveFor(std::size_t stride, std::size_t outputCount)
{
    if (kernels::avx2Allowed()) {
        // Only one-of-one and two-of-two channels have a kernel; stride 6, or one output from
        // stereo, gets nullptr and takes the plain loop.
        if (const DeinterleaveFn avx2 = kernels::avx2DeinterleaveFor(stride, outputCount)) return avx2;
    }
    return deinterleavePlain;
}

}  // namespace halvorn

// De-interleaving: the window's interleaved floats into the host's per-channel buffers, as
// copyOut hands them out. One plain loop is the reference; faster forms are chosen once per call
// by the channel layout and the CPU (the sample conversions' mask, sample_conversion.h, also
// forces the plain loop here).
//
// A kernel copies, for every channel c below outputCount and every frame k below count,
// first[k * stride + c] into outputs[c][offset + k]: the bits unchanged (NaN payloads included),
// nothing else written. first need not be aligned; the ranges do not overlap; stride >= outputCount.
#pragma once

#include <cstddef>

namespace halvorn {

using DeinterleaveFn = void (*)(const float* first, std::size_t stride, float* const* outputs, std::size_t outputCount,
                                std::size_t offset, std::size_t count);

// The reference loop.
void deinterleavePlain(const float* first, std::size_t stride, float* const* outputs, std::size_t outputCount,
                       std::size_t offset, std::size_t count);

// The fastest kernel for this layout on this CPU (within the conversions' mask). Equal, bit for
// bit, to deinterleavePlain.
DeinterleaveFn deinterleaveFor(std::size_t stride, std::size_t outputCount);

namespace kernels {
// The AVX2 kernel for this layout, nullptr where it has none (deinterleave_avx2.cpp).
DeinterleaveFn avx2DeinterleaveFor(std::size_t stride, std::size_t outputCount);
}  // namespace kernels

}  // namespace halvorn

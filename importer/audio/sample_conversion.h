// Sample conversion: raw little-endian samples of one SampleType to 32-bit float, one plain loop
// per type. fillBuffer chooses the loop once per fill and runs it over the whole window.
//
// The rules, exact for every input:
//   sampleU8   (v - 128) x 2^-7                      128 is silence; 0 gives -1.0, 255 gives 0.9921875
//   sampleS16  v x 2^-15
//   sampleS24  (b2 b1 b0 00 read as a signed 32-bit integer) x 2^-31, i.e. the 24-bit value x 2^-23
//   sampleS32  v rounded to the nearest float (ties to even), then x 2^-31: 0x7FFFFFFF gives 1.0
//   sampleF32  the 32 bits copied unchanged, NaN payloads and infinities included
//   sampleF64  narrowed to float, IEEE round to nearest; beyond the float range gives infinity
// Integer types are scaled by multiplying with a power of two, which is exact, so every result is
// the one correctly rounded value (only S32 and F64 round at all, in their int/double -> float step).
//
// Kernels read count samples of the type's width (sampleWidth) from raw, which need not be aligned,
// and write count floats to out; the two ranges do not overlap. They allocate nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "importer/cpu/cpu_features.h"

namespace halvorn {

using ConvertSamplesFn = void (*)(const std::uint8_t* raw, float* out, std::size_t count);

// Bytes read per sample of the type, 0 for a value that is not a SampleType.
std::uint32_t sampleWidth(std::uint32_t sampleType);

// The plain loops: the reference every faster form must equal bit for bit. nullptr for a value
// that is not a SampleType.
ConvertSamplesFn plainConversionFor(std::uint32_t sampleType);

// The fastest conversion this CPU runs for the type (within the mask below), nullptr for a value
// that is not a SampleType. Equal, bit for bit, to plainConversionFor.
ConvertSamplesFn conversionFor(std::uint32_t sampleType);

// CPU features the conversions may use. Tests and benchmarks clear bits to force the plain loops
// (kCpuAll restores the default). Not for use while another thread converts.
enum ConversionCpuFlags : unsigned {
    kCpuAvx2 = cpu::featureAvx2,
    kCpuAll = ~0u,
};
void setConversionCpuMask(unsigned mask);

}  // namespace halvorn

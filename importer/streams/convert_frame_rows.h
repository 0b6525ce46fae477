// The row kernels behind convertFrameRows: one plain loop that is the reference, SIMD variants
// in files of their own (convert_frame_rows_ssse3.cpp, convert_frame_rows_avx2.cpp), chosen once
// by the processor's flags. Internal to importer/streams; tests and benchmarks use the mask hook.
#pragma once

#include <cstdint>

#include "importer/cpu/cpu_features.h"

namespace halvorn::frame_rows {

// Converts width 3-byte pixels (b, g, r) at source into 4-byte pixels (b, g, r, 255) at
// destination. The two rows do not overlap.
using RowFunction = void (*)(const std::uint8_t* source, std::uint8_t* destination, std::int32_t width);

// A SIMD kernel converts whole blocks only: width is a positive multiple of blockPixels. It
// reads exactly 3 x width bytes and writes exactly 4 x width bytes.
struct RowKernel {
    RowFunction convertBlocks;
    std::int32_t blockPixels;
    const char* name;
};

void convertRowPlain(const std::uint8_t* source, std::uint8_t* destination, std::int32_t width);
void convertBlocksSsse3(const std::uint8_t* source, std::uint8_t* destination, std::int32_t width);
void convertBlocksAvx2(const std::uint8_t* source, std::uint8_t* destination, std::int32_t width);

enum CpuFlag : unsigned {
    cpuSsse3 = cpu::featureSsse3,
    cpuAvx2 = cpu::featureAvx2,
};

// The flags of the processor this runs on that the kernels can use.
inline unsigned detectedCpuFlags() { return cpu::detectedFeatures(); }

// Restricts the kernels to the given flags (0: the plain loop only; ~0u: everything the
// processor has) and chooses again. Returns the kernel name now in use ("plain", "ssse3",
// "avx2"). For tests and benchmarks; not to be called while a conversion runs.
const char* setCpuFlagsMask(unsigned mask);

// The kernel convertFrameRows uses now.
const char* activeKernelName();

}  // namespace halvorn::frame_rows

// The plain conversion loops and the choice, once per CPU, of the fastest form of each.
#include <atomic>

#include "importer/audio/audio_handler.h"
#include "importer/audio/sample_conversion.h"
#include "importer/audio/sample_kernels.h"
#include "importer/cpu/cpu_features.h"

namespace halvorn {

namespace {

// The __restrict qualifiers promise that raw and out do not overlap; they are not part of the
// function type, so these wrappers still match ConvertSamplesFn.
void convertU8(const std::uint8_t* __restrict raw, float* __restrict out, std::size_t count) { kernels::convertRun<kernels::U8>(raw, out, count); }
void convertS16(const std::uint8_t* __restrict raw, float* __restrict out, std::size_t count) { kernels::convertRun<kernels::S16>(raw, out, count); }
void convertS24(const std::uint8_t* __restrict raw, float* __restrict out, std::size_t count) { kernels::convertRun<kernels::S24>(raw, out, count); }
void convertS32(const std::uint8_t* __restrict raw, float* __restrict out, std::size_t count) { kernels::convertRun<kernels::S32>(raw, out, count); }
void convertF32(const std::uint8_t* __restrict raw, float* __restrict out, std::size_t count) { kernels::copyF32(raw, out, count); }
void convertF64(const std::uint8_t* __restrict raw, float* __restrict out, std::size_t count) { kernels::convertRun<kernels::F64>(raw, out, count); }

// Relaxed access is enough because the mask guards no other data.
std::atomic<unsigned> gCpuMask{kCpuAll};

bool cpuHasAvx2() { return (cpu::detectedFeatures() & cpu::featureAvx2) != 0; }

}  // namespace

// fillBuffer divides by this width, so it must be nonzero for every type that conversionFor
// accepts: with sampleS24, 32768 raw bytes limit a fill to 32768 / 3 = 10922 values.
std::uint32_t sampleWidth(std::uint32_t sampleType)
{
    switch (sampleType) {
    case sampleU8: return 1;
    case sampleS16: return 2;
    case sampleS24: return 3;
    case sampleS32: return 4;
    case sampleF32: return 4;
    case sampleF64: return 8;
    default: return 0;
    }
}

ConvertSamplesFn plainConversionFor(std::uint32_t sampleType)
{
    switch (sampleType) {
    case sampleU8: return convertU8;
    case sampleS16: return convertS16;
    case sampleS24: return convertS24;
    case sampleS32: return convertS32;
    case sampleF32: return convertF32;
    case sampleF64: return convertF64;
    default: return nullptr;
    }
}

// The mask can only withhold AVX2, never grant it to a CPU that lacks it.
bool kernels::avx2Allowed() { return (gCpuMask.load(std::memory_order_relaxed) & kCpuAvx2) != 0 && cpuHasAvx2(); }

ConvertSamplesFn conversionFor(std::uint32_t sampleType)
{
    if (kernels::avx2Allowed()) {
        // No fallback to the plain table follows, so a type missing from the AVX2 table yields
        // nullptr here and fillBuffer delivers silence.
        return kernels::avx2ConversionFor(sampleType);
    }
    return plainConversionFor(sampleType);
}

// Takes effect at the next choice of a loop; a mask of 0 forces the plain ones.
void setConversionCpuMask(unsigned mask) { gCpuMask.store(mask, std::memory_order_relaxed); }

}  // namespace halvorn
